#pragma once

#include <string_view>
#include <vector>

#include "service/http/http_request.h"

namespace roomcard {

/// True when a header line, as received without its line end, may not be taken, given the header
/// lines before it: a folded line (one that starts with a blank or a tab, RFC 9112 §5.2), a blank
/// or a tab in the name before the colon (RFC 9112 §5.1), or a second Host, Origin, Authorization
/// or Idempotency-Key (names compared without letter case; RFC 9112 §3.2 for Host). Each lets two
/// readers of the same bytes, a proxy in front and this service, take the request differently, and
/// no front-desk program sends them.
bool isMalformedHeaderLine(std::string_view line, const std::vector<HttpHeader>& earlier);

}  // namespace roomcard
