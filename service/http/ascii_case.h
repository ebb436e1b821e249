#pragma once

#include <string>
#include <string_view>

namespace roomcard {

/// Copy of `text` with the ASCII letters a-z upper-cased; every other byte unchanged.
std::string toUpperAscii(std::string_view text);

/// Copy of `text` with the ASCII letters A-Z lower-cased; every other byte unchanged.
std::string toLowerAscii(std::string_view text);

/// True when `a` and `b` are equal once their ASCII letters are folded to one case.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace roomcard
