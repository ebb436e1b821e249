#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace roomcard {

/// The three parts of a request line.
struct RequestLine {
    /// The first word, ASCII letters upper-cased.
    std::string method;
    /// The text between the method and the version; may hold blanks; empty without a version.
    std::string target;
    /// The text after the last blank.
    std::string version;
};

/// Splits a request line (without its line end). The version is the text after the last blank;
/// of what remains before that blank, the method is the text up to the first blank and the
/// target the rest. Thus "GET /index.html" has the version "/index.html" and an empty target.
/// Returns nothing when the line holds no blank.
std::optional<RequestLine> splitRequestLine(std::string_view line);

/// True for the methods that are served: "GET", "POST" and "HEAD", and "OPTIONS" for a browser's
/// preflight (the parser drops one without an Origin, as before).
bool isServedMethod(std::string_view method);

}  // namespace roomcard
