#include "service/browser/browser_request_check.h"

#include <algorithm>
#include <array>

#include "service/access/client_allow_list.h"
#include "service/browser/cross_origin.h"
#include "service/http/ascii_case.h"
#include "service/http/header_fields.h"

namespace roomcard {
namespace {

constexpr AnswerKind unlistedOrigin{403, {"origin_not_allowed", true}};
constexpr AnswerKind otherSite{403, {"other_site", true}};
constexpr AnswerKind foreignHost{403, {"foreign_host", true}};
constexpr AnswerKind preflight{204, {"preflight", false}};

constexpr std::array browserKinds{unlistedOrigin, otherSite, foreignHost, preflight};

/// The kind of answer a verdict gives instead of the route; every verdict names its own, so a
/// new one cannot go uncounted.
const AnswerKind* answerKindOf(BrowserVerdict verdict) {
    switch (verdict) {
        case BrowserVerdict::UnlistedOrigin:
            return &unlistedOrigin;
        case BrowserVerdict::OtherSite:
            return &otherSite;
        case BrowserVerdict::ForeignHost:
            return &foreignHost;
        case BrowserVerdict::Preflight:
            return &preflight;
        case BrowserVerdict::Passed:
            break;
    }
    return nullptr;
}

bool carriesFetchMetadata(const HttpRequest& request) {
    return std::any_of(request.headers.begin(), request.headers.end(), [](const HttpHeader& header) {
        return header.name.size() > 10 && equalsIgnoringAsciiCase(header.name.substr(0, 10), "Sec-Fetch-");
    });
}

/// The host of a Host header without its port, lower case and without a closing dot (which
/// names the same host); empty when the text is no host at all.
std::string hostWithoutPort(std::string_view host) {
    if (host.starts_with('[')) {
        const std::size_t end = host.find(']');
        if (end == std::string_view::npos) {
            return {};
        }
        const std::string_view after = host.substr(end + 1);
        if (!after.empty() && after.front() != ':') {
            return {};
        }
        return toLowerAscii(host.substr(0, end + 1));
    }
    const std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
        if (host.find(':', colon + 1) != std::string_view::npos) {
            return {};
        }
        host = host.substr(0, colon);
    }
    if (host.ends_with('.')) {
        host.remove_suffix(1);
    }
    return toLowerAscii(host);
}

/// Attacker-chosen text for a log line: printable ASCII only, and short.
std::string forLog(std::string_view text) {
    std::string out;
    for (unsigned char c : text.substr(0, 100)) {
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return text.size() > 100 ? out + "..." : out;
}

}  // namespace

BrowserRequestCheck::BrowserRequestCheck(AllowedOrigins origins,
                                         std::function<LocalMachineNames()> localNames,
                                         std::function<void(const std::string&)> log)
    : origins_(std::move(origins)), localNames_(std::move(localNames)), log_(std::move(log)) {}

std::span<const AnswerKind> BrowserRequestCheck::answerKinds() {
    return browserKinds;
}

bool BrowserRequestCheck::hostIsThisComputer(std::string_view hostHeader) const {
    const std::string host = hostWithoutPort(hostHeader);
    if (host.empty()) {
        return false;
    }
    // Browsers resolve these themselves, to this computer; no DNS answer can move them.
    if (host == "localhost" || host == "[::1]") {
        return true;
    }
    if (origins_.containsHost(host)) {
        return true;
    }
    const auto address = parseIpv4Address(host);
    if (address && (*address >> 24) == 127) {
        return true;
    }
    const LocalMachineNames names = localNames_();
    if (address) {
        return std::find(names.addresses.begin(), names.addresses.end(), *address) != names.addresses.end();
    }
    std::string_view own = names.hostName;
    if (own.ends_with('.')) {
        own.remove_suffix(1);
    }
    return !own.empty() && equalsIgnoringAsciiCase(host, own);
}

BrowserVerdict BrowserRequestCheck::decide(const HttpRequest& request) const {
    // A rebinding page's requests are same-origin to the browser, so they carry no Origin to
    // refuse; their Host header still names the page's own host.
    if (carriesFetchMetadata(request) && !hostIsThisComputer(request.host)) {
        return BrowserVerdict::ForeignHost;
    }
    if (const std::string* origin = findHeader(request.headers, "Origin")) {
        if (!origins_.contains(*origin)) {
            return BrowserVerdict::UnlistedOrigin;
        }
        return request.command == "OPTIONS" ? BrowserVerdict::Preflight : BrowserVerdict::Passed;
    }
    // A navigation or a plain image or form GET from another site carries no Origin.
    if (const std::string* site = findHeader(request.headers, "Sec-Fetch-Site")) {
        if (equalsIgnoringAsciiCase(*site, "cross-site") || equalsIgnoringAsciiCase(*site, "same-site")) {
            return BrowserVerdict::OtherSite;
        }
    }
    return BrowserVerdict::Passed;
}

void BrowserRequestCheck::refuse(BrowserVerdict verdict, const HttpRequest& request,
                                 HttpResponse& response) const {
    response.statusCode = 403;
    response.statusText = "Forbidden";
    response.contentType = "text/plain";
    response.outcome = answerKindOf(verdict)->outcome;
    const std::string who = "Refused " + (request.remoteIp.empty() ? "an unknown address" : request.remoteIp);
    if (verdict == BrowserVerdict::ForeignHost) {
        response.bodyText = kForeignHostText;
        log_(who + ": a web page under the host name " + forLog(request.host) +
             ", which is not this computer's");
        return;
    }
    response.bodyText = kOtherSiteText;
    const std::string* origin = findHeader(request.headers, "Origin");
    log_(who + ": a web page of " + (origin != nullptr ? forLog(*origin) : std::string("another site")) +
         ", which is not an allowed origin");
}

BrowserVerdict BrowserRequestCheck::serve(const HttpRequest& request, HttpResponse& response,
                                          AccessGate& clientGate, const std::function<void()>& serve) const {
    const BrowserVerdict verdict = decide(request);
    switch (verdict) {
        case BrowserVerdict::Preflight:
            if (clientGate.admit(request, response).verdict == AccessVerdict::Admitted) {
                answerPreflight(request, response, *findHeader(request.headers, "Origin"));
                response.outcome = answerKindOf(verdict)->outcome;
            }
            return verdict;
        case BrowserVerdict::UnlistedOrigin:
        case BrowserVerdict::OtherSite:
        case BrowserVerdict::ForeignHost:
            refuse(verdict, request, response);
            return verdict;
        case BrowserVerdict::Passed:
            break;
    }
    const std::string* origin = findHeader(request.headers, "Origin");
    try {
        serve();
    } catch (...) {
        // The listener turns the error into a 500 on this same response: the page must be able
        // to read that too.
        if (origin != nullptr) {
            addCrossOriginHeaders(response, *origin);
        }
        throw;
    }
    if (origin != nullptr) {
        addCrossOriginHeaders(response, *origin);
    }
    return verdict;
}

}  // namespace roomcard
