#include "service/http_response.h"

#include <algorithm>

#include "service/ascii_case.h"

namespace roomcard {

namespace {

constexpr const char* sessionCookieName = "IDHTTPSESSIONID";

}  // namespace

std::string ResponseCookie::text() const {
    return value.empty() ? std::string() : name + "=" + value;
}

void HttpResponse::resetSessionCookie() {
    std::erase_if(cookies, [](const ResponseCookie& cookie) {
        return equalsIgnoringAsciiCase(cookie.name, sessionCookieName);
    });
    cookies.push_back({sessionCookieName, ""});
}

}  // namespace roomcard
