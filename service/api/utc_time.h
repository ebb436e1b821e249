#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace roomcard {

/// RFC 3339 in UTC with milliseconds, for example "2026-12-16T03:12:00.000Z".
std::string formatUtcTime(std::chrono::system_clock::time_point time);

/// Reads an RFC 3339 time: date, "T" (or "t"), time with optional fraction, then "Z" or an
/// offset such as "+08:00". Nothing for any other text or an impossible date.
std::optional<std::chrono::system_clock::time_point> parseUtcTime(std::string_view text);

}  // namespace roomcard
