#pragma once

#include <string>
#include <string_view>

namespace roomcard {

/// Decodes standard Base64 ("A-Z a-z 0-9 + /"). Characters outside the alphabet are skipped
/// and decoding ends at the first "="; a trailing group of fewer than four characters yields
/// the whole bytes it holds. Never fails: the credentials it serves are stored, never checked.
std::string decodeBase64(std::string_view text);

}  // namespace roomcard
