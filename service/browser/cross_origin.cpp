#include "service/browser/cross_origin.h"

#include <string>

#include "service/http/ascii_case.h"
#include "service/http/header_fields.h"

namespace roomcard {

void addCrossOriginHeaders(HttpResponse& response, std::string_view origin) {
    auto& lines = response.crossOriginHeaders;
    lines.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    // Another origin's request gets another answer: a cache must not hand this one to it.
    lines.emplace_back("Vary", "Origin");
    lines.emplace_back("Access-Control-Allow-Credentials", "true");
    lines.emplace_back("Access-Control-Expose-Headers", kExposedHeaders);
}

void answerPreflight(const HttpRequest& request, HttpResponse& response, std::string_view origin) {
    response.statusCode = 204;
    response.statusText = "No Content";
    response.contentType.clear();
    response.bodyText.clear();
    auto& lines = response.crossOriginHeaders;
    lines.emplace_back("Access-Control-Allow-Origin", std::string(origin));
    lines.emplace_back("Vary", "Origin");
    lines.emplace_back("Access-Control-Allow-Credentials", "true");
    lines.emplace_back("Access-Control-Allow-Methods", kAllowedMethods);
    lines.emplace_back("Access-Control-Allow-Headers", kAllowedRequestHeaders);
    // Spares a page one preflight per card; short, so that a removed origin stops soon.
    lines.emplace_back("Access-Control-Max-Age", "600");
    // Chromium before its local-network permission asked a public page's preflight for this
    // grant before letting it reach a private address such as the desk PC's.
    const std::string* privateNetwork = findHeader(request.headers, "Access-Control-Request-Private-Network");
    if (privateNetwork != nullptr && equalsIgnoringAsciiCase(*privateNetwork, "true")) {
        lines.emplace_back("Access-Control-Allow-Private-Network", "true");
    }
}

}  // namespace roomcard
