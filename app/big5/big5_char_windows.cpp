#include "app/big5/big5_char.h"

#include <windows.h>

namespace roomcard {

char16_t decodeBig5Char(std::string_view bytes) {
    wchar_t out[2] = {};
    const int n =
        MultiByteToWideChar(950, MB_ERR_INVALID_CHARS, bytes.data(), static_cast<int>(bytes.size()), out, 2);
    return n == 1 ? static_cast<char16_t>(out[0]) : kBig5Replacement;
}

}  // namespace roomcard
