#pragma once

#include <string>
#include <string_view>

#include "app/big5/big5_text.h"

namespace roomcard::win32 {

/// The window shows the core's Big5 bytes through the wide-character interface: they are decoded
/// with code page 950 whatever the system's ANSI code page is, so the captions and the log read the
/// same on every Windows. One wide character per Big5 character; the core keeps the bytes.
inline std::wstring big5ToWide(std::string_view bytes) {
    const std::u16string decoded = decodeBig5(bytes);
    return std::wstring(decoded.begin(), decoded.end());
}

}  // namespace roomcard::win32
