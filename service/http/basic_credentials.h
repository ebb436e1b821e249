#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace roomcard {

/// The user name and password of an Authorization value of the Basic scheme.
struct BasicCredentials {
    std::string userName;
    std::string password;
};

/// Reads an Authorization header's value. The scheme is its first word up to a blank, "Basic" in
/// any letter case; the rest is Base64 of "name:password" (without ":", all name). Any other
/// scheme, a tab after "Basic" included, gives nothing. The request parser and the access gate
/// both read credentials here, so that they never disagree about what a client sent.
std::optional<BasicCredentials> readBasicCredentials(std::string_view authorization);

}  // namespace roomcard
