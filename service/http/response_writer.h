#pragma once

#include <string>

#include "service/http/http_response.h"

namespace roomcard {

/// Renders a response as it goes on the wire: the header block (status line, Connection,
/// Content-Type unless empty, Content-Length only when set, Server, the extra lines, one
/// "Set-Cookie: " line per cookie, the cross-origin lines, empty line; each line ending in CR LF), then the
/// body bytes unchanged. Sets the content length from a non-empty body when it is unset, and marks the header
/// as written.
std::string renderResponse(HttpResponse& response);

}  // namespace roomcard
