#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "service/http/http_request.h"

namespace roomcard {

/// The longest trace text kept whole, in bytes. A longer one keeps its first bytes up to this
/// limit (never half a double-byte character) followed by a marker saying how many were left
/// out, so that a client's megabyte of parameters costs the log a few kilobytes.
inline constexpr std::size_t traceTextLimit = 4096;

/// The four trace texts of a request, in the order they are logged: the raw command, the
/// unparsed parameters, the command with document and remote address, and the parameters. The
/// log adds its own prefix. Credentials never appear. Each text is cut at traceTextLimit.
std::array<std::string, 4> requestTraceTexts(const HttpRequest& request);

/// The marker that ends a cut trace text.
std::string traceCutMarker(std::size_t leftOutBytes);

}  // namespace roomcard
