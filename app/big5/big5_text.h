#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace roomcard {

/// Length in bytes of the Big5 (code page 950) character that starts `bytes`: 2 for a lead byte
/// followed by a trail byte, else 1. 0 for an empty view.
std::size_t big5CharLength(std::string_view bytes);

/// Decodes Big5 bytes for display only; the core keeps the bytes. A character the code page does
/// not know, or half a double-byte character, shows as U+FFFD.
std::u16string decodeBig5(std::string_view bytes);

/// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string utf8FromUtf16(std::u16string_view text);

}  // namespace roomcard
