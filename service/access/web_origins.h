#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace roomcard {

/// One web origin as a browser sends it in its Origin header: "https://pms.example.com",
/// "http://localhost:8080". Lower-case scheme and host, no default port, no path.
struct WebOrigin {
    std::string scheme;
    /// A DNS name, dotted IPv4 address or bracketed IPv6 address, lower-cased.
    std::string host;
    /// Empty for the scheme's default port.
    std::string port;

    /// The origin as browsers serialise it, which is what an Origin header is compared with.
    std::string text() const;
};

/// True for a lower-case host as a URL names it: a DNS name, a dotted IPv4 address (a host that
/// looks like one must be one, or a browser would read it otherwise) or a bracketed IPv6 address.
bool isHost(std::string_view host);

/// Reads one origin as an operator may write it: scheme "http" or "https" in any letter case, a
/// host, an optional port from 1 to 65535, at most a lone "/" after it. The result is in the form
/// browsers send (lower case, default port dropped). Throws std::invalid_argument naming the
/// entry for anything else: "null" (which sandboxed pages and local files send, so listing it
/// would let any of them in), "*", a path, query, fragment or user name, other schemes.
WebOrigin parseWebOrigin(std::string_view text);

/// The web origins whose pages may use the service from a browser. Empty by default: pages of
/// other sites get nothing.
///
/// Immutable once parsed, so any thread may ask it.
class AllowedOrigins {
public:
    AllowedOrigins() = default;

    /// Reads origins separated by blanks or commas; an empty text gives the empty list. Repeats
    /// are kept once. Throws std::invalid_argument as parseWebOrigin() does.
    static AllowedOrigins parse(std::string_view text);

    bool empty() const { return origins_.empty(); }
    /// True when `origin`, an Origin header's value, is listed, compared byte for byte: browsers
    /// send the serialised form, and anything else is not an origin they would send.
    bool contains(std::string_view origin) const;
    /// True when `host` (lower case, no port) is the host of a listed origin.
    bool containsHost(std::string_view host) const;
    /// The origins in their order, separated by single blanks; parse() reads it back.
    std::string text() const;

private:
    std::vector<WebOrigin> origins_;
};

}  // namespace roomcard
