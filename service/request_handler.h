#pragma once

#include <functional>

#include "service/http_request.h"
#include "service/http_response.h"

namespace roomcard {

/// Fills in the response to a request. Runs on the request's own thread; may block for a card
/// operation. An exception it throws becomes a status 500 response carrying its message.
using RequestHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

}  // namespace roomcard
