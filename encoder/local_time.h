#pragma once

#include <ctime>

namespace roomcard {

/// `seconds` broken down in the local time zone; safe to call from any thread (std::localtime
/// is not).
std::tm localTime(std::time_t seconds);

}  // namespace roomcard
