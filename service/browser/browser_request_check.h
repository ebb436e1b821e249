#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "service/access/access_gate.h"
#include "service/access/web_origins.h"
#include "service/browser/local_machine.h"
#include "service/browser/served_host_names.h"
#include "service/http/http_request.h"
#include "service/http/http_response.h"

namespace roomcard {

/// What the browser check decided about one request.
enum class BrowserVerdict {
    /// No page of another site is behind it, or its origin is listed: the request goes on.
    Passed,
    /// An OPTIONS preflight of a listed origin: answered 204 here, never routed.
    Preflight,
    /// It carries an Origin that is neither listed nor the service's own (a preflight included):
    /// 403.
    UnlistedOrigin,
    /// It carries no Origin, and its Referer or Sec-Fetch-Site says a page of another site sent
    /// it (a link, a form, an image on that page): 403.
    OtherSite,
    /// It names a host that is not this computer's: a page that rebound its own name to this
    /// computer's address, so that the browser takes it for same-origin. 403.
    ForeignHost,
};

/// Keeps web pages of other sites from using the service through the clerk's browser, and lets
/// the listed ones read its answers. A page can make the browser send a request anywhere (a link,
/// a form, a script's fetch), and the browser adds the clerk's stored credentials; only the
/// headers a browser sets itself (Origin, Referer, Sec-Fetch-*, Host), which a page cannot forge,
/// tell such a request apart. Clients that are not browsers send none but Host, and pass when it
/// names this computer.
///
/// Immutable once made, so any thread may ask it; the refusal log is called on the request thread.
class BrowserRequestCheck {
public:
    /// `localNames` is asked only for a request whose host name is none of the fixed ones. `log`
    /// receives one line per refusal.
    BrowserRequestCheck(AllowedOrigins origins, AllowedHostNames hosts,
                        std::function<LocalMachineNames()> localNames,
                        std::function<void(const std::string&)> log);

    BrowserVerdict decide(const HttpRequest& request) const;

    /// Serves `request`: a preflight is answered here after `clientGate` (the address allow-list
    /// alone: a browser never sends credentials on a preflight) has admitted it; a refused request
    /// gets 403 and never reaches `serve`; any other request goes to `serve`, and when its origin
    /// is listed the answer, a refusal or an error included, gets the cross-origin lines.
    BrowserVerdict serve(const HttpRequest& request, HttpResponse& response, AccessGate& clientGate,
                         const std::function<void()>& serve) const;

    /// Every kind of answer serve() gives instead of the route: its refusals and the preflight's.
    static std::span<const AnswerKind> answerKinds();

    /// The 403 bodies.
    static constexpr const char* kOtherSiteText =
        "Pages of this web site are not allowed to use the card service.";
    static constexpr const char* kForeignHostText = "The card service does not answer to this host name.";

private:
    bool isListedOrOwn(std::string_view origin, const HttpRequest& request) const;
    void refuse(BrowserVerdict verdict, const HttpRequest& request, HttpResponse& response) const;

    const AllowedOrigins origins_;
    const ServedHostNames hosts_;
    const std::function<void(const std::string&)> log_;
};

}  // namespace roomcard
