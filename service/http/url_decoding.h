#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace roomcard {

/// Percent-decodes `text` from left to right. A "%" takes the next two characters (fewer at the
/// end) as a hexadecimal number: 1..255 appends that byte; anything else (not hexadecimal, 0,
/// nothing after the "%") appends nothing. Either way the "%" and the characters taken are
/// consumed. "+" is left alone.
std::string percentDecode(std::string_view text);

/// Splits a parameter text at every "&" into items, in order; each item has its "+" turned into
/// blanks and is then percent-decoded. An empty text gives no items; an empty piece gives an
/// empty item.
std::vector<std::string> decodeParamText(std::string_view text);

}  // namespace roomcard
