#pragma once

#include <chrono>
#include <string>

// The platform folder (service/posix or service/windows) that CMake puts on the include path.
#include "timestamp_locale.h"

namespace roomcard {

/// Formats the local date and time of `now` as "eeee/mm/dd HH:MM:SS": the year of the locale's
/// alternate calendar (its era) written as for the picture "yyyy", or the four-digit common year
/// where the locale has none; the locale's one-character date and time separators, else "/" and
/// ":"; month, day, hour (00-23), minutes and seconds with two digits each.
std::string formatTestPageTimestamp(std::chrono::system_clock::time_point now, TimestampLocale locale);

/// As above with the calling thread's current locale, read anew at each call so that a change of
/// the regional settings is seen.
std::string formatTestPageTimestamp(std::chrono::system_clock::time_point now);

}  // namespace roomcard
