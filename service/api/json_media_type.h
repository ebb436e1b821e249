#pragma once

#include <string_view>

namespace roomcard {

/// True when a card request's body may be read as JSON: its Content-Type names
/// `application/json` (letter case not counting, parameters such as "; charset=utf-8" allowed),
/// or the request has neither a Content-Type nor a body, as a read sent by `curl -X POST`. Any
/// other type is refused, since a browser sends a foreign page's `text/plain` or form POST
/// without asking first, while `application/json` needs its preflight.
bool isJsonRequestBody(std::string_view contentType, std::string_view body);

}  // namespace roomcard
