#pragma once

#include <cstdint>
#include <string>

namespace roomcard {

/// The system's own text for a Windows error code (GetLastError()), without the line break the
/// system ends it with; empty when the system has no text for the code. Windows only: POSIX
/// errors go through std::error_code.
std::string systemErrorText(std::uint32_t code);

}  // namespace roomcard
