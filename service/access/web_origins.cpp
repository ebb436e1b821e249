/*
 * Turns origins written by an operator into the exact text browsers send, and answers whether a
 * given origin or host is listed. Parsing lower-cases the entry, then peels off scheme, trailing
 * slash and port, and tests what is left as a host. The list is built entry by entry through that
 * parser, so its later comparisons can be plain text equality. The first bad entry throws, and no
 * partial list is returned.
 */
#include "service/access/web_origins.h"

#include <algorithm>
#include <stdexcept>

#include "service/access/client_allow_list.h"
#include "service/access/list_entries.h"
#include "service/http/ascii_case.h"

namespace roomcard {
namespace {

constexpr const char* kOriginForm =
    "http:// or https://, a host and an optional port, such as https://pms.example.com";

// Declared noreturn because parseWebOrigin() relies on it: the code after each call assumes the
// refused case is gone.
[[noreturn]] void refuse(std::string_view entry, std::string_view why) {
    throw std::invalid_argument("\"" + std::string(entry) + "\" is not a web origin (" + std::string(why) +
                                ")");
}

// Accepts lower case only, so the caller has to lower-case the name first. The limits of 253 and
// 63 characters are those of DNS.
bool isDnsName(std::string_view host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    std::size_t labelStart = 0;
    // Runs one step past the end so that the last label is checked by the same branch. For "a.b",
    // i = 1 closes "a" and i = 3, the size, closes "b". A trailing dot leaves an empty last label
    // and is refused.
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            const std::string_view label = host.substr(labelStart, i - labelStart);
            if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') {
                return false;
            }
            labelStart = i + 1;
            continue;
        }
        const char c = host[i];
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
            return false;
        }
    }
    return true;
}

// Checks the brackets and the characters between them, not the grammar of the address. The
// shortest form is "[::]", hence the minimum of 4.
bool isBracketedIpv6(std::string_view host) {
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') {
        return false;
    }
    return std::all_of(host.begin() + 1, host.end() - 1, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || c == ':' || c == '.';
    });
}

}  // namespace

bool isHost(std::string_view host) {
    if (isBracketedIpv6(host)) {
        return true;
    }
    const bool allDigitsAndDots = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
    });
    // No fallback to a DNS name here: "1.2.3" would pass isDnsName(), but has to be a valid IPv4
    // address.
    if (allDigitsAndDots) {
        return parseIpv4Address(host).has_value();
    }
    return isDnsName(host);
}

std::string WebOrigin::text() const {
    return scheme + "://" + host + (port.empty() ? "" : ":" + port);
}

WebOrigin parseWebOrigin(std::string_view text) {
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F) {
            refuse(
                text,
                "only ASCII letters, digits and punctuation; write an international name in its xn-- form");
        }
    }
    // `rest`, `host` and `port` below are views into this string, so it must live until the host
    // is copied into the result.
    const std::string lower = toLowerAscii(text);
    if (lower == "null") {
        refuse(text, "\"null\" is what sandboxed pages and local files send, so it is never allowed");
    }
    WebOrigin origin;
    std::string_view rest;
    if (lower.starts_with("http://")) {
        origin.scheme = "http";
        rest = std::string_view(lower).substr(7);
    } else if (lower.starts_with("https://")) {
        origin.scheme = "https";
        rest = std::string_view(lower).substr(8);
    } else {
        refuse(text, kOriginForm);
    }
    if (rest.ends_with('/')) {
        rest.remove_suffix(1);
    }
    if (rest.find_first_of("/?#@\\*") != std::string_view::npos) {
        refuse(text, "an origin has no path, query, user name or wildcard; " + std::string(kOriginForm));
    }
    std::string_view host = rest;
    std::string_view port;
    const std::size_t bracketEnd = rest.rfind(']');
    const std::size_t colon = rest.rfind(':');
    // A colon inside the brackets belongs to the address. In "[::1]" the last colon is at 2,
    // before the bracket at 4, so there is no port; in "[::1]:8080" it is at 5, so "8080" is the
    // port.
    if (colon != std::string_view::npos && (bracketEnd == std::string_view::npos || colon > bracketEnd)) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
        // The limit of five digits also keeps std::stoul below from overflowing. A colon with
        // nothing after it is refused.
        const bool digits =
            !port.empty() && port.size() <= 5 &&
            std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
        const unsigned long number = digits ? std::stoul(std::string(port)) : 0;
        if (!digits || number == 0 || number > 65535) {
            refuse(text, "the port is a number from 1 to 65535");
        }
        // Written back from the number, which drops leading zeros: "08080" becomes "8080". The
        // default port is cleared because browsers leave it out.
        origin.port = std::to_string(number);
        if ((origin.scheme == "http" && number == 80) || (origin.scheme == "https" && number == 443)) {
            origin.port.clear();
        }
    }
    if (!isHost(host)) {
        refuse(text, "no host name or address after the scheme; " + std::string(kOriginForm));
    }
    origin.host = std::string(host);
    return origin;
}

AllowedOrigins AllowedOrigins::parse(std::string_view text) {
    AllowedOrigins list;
    for (const std::string_view entry : listEntries(text)) {
        WebOrigin origin = parseWebOrigin(entry);
        const std::string serialised = origin.text();
        if (!list.contains(serialised)) {
            list.origins_.push_back(std::move(origin));
        }
    }
    return list;
}

bool AllowedOrigins::contains(std::string_view origin) const {
    return std::any_of(origins_.begin(), origins_.end(),
                       [&](const WebOrigin& listed) { return listed.text() == origin; });
}

// Ignores scheme and port, so this is a wider match than contains() and does not replace it.
bool AllowedOrigins::containsHost(std::string_view host) const {
    return std::any_of(origins_.begin(), origins_.end(),
                       [&](const WebOrigin& listed) { return listed.host == host; });
}

std::string AllowedOrigins::text() const {
    std::string out;
    for (const WebOrigin& origin : origins_) {
        if (!out.empty()) {
            // A blank cannot occur within an origin, since parseWebOrigin() refuses it, so the
            // separator is unambiguous.
            out += ' ';
        }
        out += origin.text();
    }
    return out;
}

}  // namespace roomcard
