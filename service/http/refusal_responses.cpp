#include "service/http/refusal_responses.h"

#include <array>
#include <string>

namespace roomcard {

namespace {

constexpr AnswerKind notAllowedClient{403, {"client_not_allowed", true}};
constexpr AnswerKind requestTimeout{408, {"request_timeout", true}};
constexpr AnswerKind lengthRequired{411, {"length_required", true}};
constexpr AnswerKind malformedHeader{400, {"malformed_header", true}};
constexpr AnswerKind conflictingContentLength{400, {"conflicting_content_length", true}};
constexpr AnswerKind invalidContentLength{400, {"invalid_content_length", true}};
constexpr AnswerKind bodyTooLarge{413, {"body_too_large", true}};
constexpr AnswerKind headerLineTooLong{431, {"header_line_too_long", true}};
constexpr AnswerKind headTooLarge{431, {"head_too_large", true}};
constexpr AnswerKind unsupportedAuthorization{400, {"unsupported_authorization", true}};

constexpr std::array transportKinds{notAllowedClient,     requestTimeout,    lengthRequired,
                                    malformedHeader,      conflictingContentLength,
                                    invalidContentLength, bodyTooLarge,      headerLineTooLong,
                                    headTooLarge,         unsupportedAuthorization,
                                    handlerErrorAnswer};

HttpResponse plainText(const AnswerKind& kind, const char* statusText, std::string body) {
    HttpResponse response;
    response.statusCode = kind.status;
    response.statusText = statusText;
    response.contentType = "text/plain";
    response.bodyText = std::move(body);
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
    // The listener's connections read with the default limits, which the texts name.
    const RequestLimits limits;
    switch (rejection) {
        case Rejection::LengthRequired:
            return plainText(lengthRequired, "Length Required", "A POST body needs a Content-Length.");
        case Rejection::MalformedHeader:
            return plainText(malformedHeader, "Bad Request", "Malformed request header.");
        case Rejection::InvalidContentLength:
            return plainText(invalidContentLength, "Bad Request", "The Content-Length is not a whole number.");
        case Rejection::BodyTooLarge:
            return plainText(
                bodyTooLarge, "Content Too Large",
                "The request body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes.");
        case Rejection::HeaderLineTooLong:
            return plainText(
                headerLineTooLong, "Request Header Fields Too Large",
                "A request header line is longer than " + std::to_string(limits.maxLineLength) + " bytes.");
        case Rejection::HeadTooLarge:
            return plainText(headTooLarge, "Request Header Fields Too Large",
                             "The request head is larger than " + std::to_string(limits.maxHeadBytes) +
                                 " bytes or has more than " + std::to_string(limits.maxHeaderLines) +
                                 " lines.");
        case Rejection::UnsupportedAuthorization:
            return plainText(unsupportedAuthorization, "Bad Request", "Unsupported authorization scheme.");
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
