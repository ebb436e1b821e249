#pragma once

#include <locale.h>

namespace roomcard {

/// The locale a test page timestamp is written for: a POSIX locale object.
using TimestampLocale = locale_t;

}  // namespace roomcard
