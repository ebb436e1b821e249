#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/http/http_request.h"

namespace roomcard {

/// `text` without the blanks and tabs around it.
std::string_view trimBlanks(std::string_view text);

/// Splits a header line at its first ":" into a trimmed name and a trimmed value; a line
/// without ":" is all name.
HttpHeader splitHeaderLine(std::string_view line);

/// The value of the first header named `name` (letter case not counting), or nullptr.
const std::string* findHeader(const std::vector<HttpHeader>& headers, std::string_view name);

/// A Content-Length value read as a whole number of 0 or more: blanks around it, an optional sign
/// and decimal digits. Anything else, a negative number and a number beyond the signed 32-bit
/// range count as absent; "$" or "0x" hexadecimal is not read.
std::optional<std::uint64_t> parseContentLength(std::string_view value);

}  // namespace roomcard
