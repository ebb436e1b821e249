#include "service/http/http_response.h"

#include <algorithm>

#include "service/http/ascii_case.h"

namespace roomcard {

std::string ResponseCookie::text() const {
    std::string text;
    forEachTextPiece([&text](std::string_view piece) { text.append(piece); });
    return text;
}

void HttpResponse::resetSessionCookie() {
    std::erase_if(cookies, [](const ResponseCookie& cookie) {
        return equalsIgnoringAsciiCase(cookie.name, kSessionCookieName);
    });
    cookies.push_back({kSessionCookieName, ""});
}

}  // namespace roomcard
