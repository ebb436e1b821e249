#pragma once

#include <string_view>

namespace roomcard {

/// The character that shows for bytes code page 950 does not know.
inline constexpr char16_t kBig5Replacement = u'\uFFFD';

/// One Big5 character (one or two bytes, as big5CharLength() cut it) through the platform's
/// code page 950 table; kBig5Replacement when the table has no character for the bytes.
/// Safe to call from any thread.
char16_t decodeBig5Char(std::string_view bytes);

}  // namespace roomcard
