#include "service/http_connection.h"

#include <system_error>

#include <asio/post.hpp>
#include <asio/write.hpp>

#include "service/response_writer.h"
#include "service/thread_failure.h"

namespace roomcard {

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, ListenerContext& context)
    : socket_(std::move(socket)), context_(context) {}

void HttpConnection::start() {
    context_.openConnections.insert(shared_from_this());
    readMore();
}

void HttpConnection::close() {
    std::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    context_.openConnections.erase(shared_from_this());
    if (context_.ending && context_.openConnections.empty()) {
        // The last answer of a stopping listener is out: the io thread may end now.
        context_.lastAnswers.cancel();
    }
}

void HttpConnection::readMore() {
    socket_.async_read_some(asio::buffer(buffer_),
                            [self = shared_from_this()](const std::error_code& error, std::size_t length) {
                                self->onRead(error, length);
                            });
}

void HttpConnection::onRead(const std::error_code& error, std::size_t length) {
    if (!socket_.is_open()) {
        // Cut by a stop after these bytes had come: the request is not served.
        return;
    }
    if (error == asio::error::eof) {
        onEndOfStream();
        return;
    }
    if (error) {
        // A reset by the client, or the cut of a stop: the connection ends quietly.
        close();
        return;
    }
    switch (parser_.feed(std::string_view(buffer_.data(), length)).status) {
        case ParseStatus::NeedMore:
        case ParseStatus::ReadToEndOfStream:
            readMore();
            return;
        case ParseStatus::Complete:
            // Whatever follows the request on this connection is never read.
            startRequestThread(true);
            return;
        case ParseStatus::Dropped:
            close();
            return;
    }
}

void HttpConnection::onEndOfStream() {
    if (parser_.finishAtEndOfStream() != ParseStatus::Complete) {
        close();
        return;
    }
    // The client has stopped sending, so this connection is closed too; the request is still
    // handled, but its response has nowhere to go.
    startRequestThread(false);
}

void HttpConnection::startRequestThread(bool answer) {
    std::error_code ignored;
    parser_.request().remoteIp = socket_.remote_endpoint(ignored).address().to_string();
    answering_ = true;
    if (!answer) {
        close();
    }
    try {
        context_.requestThreads.run([context = context_.shared_from_this(), self = shared_from_this(),
                                     request = std::move(parser_.request()), answer]() mutable {
            // Request thread. The connection goes before the context that its socket belongs to,
            // whatever happens.
            struct ReleaseConnectionFirst {
                std::shared_ptr<HttpConnection>& connection;
                ~ReleaseConnectionFirst() { connection.reset(); }
            } releaseFirst{self};
            self->serve(request, answer);
        });
    } catch (const std::exception& e) {
        // No thread to be had: the request cannot be served.
        reportThreadFailure("io thread", e.what());
        close();
    }
}

void HttpConnection::serve(const HttpRequest& request, bool answer) {
    HttpResponse response;
    try {
        context_.handler(request, response);
    } catch (const std::exception& e) {
        response.statusCode = 500;
        response.statusText = "Internal Server Error";
        response.bodyText = e.what();
    } catch (...) {
        response.statusCode = 500;
        response.statusText = "Internal Server Error";
        response.bodyText.clear();
    }
    if (!answer) {
        return;
    }
    auto bytes = std::make_shared<const std::string>(renderResponse(response));
    // Request thread: the socket belongs to the io thread, so the write is handed over to it.
    // A stop lets the io thread run until the request threads have ended and their answers
    // are written.
    asio::post(context_.io, [self = shared_from_this(), bytes] { self->writeAndClose(bytes); });
}

void HttpConnection::writeAndClose(std::shared_ptr<const std::string> bytes) {
    asio::async_write(
        socket_, asio::buffer(*bytes),
        [self = shared_from_this(), bytes](const std::error_code&, std::size_t) { self->close(); });
}

}  // namespace roomcard
