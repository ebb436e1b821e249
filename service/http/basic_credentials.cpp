#include "service/http/basic_credentials.h"

#include "service/http/ascii_case.h"
#include "service/http/base64_decoding.h"
#include "service/http/header_fields.h"

namespace roomcard {

std::optional<BasicCredentials> readBasicCredentials(std::string_view authorization) {
    const std::size_t blank = authorization.find(' ');
    if (!equalsIgnoringAsciiCase(authorization.substr(0, blank), "Basic")) {
        return std::nullopt;
    }
    const std::string decoded = decodeBase64(
        blank == std::string_view::npos ? std::string_view() : trimBlanks(authorization.substr(blank + 1)));
    const std::size_t colon = decoded.find(':');
    BasicCredentials credentials;
    credentials.userName = decoded.substr(0, colon);
    credentials.password = colon == std::string::npos ? "" : decoded.substr(colon + 1);
    return credentials;
}

}  // namespace roomcard
