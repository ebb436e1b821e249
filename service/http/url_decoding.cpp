#include "service/http/url_decoding.h"

#include "base/hex_digit.h"

namespace roomcard {

namespace {

/// The value of the hexadecimal digits in `digits`, or -1 when it is empty or holds another character.
int hexValue(std::string_view digits) {
    if (digits.empty()) {
        return -1;
    }
    int value = 0;
    for (char c : digits) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            return -1;
        }
        value = value * 16 + digit;
    }
    return value;
}

}  // namespace

std::string percentDecode(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            result += text[i];
            ++i;
            continue;
        }
        const std::string_view digits = text.substr(i + 1, 2);
        const int value = hexValue(digits);
        // A zero byte would cut the text short wherever it is used as a C string, so it is
        // dropped like a malformed escape.
        if (value >= 1 && value <= 255) {
            result += static_cast<char>(value);
        }
        i += 1 + digits.size();
    }
    return result;
}

bool holdsUnsafeEscape(std::string_view text) {
    for (std::size_t percent = text.find('%'); percent != std::string_view::npos;
         percent = text.find('%', percent + 1)) {
        const std::string_view digits = text.substr(percent + 1, 2);
        if (digits.size() != 2 || hexValue(digits) <= 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> splitParamText(std::string_view text) {
    std::vector<std::string> items;
    if (text.empty()) {
        return items;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('&', start);
        items.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return items;
        }
        start = end + 1;
    }
}

std::string decodeParamItem(std::string_view item) {
    std::string piece(item);
    for (char& c : piece) {
        if (c == '+') {
            c = ' ';
        }
    }
    return percentDecode(piece);
}

std::vector<std::string> decodeParamText(std::string_view text) {
    std::vector<std::string> items = splitParamText(text);
    for (std::string& item : items) {
        item = decodeParamItem(item);
    }
    return items;
}

}  // namespace roomcard
