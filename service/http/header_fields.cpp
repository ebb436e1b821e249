#include "service/http/header_fields.h"

#include <limits>

#include "service/http/ascii_case.h"

namespace roomcard {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

HttpHeader splitHeaderLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return {std::string(trimBlanks(line)), ""};
    }
    return {std::string(trimBlanks(line.substr(0, colon))), std::string(trimBlanks(line.substr(colon + 1)))};
}

const std::string* findHeader(const std::vector<HttpHeader>& headers, std::string_view name) {
    for (const HttpHeader& header : headers) {
        if (equalsIgnoringAsciiCase(header.name, name)) {
            return &header.value;
        }
    }
    return nullptr;
}

std::optional<std::uint64_t> parseContentLength(std::string_view value) {
    value = trimBlanks(value);
    bool negative = false;
    if (!value.empty() && (value.front() == '+' || value.front() == '-')) {
        negative = value.front() == '-';
        value.remove_prefix(1);
    }
    if (value.empty()) {
        return std::nullopt;
    }
    // Decimal digits only: a length that another reader of the same bytes (a proxy in front, say)
    // could take for a different number would let the two disagree about where the body ends.
    constexpr std::uint64_t largest = std::numeric_limits<std::int32_t>::max();
    std::uint64_t number = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
        if (number > largest) {
            return std::nullopt;
        }
    }
    if (negative && number != 0) {
        return std::nullopt;
    }
    return number;
}

}  // namespace roomcard
