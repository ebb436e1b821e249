/*
 * Rewrites control bytes as visible \xHH text, so a message sent to standard error stays on one
 * line.
 */
#include "encoder/console_text.h"

#include <cstdio>

namespace roomcard {

namespace {

bool isControlByte(char c) {
    // Where char is signed, bytes from 0x80 up are negative and would pass for control bytes.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string consoleText(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (char c : text) {
        if (isControlByte(c)) {
            const auto byte = static_cast<unsigned char>(c);
            result += "\\x";
            // High nibble first: 0x1B gives "1", then "B".
            result += digits[byte >> 4];
            result += digits[byte & 0x0F];
        } else {
            result += c;
        }
    }
    return result;
}

void printErrorLine(std::string_view line) {
    std::string text = consoleText(line);
    // Added after the escaping, which would turn it into \x0A.
    text += '\n';
    // Standard error is unbuffered: one fwrite is one write of the whole line.
    std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace roomcard
