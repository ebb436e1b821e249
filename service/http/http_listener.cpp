#include "service/http/http_listener.h"

#include <algorithm>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <asio/post.hpp>

#include "service/http/address_reuse.h"
#include "service/http/http_connection.h"
#include "service/http/listener_context.h"
#include "service/http/open_file_limit.h"
#include "service/http/peer_address_text.h"
#include "service/http/socket_error_text.h"
#include "service/http/thread_failure.h"

namespace roomcard {

namespace {

constexpr int listenBacklog = 15;
constexpr std::chrono::milliseconds acceptRetryDelay{100};
/// How long the end of a stop lets the last answers take to be written; a client that takes
/// none of its answer is cut then.
constexpr std::chrono::seconds lastAnswersLimit{2};

/// io thread: logs the refusal of a client outside the allow-list, as often as the log allows.
void logRefusal(ListenerContext& context, const std::string& remoteIp) {
    if (!context.admission.log) {
        return;
    }
    switch (context.refusalLog.decide(remoteIp)) {
        case RefusalLogLimit::Decision::Log:
            context.admission.log("Refused " + remoteIp + ": not an allowed client");
            break;
        case RefusalLogLimit::Decision::LogCapReached:
            context.admission.log(
                "Refused more clients that are not allowed; their lines are left out for a minute");
            break;
        case RefusalLogLimit::Decision::Skip:
            break;
    }
}

/// The tail of a card queue refusal's log line, by its reason.
const char* cardQueueRefusalText(CardQueueRefusal reason) {
    switch (reason) {
        case CardQueueRefusal::ShareFull:
            return ": its share of the card queue is full";
        case CardQueueRefusal::QueueFull:
            break;
    }
    return ": the card queue is full";
}

/// io thread: makes room for one more connection at the total limit by closing the oldest one
/// whose head is still incomplete; false when every open connection is further along.
bool makeRoom(ListenerContext& context) {
    for (HttpConnection* connection : context.acceptOrder) {
        if (connection->headIncomplete()) {
            connection->close();
            return true;
        }
    }
    return false;
}

/// io thread: a new connection is served, refused with the fixed answer, or closed at once.
void admitConnection(ListenerContext& context, asio::ip::tcp::socket socket, std::string remoteIp) {
    const auto open = context.openPerAddress.find(remoteIp);
    if (open != context.openPerAddress.end() && open->second >= context.limits.perAddress) {
        // One client holding this many connections is not a front desk; closing at once costs
        // nothing and leaves it nothing to hold.
        return;
    }
    if (context.openConnections.size() >= context.limits.total && !makeRoom(context)) {
        return;
    }
    const bool refused = context.admission.allows && !context.admission.allows(remoteIp);
    auto connection = std::make_shared<HttpConnection>(std::move(socket), remoteIp, context);
    if (refused) {
        logRefusal(context, remoteIp);
        connection->refuse(context.admission.refusal);
    } else {
        connection->start();
    }
}

/// io thread: accepts the next connection, and so on until the acceptor is closed.
void acceptNext(ListenerContext& context) {
    // The peer's address comes from the accept itself: a client that resets right after sending
    // its request has no address left to ask the socket for later.
    context.acceptor.async_accept(
        context.acceptedPeer, [&context](const std::error_code& error, asio::ip::tcp::socket socket) {
            if (!context.acceptor.is_open()) {
                return;
            }
            if (error) {
                // Out of descriptors or buffers: try again a little later rather than spin.
                context.acceptRetry.expires_after(acceptRetryDelay);
                context.acceptRetry.async_wait([&context](const std::error_code& cancelled) {
                    if (!cancelled) {
                        acceptNext(context);
                    }
                });
                return;
            }
            admitConnection(context, std::move(socket), peerAddressText(context.acceptedPeer.address()));
            acceptNext(context);
        });
}

/// io thread, first step of a stop: no more accepts, and connections whose request is still
/// being read are cut. Those whose request is complete stay open for the answer of their
/// request thread.
void stopAccepting(ListenerContext& context) {
    std::error_code ignored;
    context.acceptor.close(ignored);
    context.acceptRetry.cancel();
    // Requests that wait for the card will not get it: they are told so, rather than cut.
    const std::vector<std::shared_ptr<HttpConnection>> waiting = context.cardWaiting.takeAll();
    context.cardWaitingCount = 0;
    for (const std::shared_ptr<HttpConnection>& connection : waiting) {
        HttpResponse ending;
        if (context.cardQueue.endingResponse) {
            ending = context.cardQueue.endingResponse(connection->request());
        }
        connection->answerInsteadOfCard(std::move(ending));
    }
    std::vector<std::shared_ptr<HttpConnection>> cut;
    for (const std::shared_ptr<HttpConnection>& connection : context.openConnections) {
        if (!connection->answering()) {
            cut.push_back(connection);
        }
    }
    for (const std::shared_ptr<HttpConnection>& connection : cut) {
        connection->close();
    }
}

/// io thread, last step of a stop, once every request thread has ended and posted its answer:
/// run() returns when the answers are written, or when the limit cuts what is left.
void finishLastAnswers(ListenerContext& context) {
    context.keepRunning.reset();
    if (context.openConnections.empty()) {
        return;
    }
    context.ending = true;
    context.lastAnswers.expires_after(lastAnswersLimit);
    context.lastAnswers.async_wait([&context](const std::error_code& cancelled) {
        if (cancelled) {
            return;
        }
        auto connections = std::move(context.openConnections);
        context.openConnections.clear();
        for (const std::shared_ptr<HttpConnection>& connection : connections) {
            connection->close();
        }
    });
}

/// The io thread's body: runs every accept, read and write until the listener stops.
void runIoThread(ListenerContext& context) {
    for (;;) {
        try {
            context.io.run();
            return;
        } catch (const std::exception& e) {
            reportThreadFailure("io thread", e.what());
        } catch (...) {
            reportThreadFailure("io thread", "unknown exception");
        }
    }
}

}  // namespace

void startNextCardOperation(ListenerContext& context) {
    if (context.cardRunning) {
        return;
    }
    std::optional<std::shared_ptr<HttpConnection>> next = context.cardWaiting.takeNext();
    if (!next) {
        return;
    }
    context.cardWaitingCount = context.cardWaiting.waiting();
    context.cardRunning = true;
    (*next)->startCardOperation();
}

void logCardQueueRefusal(ListenerContext& context, const std::string& remoteIp, CardQueueRefusal reason) {
    if (!context.cardQueue.log) {
        return;
    }
    switch (context.cardRefusalLog.decide(remoteIp)) {
        case RefusalLogLimit::Decision::Log:
            context.cardQueue.log("Refused " + remoteIp + cardQueueRefusalText(reason));
            break;
        case RefusalLogLimit::Decision::LogCapReached:
            context.cardQueue.log(
                "Refused more card requests for a full card queue; their lines are left out for a minute");
            break;
        case RefusalLogLimit::Decision::Skip:
            break;
    }
}

HttpListener::HttpListener(RequestHandler handler, WindowThread& window, QuickRequestTest isQuick)
    : handler_(std::move(handler)), isQuick_(std::move(isQuick)), window_(window) {}

HttpListener::~HttpListener() {
    if (ioThread_.joinable()) {
        endIoThread();
    }
    if (!context_) {
        return;
    }
    context_->requestThreads.endIdleThreads();
    context_->requestThreads.forgetWindow();
}

void HttpListener::start(const std::string& address, std::uint16_t port) {
    if (ioThread_.joinable()) {
        return;
    }
    raiseOpenFileLimit();
    if (!context_) {
        // The io context and its acceptor take descriptors of their own (an epoll set, an event
        // descriptor), so making them is part of the start and fails as a start does.
        try {
            context_ = std::make_shared<ListenerContext>(handler_, isQuick_, window_);
        } catch (const std::system_error& e) {
            throw ListenerStartError(e.code());
        }
    }
    asio::ip::tcp::acceptor& acceptor = context_->acceptor;
    std::error_code error;
    const asio::ip::address bindAddress = asio::ip::make_address(address, error);
    if (!error) {
        const asio::ip::tcp::endpoint endpoint(bindAddress, port);
        acceptor.open(endpoint.protocol(), error);
        if (!error) {
            allowRebindAfterRestart(acceptor, error);
        }
        if (!error) {
            acceptor.bind(endpoint, error);
        }
        if (!error) {
            acceptor.listen(listenBacklog, error);
        }
    }
    if (error) {
        std::error_code ignored;
        acceptor.close(ignored);
        throw ListenerStartError(error);
    }
    port_ = acceptor.local_endpoint().port();
    context_->admission = admission_;
    context_->headCheck = headCheck_;
    context_->answeredDocument = answeredDocument_;
    context_->cardQueue = cardQueue_;
    // A stop has emptied the order, so nobody waits in the one replaced here.
    context_->cardWaiting = CardQueueOrder<std::shared_ptr<HttpConnection>>(
        {cardQueue_.maxWaiting, cardQueue_.maxWaitingPerAddress});
    context_->deadlines = deadlines_;
    context_->limits = limits_;
    context_->admitted = admitted_;
    if (context_->limits.total == 0) {
        // Descriptors beyond the connections' are the encoder port's, the log files' and the io
        // context's own; an eighth of the limit (16 at least, 256 at most) is left for them.
        const std::size_t limit = openFileLimit();
        const std::size_t reserve = std::clamp<std::size_t>(limit / 8, 16, 256);
        context_->limits.total = limit > reserve + 8 ? limit - reserve : 8;
    }
    // After a stop the io context is stopped; it runs again for this start.
    context_->io.restart();
    context_->ending = false;
    context_->keepRunning.emplace(context_->io.get_executor());
    acceptNext(*context_);
    ioThread_ = std::thread([context = context_] { runIoThread(*context); });
}

void HttpListener::setClientAdmission(ClientAdmission admission) {
    admission_ = std::move(admission);
}

void HttpListener::setHeadCheck(HeadCheck check) {
    headCheck_ = std::move(check);
}

void HttpListener::setAnsweredDocuments(AnsweredDocumentTest test) {
    answeredDocument_ = test;
}

void HttpListener::setCardQueue(CardQueuePolicy queue) {
    cardQueue_ = std::move(queue);
}

void HttpListener::setDeadlines(ConnectionDeadlines deadlines) {
    deadlines_ = deadlines;
}

void HttpListener::setConnectionLimits(ConnectionLimits limits) {
    limits_ = limits;
}

void HttpListener::setAdmittedObserver(AdmittedRequestObserver observer) {
    admitted_ = std::move(observer);
}

std::size_t HttpListener::cardOperationsWaiting() const {
    return context_ ? context_->cardWaitingCount.load() : 0;
}

void HttpListener::stop() {
    if (!ioThread_.joinable()) {
        return;
    }
    // Window thread: waits for the io thread's step, which never waits for anyone, so the
    // window thread may block here without serving.
    auto acceptingStopped = std::make_shared<std::promise<void>>();
    auto stopped = acceptingStopped->get_future();
    asio::post(context_->io, [context = context_.get(), acceptingStopped] {
        stopAccepting(*context);
        acceptingStopped->set_value();
    });
    stopped.wait();
    // Request threads reach what the window thread owns, so the stop waits for every one of
    // them, however long it takes; the window thread carries out their hand-overs meanwhile.
    context_->requestThreads.waitUntilAllEnded();
    // Every answer has been posted to the io thread by now, ahead of this step.
    asio::post(context_->io, [context = context_.get()] { finishLastAnswers(*context); });
    ioThread_.join();
    context_->requestThreads.endIdleThreads();
}

void HttpListener::endIoThread() {
    // Posted, since the acceptor and the sockets belong to the io thread. It ends its own run.
    asio::post(context_->io, [context = context_.get()] {
        std::error_code ignored;
        context->acceptor.close(ignored);
        context->acceptRetry.cancel();
        auto connections = std::move(context->openConnections);
        context->openConnections.clear();
        for (const std::shared_ptr<HttpConnection>& connection : connections) {
            connection->close();
        }
        context->io.stop();
    });
    ioThread_.join();
}

}  // namespace roomcard
