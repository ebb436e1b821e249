#include "service/http/malformed_header.h"

#include <array>

#include "service/http/ascii_case.h"
#include "service/http/header_fields.h"

namespace roomcard {

namespace {

/// Headers a request may carry once: which one counted would otherwise depend on the reader.
constexpr std::array<std::string_view, 4> singleHeaders = {"Host", "Origin", "Authorization",
                                                           "Idempotency-Key"};

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isSingleHeader(std::string_view name) {
    for (std::string_view single : singleHeaders) {
        if (equalsIgnoringAsciiCase(name, single)) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool isMalformedHeaderLine(std::string_view line, const std::vector<HttpHeader>& earlier) {
    if (!line.empty() && isBlank(line.front())) {
        return true;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const std::string_view name = line.substr(0, colon);
    for (char c : name) {
        if (isBlank(c)) {
            return true;
        }
    }
    return isSingleHeader(name) && findHeader(earlier, name) != nullptr;
}

}  // namespace roomcard
