#pragma once

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "base/monotonic_clock.h"
#include "base/window_thread.h"
#include "service/http/card_queue_order.h"
#include "service/http/connection_deadlines.h"
#include "service/http/connection_guards.h"
#include "service/http/refusal_log_limit.h"
#include "service/http/request_handler.h"
#include "service/http/request_parser.h"
#include "service/http/request_threads.h"

namespace roomcard {

class HttpConnection;

/// What a listener and its connections share. Kept alive by the listener and by every request
/// thread, so that a request thread that outlives a stop still finds what it posts to.
///
/// The io thread alone touches the acceptor, the timers, the accepted peer, the open connections
/// with their counts and order, the card queue and `ending` (start() touches the acceptor and
/// `keepRunning` before that thread exists; the guards are set before it too and only read
/// after). The handler is called on request threads (or on the io thread for quick requests);
/// the request threads are shared under their own lock; `cardWaitingCount` is read anywhere.
struct ListenerContext : std::enable_shared_from_this<ListenerContext> {
    ListenerContext(RequestHandler requestHandler, QuickRequestTest quickRequestTest, WindowThread& window)
        : handler(std::move(requestHandler)), isQuick(std::move(quickRequestTest)), requestThreads(window) {}

    // Declared first, so that it goes last: every socket below belongs to it. Run by the io thread
    // alone: told so, Asio queues what that thread posts to itself without taking its lock.
    asio::io_context io{1};
    asio::ip::tcp::acceptor acceptor{io};
    /// Delays the next accept after a failed one (out of descriptors, say), so the loop does not spin.
    asio::steady_timer acceptRetry{io};
    /// The peer of the accept in progress, filled in by the accept itself.
    asio::ip::tcp::endpoint acceptedPeer;
    const RequestHandler handler;
    const QuickRequestTest isQuick;
    RequestThreads requestThreads;
    /// Connections whose socket is open, so that a stop can cut them.
    std::unordered_set<std::shared_ptr<HttpConnection>> openConnections;
    /// The open connections in the order they were accepted, for making room at the limit.
    std::list<HttpConnection*> acceptOrder;
    /// Open connections per client address; an address without any has no entry.
    std::unordered_map<std::string, std::size_t> openPerAddress;
    /// The most connections open at once since memory was last handed back.
    std::size_t openPeak = 0;
    /// Keeps the io thread's run() going while nothing is pending; dropped at the end of a stop,
    /// so that the io thread ends once the last answers are written.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    /// Bounds how long the end of a stop waits for the last answers to be written.
    asio::steady_timer lastAnswers{io};
    /// Set at the end of a stop: the last connection to close ends the wait for answers.
    bool ending = false;

    ClientAdmission admission;
    /// Read by every connection's parser; null reads every document the older way.
    AnsweredDocumentTest answeredDocument = nullptr;
    HeadCheck headCheck;
    CardQueuePolicy cardQueue;
    AdmittedRequestObserver admitted;
    ConnectionLimits limits;
    ConnectionDeadlines deadlines;
    SteadyMonotonicClock clock;
    RefusalLogLimit refusalLog{clock};
    /// Card requests refused for a full queue or share have a log limit of their own, so that a
    /// flood of them does not silence the allow-list's refusals, nor the other way round.
    RefusalLogLimit cardRefusalLog{clock};

    /// Complete requests waiting for the card, in the order of their turns; made anew by each
    /// start(), with the policy's limits, while it is empty.
    CardQueueOrder<std::shared_ptr<HttpConnection>> cardWaiting;
    /// True while a request's card operation runs on its request thread.
    bool cardRunning = false;
    /// How many wait in `cardWaiting`, for any thread to read.
    std::atomic<std::size_t> cardWaitingCount{0};

    /// Where bytes that nobody reads go: what a refused or waiting client still sends. Only the
    /// io thread reads into it, one read at a time.
    std::array<char, 4096> discarded{};
};

/// io thread: starts the card operation of the request whose turn has come, unless one runs.
void startNextCardOperation(ListenerContext& context);

/// io thread: a card request from `remoteIp` was refused for `reason`: logged as often as the
/// log allows.
void logCardQueueRefusal(ListenerContext& context, const std::string& remoteIp, CardQueueRefusal reason);

}  // namespace roomcard
