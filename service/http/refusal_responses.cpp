#include "service/http/refusal_responses.h"

#include <string>

namespace roomcard {

namespace {

HttpResponse plainText(int status, const char* statusText, std::string body) {
    HttpResponse response;
    response.statusCode = status;
    response.statusText = statusText;
    response.contentType = "text/plain";
    response.bodyText = std::move(body);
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
    // The listener's connections read with the default limits, which the texts name.
    const RequestLimits limits;
    switch (rejection) {
        case Rejection::LengthRequired:
            return plainText(411, "Length Required", "A POST body needs a Content-Length.");
        case Rejection::MalformedHeader:
            return plainText(400, "Bad Request", "Malformed request header.");
        case Rejection::InvalidContentLength:
            return plainText(400, "Bad Request", "The Content-Length is not a whole number.");
        case Rejection::BodyTooLarge:
            return plainText(
                413, "Content Too Large",
                "The request body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes.");
        case Rejection::HeaderLineTooLong:
            return plainText(
                431, "Request Header Fields Too Large",
                "A request header line is longer than " + std::to_string(limits.maxLineLength) + " bytes.");
        case Rejection::HeadTooLarge:
            return plainText(431, "Request Header Fields Too Large",
                             "The request head is larger than " + std::to_string(limits.maxHeadBytes) +
                                 " bytes or has more than " + std::to_string(limits.maxHeaderLines) +
                                 " lines.");
        case Rejection::UnsupportedAuthorization:
            return plainText(400, "Bad Request", "Unsupported authorization scheme.");
        case Rejection::None:
        case Rejection::ConflictingContentLength:
            break;
    }
    return plainText(400, "Bad Request", "Conflicting Content-Length headers.");
}

}  // namespace roomcard
