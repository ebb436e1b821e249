#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/http_request.h"

namespace roomcard {

/// `text` without the blanks and tabs around it.
std::string_view trimBlanks(std::string_view text);

/// Splits a header line at its first ":" into a trimmed name and a trimmed value; a line
/// without ":" is all name.
HttpHeader splitHeaderLine(std::string_view line);

/// The value of the first header named `name` (letter case not counting), or nullptr.
const std::string* findHeader(const std::vector<HttpHeader>& headers, std::string_view name);

/// A Content-Length value read as a whole number of 0 or more; anything else counts as absent.
/// Numbers too large for 64 bits read as the largest one, which no body limit admits.
std::optional<std::uint64_t> parseContentLength(std::string_view value);

}  // namespace roomcard
