#include "service/http_listener.h"

#include <stdexcept>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

#include "service/address_reuse.h"
#include "service/http_connection.h"
#include "service/listener_context.h"
#include "service/open_file_limit.h"
#include "service/socket_error_text.h"
#include "service/thread_failure.h"

namespace roomcard {

namespace {

constexpr int listenBacklog = 15;
constexpr std::chrono::milliseconds acceptRetryDelay{100};

/// io thread: accepts the next connection, and so on until the acceptor is closed.
void acceptNext(ListenerContext& context) {
    context.acceptor.async_accept([&context](const std::error_code& error, asio::ip::tcp::socket socket) {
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
        std::make_shared<HttpConnection>(std::move(socket), context)->start();
        acceptNext(context);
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

HttpListener::HttpListener(RequestHandler handler, WindowThread& window)
    : window_(window), context_(std::make_shared<ListenerContext>(std::move(handler), window)) {}

HttpListener::~HttpListener() {
    if (ioThread_.joinable()) {
        endIoThread();
    }
    context_->requestThreads.endIdleThreads();
    context_->requestThreads.forgetWindow();
}

void HttpListener::start(const std::string& address, std::uint16_t port) {
    if (ioThread_.joinable()) {
        return;
    }
    raiseOpenFileLimit();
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
        throw std::runtime_error(bindErrorText(error));
    }
    port_ = acceptor.local_endpoint().port();
    // After a stop the io context is stopped; it runs again for this start.
    context_->io.restart();
    acceptNext(*context_);
    ioThread_ = std::thread([context = context_] {
        // Keeps run() going while no operation is pending, between the last accept and a stop.
        auto work = asio::make_work_guard(context->io);
        runIoThread(*context);
    });
}

void HttpListener::stop() {
    if (!ioThread_.joinable()) {
        return;
    }
    endIoThread();
    context_->requestThreads.endIdleThreads();
    // Window thread: request threads may be handing steps over to it; waitFor carries them out.
    context_->requestThreads.waitUntilAllEnded();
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
