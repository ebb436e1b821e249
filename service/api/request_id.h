#pragma once

#include <string>
#include <string_view>

#include "service/http/http_request.h"

namespace roomcard {

/// True for 1 to 64 characters from [A-Za-z0-9._:-]: safe in a header, a log line and a journal
/// record as it stands. Request ids and idempotency keys share the form.
bool isWellFormedToken(std::string_view text);

/// The request's id: its X-Request-Id when well formed, else 32 lowercase hex digits from a random
/// source, so that a client's malformed id is never echoed.
std::string requestIdFor(const HttpRequest& request);

}  // namespace roomcard
