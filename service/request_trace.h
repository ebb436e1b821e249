#pragma once

#include <array>
#include <string>

#include "service/http_request.h"

namespace roomcard {

/// The four trace texts of a request, in the order they are logged: the raw command, the
/// unparsed parameters, the command with document and remote address, and the parameters. The
/// log adds its own prefix. Credentials never appear.
std::array<std::string, 4> requestTraceTexts(const HttpRequest& request);

}  // namespace roomcard
