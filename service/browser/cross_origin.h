#pragma once

#include <string_view>

#include "service/http/http_request.h"
#include "service/http/http_response.h"

namespace roomcard {

/// The request headers a page may send to the service: credentials, a JSON body, and the API's
/// retry key and request id.
inline constexpr const char* kAllowedRequestHeaders =
    "Authorization, Content-Type, Idempotency-Key, X-Request-Id";
inline constexpr const char* kAllowedMethods = "GET, HEAD, POST";
/// Answer headers a page must read to act on an answer: which request it was, when to retry.
inline constexpr const char* kExposedHeaders = "X-Request-Id, Retry-After";

/// Lets a page of the listed `origin` read this answer, credentials included.
void addCrossOriginHeaders(HttpResponse& response, std::string_view origin);

/// The answer to an OPTIONS preflight of the listed `origin`: 204 with the methods and headers a
/// page may use, and the private-network grant when the preflight asks for it.
void answerPreflight(const HttpRequest& request, HttpResponse& response, std::string_view origin);

}  // namespace roomcard
