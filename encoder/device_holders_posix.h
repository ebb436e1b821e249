#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace roomcard {

/// Whether a process other than this one has the character device `device` open, as the
/// processes' open descriptors under /proc show it. A terminal program or a modem manager takes
/// neither an advisory lock nor the exclusive mode, and two readers of one line each get part of
/// the encoder's replies. Processes of other users are hidden from a user without privileges:
/// their holds go unseen.
///
/// The kernel's own threads hold no descriptors and are left out without a look: they are the
/// children of kthreadd (process 2), whose list /proc gives at once. A helper program the
/// kernel starts for itself (a module loader, a core dump handler) is such a child too, and is
/// left out with them; none of them opens a serial line.
bool heldByAnotherProcess(dev_t device);

/// Whether a /proc/<pid>/stat line is a kernel thread's: its flags carry PF_KTHREAD. A line that
/// cannot be read as one is not.
bool statLineIsKernelThread(std::string_view statLine);

/// The process numbers in the text of a /proc/<pid>/task/<tid>/children file, in ascending
/// order; the list ends at the first word that is not a process number.
std::vector<long> processNumbersIn(std::string_view childrenText);

}  // namespace roomcard
