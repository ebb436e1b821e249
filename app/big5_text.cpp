#include "app/big5_text.h"

#include "app/big5_char.h"

namespace roomcard {
namespace {

bool isLeadByte(unsigned char c) {
    return c >= 0x81 && c <= 0xFE;
}

bool isTrailByte(unsigned char c) {
    return (c >= 0x40 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE);
}

}  // namespace

std::size_t big5CharLength(std::string_view bytes) {
    if (bytes.empty()) {
        return 0;
    }
    if (bytes.size() >= 2 && isLeadByte(static_cast<unsigned char>(bytes[0])) &&
        isTrailByte(static_cast<unsigned char>(bytes[1]))) {
        return 2;
    }
    // A lead byte without a valid trail byte is consumed alone, so in 0x81 0x0A the newline still
    // decodes as itself.
    return 1;
}

std::u16string decodeBig5(std::string_view bytes) {
    std::u16string text;
    // Each pass consumes at least one byte and appends one unit, so this is enough.
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const auto c = static_cast<unsigned char>(bytes[0]);
        const std::size_t length = big5CharLength(bytes);
        // ASCII is the same in code page 950; only the rest goes through the converter.
        text.push_back(length == 1 && c < 0x80 ? static_cast<char16_t>(c)
                                               : decodeBig5Char(bytes.substr(0, length)));
        bytes.remove_prefix(length);
    }
    return text;
}

}  // namespace roomcard
