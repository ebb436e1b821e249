#pragma once

#include <string>
#include <string_view>

namespace roomcard {

/// Decodes standard Base64 ("A-Z a-z 0-9 + /"). Characters outside the alphabet are skipped
/// and decoding ends at the first "="; a trailing group of fewer than four characters yields
/// the whole bytes it holds. Never fails: text that is not Base64 gives credentials that
/// simply do not match.
std::string decodeBase64(std::string_view text);

}  // namespace roomcard
