#pragma once

#include <memory>
#include <optional>
#include <unordered_set>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "encoder/window_thread.h"
#include "service/request_handler.h"
#include "service/request_threads.h"

namespace roomcard {

class HttpConnection;

/// What a listener and its connections share. Kept alive by the listener and by every request
/// thread, so that a request thread that outlives a stop still finds what it posts to.
///
/// The io thread alone touches the acceptor, the timers, the accepted peer, the open connections
/// and `ending` (start() touches the acceptor and `keepRunning` before that thread exists). The
/// handler is called on request threads (or on the io thread for quick requests); the request
/// threads are shared under their own lock.
struct ListenerContext : std::enable_shared_from_this<ListenerContext> {
    ListenerContext(RequestHandler requestHandler, QuickRequestTest quickRequestTest, WindowThread& window)
        : handler(std::move(requestHandler)), isQuick(std::move(quickRequestTest)), requestThreads(window) {}

    // Declared first, so that it goes last: every socket below belongs to it.
    asio::io_context io;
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
    /// Keeps the io thread's run() going while nothing is pending; dropped at the end of a stop,
    /// so that the io thread ends once the last answers are written.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keepRunning;
    /// Bounds how long the end of a stop waits for the last answers to be written.
    asio::steady_timer lastAnswers{io};
    /// Set at the end of a stop: the last connection to close ends the wait for answers.
    bool ending = false;
};

}  // namespace roomcard
