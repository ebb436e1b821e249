#include "service/http/base64_decoding.h"

namespace roomcard {

namespace {

int sextetValue(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

std::string decodeBase64(std::string_view text) {
    std::string result;
    result.reserve(text.size() / 4 * 3 + 3);
    unsigned bits = 0;
    int bitCount = 0;
    for (char c : text) {
        if (c == '=') {
            break;
        }
        const int value = sextetValue(c);
        if (value < 0) {
            continue;
        }
        bits = ((bits << 6) | static_cast<unsigned>(value)) & 0xFFFu;
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            result += static_cast<char>((bits >> bitCount) & 0xFFu);
        }
    }
    return result;
}

}  // namespace roomcard
