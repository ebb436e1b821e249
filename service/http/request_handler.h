#pragma once

#include <functional>

#include "service/http/http_request.h"
#include "service/http/http_response.h"

namespace roomcard {

/// Fills in the response to a request. Runs on the request's own thread; may block for a card
/// operation. An exception it throws becomes a status 500 response carrying its message.
using RequestHandler = std::function<void(const HttpRequest&, HttpResponse&)>;

/// True for a request whose handler never blocks (no card operation, no wait for the window
/// thread): the listener then runs the handler on its io thread and spares the request the hops
/// to a thread of its own and back. Without such a test every request gets a thread.
using QuickRequestTest = std::function<bool(const HttpRequest&)>;

}  // namespace roomcard
