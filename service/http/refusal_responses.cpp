#include "service/http/refusal_responses.h"

namespace roomcard {

namespace {

HttpResponse plainText(int status, const char* statusText, const char* body) {
    HttpResponse response;
    response.statusCode = status;
    response.statusText = statusText;
    response.contentType = "text/plain";
    response.bodyText = body;
    return response;
}

}  // namespace

HttpResponse notAllowedClientResponse() {
    return plainText(403, "Forbidden", "This computer is not allowed to use the card service.");
}

HttpResponse requestTimeoutResponse() {
    return plainText(408, "Request Timeout", "The request did not arrive in time.");
}

HttpResponse rejectionResponse(Rejection rejection) {
    switch (rejection) {
        case Rejection::LengthRequired:
            return plainText(411, "Length Required", "A POST body needs a Content-Length.");
        case Rejection::MalformedHeader:
            return plainText(400, "Bad Request", "Malformed request header.");
        case Rejection::None:
        case Rejection::ConflictingContentLength:
            break;
    }
    return plainText(400, "Bad Request", "Conflicting Content-Length headers.");
}

}  // namespace roomcard
