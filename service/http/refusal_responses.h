#pragma once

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

}  // namespace roomcard
