#include "service/http/request_line.h"

#include "service/http/ascii_case.h"

namespace roomcard {

std::optional<RequestLine> splitRequestLine(std::string_view line) {
    const std::size_t lastBlank = line.rfind(' ');
    if (lastBlank == std::string_view::npos) {
        return std::nullopt;
    }
    RequestLine result;
    result.version = std::string(line.substr(lastBlank + 1));
    const std::string_view rest = line.substr(0, lastBlank);
    const std::size_t firstBlank = rest.find(' ');
    result.method = toUpperAscii(rest.substr(0, firstBlank));
    if (firstBlank != std::string_view::npos) {
        result.target = std::string(rest.substr(firstBlank + 1));
    }
    return result;
}

bool isServedMethod(std::string_view method) {
    return method == "GET" || method == "POST" || method == "HEAD" || method == "OPTIONS";
}

}  // namespace roomcard
