#include "service/browser/browser_request_check.h"

#include <algorithm>
#include <array>
#include <stdexcept>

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

/// Origin, Referer and Sec-Fetch-* are set by browsers alone, and by each of them on some of a
/// page's requests: Chromium sends no Sec-Fetch-* to a plain http:// address of the network, nor an
/// Origin on a GET, nor a Referer from an https:// page. One of them is enough to tell a browser.
bool isBrowsers(const HttpRequest& request) {
    return carriesFetchMetadata(request) || findHeader(request.headers, "Origin") != nullptr ||
           findHeader(request.headers, "Referer") != nullptr;
}

/// The origin of a Referer's page, serialised as an Origin header would be; empty for anything
/// that is no http or https address.
std::string refererOrigin(std::string_view referer) {
    const std::size_t schemeEnd = referer.find("://");
    if (schemeEnd == std::string_view::npos) {
        return {};
    }
    const std::size_t authorityEnd = referer.find_first_of("/?#", schemeEnd + 3);
    try {
        return parseWebOrigin(referer.substr(0, authorityEnd)).text();
    } catch (const std::invalid_argument&) {
        return {};
    }
}

/// The origin of the service's own pages under the host name the request was sent to.
std::string ownOrigin(std::string_view hostHeader) {
    try {
        return parseWebOrigin("http://" + std::string(hostHeader)).text();
    } catch (const std::invalid_argument&) {
        return {};
    }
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

BrowserRequestCheck::BrowserRequestCheck(AllowedOrigins origins, AllowedHostNames hosts,
                                         std::function<LocalMachineNames()> localNames,
                                         std::function<void(const std::string&)> log)
    : origins_(origins),
      hosts_(std::move(origins), std::move(hosts), std::move(localNames)),
      log_(std::move(log)) {}

std::span<const AnswerKind> BrowserRequestCheck::answerKinds() {
    return browserKinds;
}

bool BrowserRequestCheck::isListedOrOwn(std::string_view origin, const HttpRequest& request) const {
    if (origin.empty()) {
        return false;
    }
    if (origins_.contains(origin)) {
        return true;
    }
    const std::string* host = findHeader(request.headers, "Host");
    return host != nullptr && origin == ownOrigin(*host);
}

BrowserVerdict BrowserRequestCheck::decide(const HttpRequest& request) const {
    const bool browser = isBrowsers(request);
    // Before anything else, whatever the other headers: a rebound name is refused also when the
    // browser left out every header that would tell it. A request without Host (older
    // front-desk code sends none; a browser always does) names no host to check.
    if (const std::string* host = findHeader(request.headers, "Host")) {
        if (browser ? !hosts_.answersBrowser(*host) : !hosts_.answers(*host)) {
            return BrowserVerdict::ForeignHost;
        }
    }
    if (!browser) {
        return BrowserVerdict::Passed;
    }
    if (const std::string* origin = findHeader(request.headers, "Origin")) {
        if (origins_.contains(*origin)) {
            return request.command == "OPTIONS" ? BrowserVerdict::Preflight : BrowserVerdict::Passed;
        }
        return isListedOrOwn(*origin, request) ? BrowserVerdict::Passed : BrowserVerdict::UnlistedOrigin;
    }
    // A link, a form or an image of a page on http:// carries its page's origin in the Referer,
    // unless the page chose to send none.
    if (const std::string* referer = findHeader(request.headers, "Referer")) {
        return isListedOrOwn(refererOrigin(*referer), request) ? BrowserVerdict::Passed
                                                               : BrowserVerdict::OtherSite;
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
        log_(who +
             (isBrowsers(request) ? ": a web page under the host name " : ": a request for the host name ") +
             forLog(request.host) + ", which is not this computer's");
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
    // The service's own pages need no cross-origin lines; only a listed origin gets them.
    const std::string* origin = findHeader(request.headers, "Origin");
    if (origin != nullptr && !origins_.contains(*origin)) {
        origin = nullptr;
    }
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
