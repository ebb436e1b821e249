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

/// True when `text`, not yet decoded, holds "%00" or a "%" that two hexadecimal digits do not
/// follow: percentDecode() would drop such an escape, or take one digit, so that the decoded text
/// is not what the client wrote. A card value refuses them rather than take what is left.
bool holdsUnsafeEscape(std::string_view text);

/// Splits a parameter text at every "&" into items, in order, as received: nothing decoded. An
/// empty text gives no items; an empty piece gives an empty item.
std::vector<std::string> splitParamText(std::string_view text);

/// One item of a parameter text decoded: its "+" turned into blanks, then percent-decoded.
std::string decodeParamItem(std::string_view item);

/// Splits a parameter text at every "&" into items, in order; each item has its "+" turned into
/// blanks and is then percent-decoded. An empty text gives no items; an empty piece gives an
/// empty item.
std::vector<std::string> decodeParamText(std::string_view text);

}  // namespace roomcard
