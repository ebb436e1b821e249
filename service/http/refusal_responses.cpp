#include "service/http/refusal_responses.h"

#include <array>

namespace roomcard {

namespace {

constexpr AnswerKind notAllowedClient{403, {"client_not_allowed", true}};
constexpr AnswerKind requestTimeout{408, {"request_timeout", true}};
constexpr AnswerKind lengthRequired{411, {"length_required", true}};
constexpr AnswerKind malformedHeader{400, {"malformed_header", true}};
constexpr AnswerKind conflictingContentLength{400, {"conflicting_content_length", true}};

constexpr std::array transportKinds{notAllowedClient, requestTimeout,           lengthRequired,
                                    malformedHeader,  conflictingContentLength, handlerErrorAnswer};

HttpResponse plainText(const AnswerKind& kind, const char* statusText, const char* body) {
    HttpResponse response;
    response.statusCode = kind.status;
    response.statusText = statusText;
    response.contentType = "text/plain";
    response.bodyText = body;
    response.outcome = kind.outcome;
    return response;
}

}  // namespace

HttpResponse notAllowedClientResponse() {
    return plainText(notAllowedClient, "Forbidden", "This computer is not allowed to use the card service.");
}

HttpResponse requestTimeoutResponse() {
    return plainText(requestTimeout, "Request Timeout", "The request did not arrive in time.");
}

HttpResponse rejectionResponse(Rejection rejection) {
    switch (rejection) {
        case Rejection::LengthRequired:
            return plainText(lengthRequired, "Length Required", "A POST body needs a Content-Length.");
        case Rejection::MalformedHeader:
            return plainText(malformedHeader, "Bad Request", "Malformed request header.");
        case Rejection::None:
        case Rejection::ConflictingContentLength:
            break;
    }
    return plainText(conflictingContentLength, "Bad Request", "Conflicting Content-Length headers.");
}

std::span<const AnswerKind> transportAnswerKinds() {
    return transportKinds;
}

}  // namespace roomcard
