#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "base/window_thread.h"
#include "service/http/connection_deadlines.h"
#include "service/http/connection_guards.h"
#include "service/http/request_handler.h"
#include "service/http/request_parser.h"

namespace roomcard {

struct ListenerContext;

/// The HTTP server: accepts connections, reads one request from each, runs the handler on a
/// thread of the request's own, writes the response and closes the connection.
///
/// Threads: start() and stop() are called on the window thread. One io thread accepts, reads and
/// writes without blocking; each complete request gets a request thread of its own for its handler,
/// except one that `isQuick` names, whose handler runs on the io thread itself. Requests that need
/// the card wait without a thread, in turns between client addresses (CardQueueOrder), and one
/// at a time gets its request thread.
class HttpListener {
public:
    HttpListener(RequestHandler handler, WindowThread& window, QuickRequestTest isQuick = {});
    /// Cuts what is still open without waiting for request threads; call stop() first to wait.
    ~HttpListener();

    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    /// Binds, listens with a backlog of 15 and starts accepting. Throws std::runtime_error with
    /// "Could not bind socket. Address and port are already in use." when the address is taken,
    /// or "Socket Error # <number>" CR LF "<system text>" for any other socket error; the
    /// listener then stays inactive. Running out of descriptors for the io context itself gives
    /// the same "Socket Error # " text.
    void start(const std::string& address = "0.0.0.0", std::uint16_t port = 4444);

    /// The guards below are set before start() and hold from the next start on.

    /// Who may connect at all; a refused client gets the fixed answer before anything of its
    /// request is read.
    void setClientAdmission(ClientAdmission admission);
    /// The check of a request's head, before its body is read.
    void setHeadCheck(HeadCheck check);
    /// The documents whose every request is read as RFC 9112 frames it and answered
    /// (AnsweredDocumentTest); none by default.
    void setAnsweredDocuments(AnsweredDocumentTest test);
    /// Which requests wait for the card, one at a time in turns, and how many may wait.
    void setCardQueue(CardQueuePolicy queue);
    /// Deadlines of each step of a request; ConnectionDeadlines::fromEnvironment() by default.
    void setDeadlines(ConnectionDeadlines deadlines);
    void setConnectionLimits(ConnectionLimits limits);
    /// Told of every admitted request, in order, as soon as it is complete; the handler may run
    /// much later when the request waits for the card.
    void setAdmittedObserver(AdmittedRequestObserver observer);

    /// Any thread: how many requests wait for the card now (the running one not counted).
    std::size_t cardOperationsWaiting() const;

    /// The bound port; useful after start() with port 0.
    std::uint16_t port() const { return port_; }

    /// Window thread. Stops accepting and cuts the connections whose request is still being
    /// read; waits, through the window thread's waitUntil (so that it goes on serving), until
    /// every request thread has ended, however long that takes, since their handlers reach
    /// what the caller is about to destroy; then lets the io thread write their answers (for
    /// two seconds at most) and end. Does nothing when not listening.
    void stop();

private:
    /// Closes the acceptor and every connection on the io thread and ends that thread at once.
    void endIoThread();

    const RequestHandler handler_;
    ClientAdmission admission_;
    HeadCheck headCheck_;
    AnsweredDocumentTest answeredDocument_ = nullptr;
    CardQueuePolicy cardQueue_;
    ConnectionDeadlines deadlines_ = ConnectionDeadlines::fromEnvironment();
    ConnectionLimits limits_;
    AdmittedRequestObserver admitted_;
    const QuickRequestTest isQuick_;
    WindowThread& window_;
    /// Made by the first start(); null before.
    std::shared_ptr<ListenerContext> context_;
    std::thread ioThread_;
    std::uint16_t port_ = 0;
};

}  // namespace roomcard
