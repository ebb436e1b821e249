#pragma once

#include <cstdint>
#include <string_view>

namespace roomcard {

/// Reads `text` as a signed 32-bit whole number: optional leading blanks, an optional sign, then
/// decimal digits, or hexadecimal digits after "$", "x" or "0x". Any other text (trailing
/// characters or blanks included), an empty text and a number outside the signed 32-bit range
/// read as `fallback`.
std::int32_t readWholeNumber(std::string_view text, std::int32_t fallback = 0);

}  // namespace roomcard
