#pragma once

#include <span>

#include "service/http/answer_outcome.h"
#include "service/http/http_response.h"
#include "service/http/request_parser.h"

namespace roomcard {

/// The answer to a client whose address the allow-list does not hold: 403.
HttpResponse notAllowedClientResponse();

/// The answer to a request that did not arrive within its deadlines: 408.
HttpResponse requestTimeoutResponse();

/// The answer to a request that the parser refused with an answer: 400, 411, 413 or 431,
/// `text/plain`.
HttpResponse rejectionResponse(Rejection rejection);

/// What a handler's error is answered with: 500 and the error's text.
inline constexpr AnswerKind handlerErrorAnswer{500, {"internal_error", false}};

/// Every kind of answer the transport gives of itself: the refusals above and a handler's error.
std::span<const AnswerKind> transportAnswerKinds();

}  // namespace roomcard
