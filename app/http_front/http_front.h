#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/card_desk/encoder_desk.h"
#include "app/form/hand_over_queue.h"
#include "app/form/operator_notices.h"
#include "base/monotonic_clock.h"
#include "service/access/access_gate.h"
#include "service/access/access_settings.h"
#include "service/access/known_addresses.h"
#include "service/api/api_router.h"
#include "service/api/card_metrics.h"
#include "service/api/right_login_table.h"
#include "service/browser/browser_request_check.h"
#include "service/http/http_listener.h"
#include "service/http/http_request.h"
#include "service/http/http_response.h"

namespace roomcard {

/// The HTTP front of the card desk: the listener with its guards and card queue, the browser
/// check, the access gate, the plain routes, the API's router and the metrics.
///
/// Threads: made, loaded and stopped on the window thread. The listener's io thread admits,
/// parses and answers the quick requests; request threads answer the rest (see HttpListener).
/// The gate, the browser check and the router are made at load, before the listener starts, and
/// never change after, so the io thread and the request threads read them without a lock.
class HttpFront {
public:
    /// `desk` and `notices` outlive the front.
    HttpFront(HandOverQueue& window, EncoderDesk& desk, OperatorNotices& notices);
    ~HttpFront();

    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    /// The listener starts on `access.listenAddress` and `httpPort`, behind the access settings;
    /// the API uses the desk's journal, which is open by now. Throws ExplainedError: the bind
    /// error text with what usually mends it.
    void load(const AccessSettings& access, std::uint16_t httpPort);

    /// Where the listener listens, "address:port", once loaded.
    std::string listenAddress() const;

    /// The end, window thread: password checks still waiting for their turn are answered 503
    /// rather than run; then the listener stops accepting and waits, serving the window thread
    /// meanwhile, until every request thread has ended and its answer has been written.
    void closeGate();
    void stop();

    /// Card requests waiting in the listener's queue; any thread.
    std::size_t cardOperationsWaiting() const;
    /// A card operation the desk journalled (a button's or the route's): the metrics count it
    /// and the status tells it; the thread that ran it.
    void noteOperation(const CardOperationRecord& record);

    /// Request thread, or the listener's io thread for a route that never blocks: the trace
    /// (posted to the window thread without waiting), then the route.
    void handleRequest(const HttpRequest& request, HttpResponse& response);
    void traceRequest(const HttpRequest& request);
    void answerRequest(const HttpRequest& request, HttpResponse& response);

private:
    /// What the listener runs for an admitted request: the answer, counted by its status, with
    /// the cross-origin lines for a listed origin.
    void serveAdmitted(const HttpRequest& request, HttpResponse& response);
    /// Any card operation's, the API's or the desk's, by its source, outcome and time.
    void countOperation(const CardOperationRecord& record);
    /// A card request turned away before the encoder (by the gate, a full queue, the end): the
    /// journal counts it in its client's summary. The io thread or a request thread.
    void countUnreachedCard(const HttpRequest& request, std::string_view outcome);
    /// The desks' addresses of earlier runs, read from the journal's database; window thread, at
    /// load, before the gate is made.
    void loadKnownAddresses();
    /// Io thread: a line of the request trace, posted so that the io thread never waits for the
    /// window thread, which may be waiting for the io thread in a stop.
    void postRequestLine(const std::string& line);

    HandOverQueue& window_;
    EncoderDesk& desk_;
    OperatorNotices& notices_;
    std::string listenAddress_;
    SteadyMonotonicClock clock_;
    CardMetrics metrics_;  // declared before the listener, whose requests count into it
    // Made at load before the gate that notes into them, and kept until after the listener's end.
    std::unique_ptr<RightLoginTable> rightLogins_;
    std::unique_ptr<KnownAddresses> knownAddresses_;
    std::unique_ptr<AccessGate> gate_;  // likewise: made at load, used by the listener's requests
    // A preflight passes the allow-list of addresses only: browsers never send credentials on one.
    std::unique_ptr<BrowserRequestCheck> browsers_;
    std::unique_ptr<AccessGate> preflightGate_;
    std::unique_ptr<ApiRouter> api_;  // made at load, when the listen address is known
    HttpListener listener_;
};

}  // namespace roomcard
