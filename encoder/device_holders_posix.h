#pragma once

#include <sys/types.h>

namespace roomcard {

/// Whether a process other than this one has the character device `device` open, as the
/// processes' open descriptors under /proc show it. A terminal program or a modem manager takes
/// neither an advisory lock nor the exclusive mode, and two readers of one line each get part of
/// the encoder's replies. Processes of other users are hidden from a user without privileges:
/// their holds go unseen.
bool heldByAnotherProcess(dev_t device);

}  // namespace roomcard
