#include "service/http_connection.h"

#include <system_error>

#include <asio/post.hpp>
#include <asio/write.hpp>

#include "service/response_writer.h"
#include "service/thread_failure.h"

namespace roomcard {

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, std::string remoteIp, ListenerContext& context)
    : socket_(std::move(socket)), remoteIp_(std::move(remoteIp)), context_(context) {}

void HttpConnection::start() {
    context_.openConnections.insert(shared_from_this());
    readMore();
}

void HttpConnection::close() {
    // close() alone ends the connection as a shutdown would (with a FIN, or a reset when the
    // client sent more than was read); one system call less per request.
    std::error_code ignored;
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
            serveRequest(true);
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
    serveRequest(false);
}

void HttpConnection::serveRequest(bool answer) {
    parser_.request().remoteIp = std::move(remoteIp_);
    answering_ = true;
    if (!answer) {
        close();
    }
    if (context_.isQuick && context_.isQuick(parser_.request())) {
        // io thread: the handler only computes its answer, which is cheaper here than the two
        // thread switches a request thread costs.
        HttpResponse response = respond(parser_.request());
        parser_.reset();
        if (answer) {
            writeAndClose(std::make_shared<const std::string>(renderResponse(response)));
        }
        return;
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
    HttpResponse response = respond(request);
    if (!answer) {
        return;
    }
    auto bytes = std::make_shared<const std::string>(renderResponse(response));
    // Request thread: the socket belongs to the io thread, so the write is handed over to it.
    // A stop lets the io thread run until the request threads have ended and their answers
    // are written.
    asio::post(context_.io, [self = shared_from_this(), bytes] { self->writeAndClose(bytes); });
}

HttpResponse HttpConnection::respond(const HttpRequest& request) {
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
    return response;
}

void HttpConnection::writeAndClose(std::shared_ptr<const std::string> bytes) {
    asio::async_write(
        socket_, asio::buffer(*bytes),
        [self = shared_from_this(), bytes](const std::error_code&, std::size_t) { self->close(); });
}

}  // namespace roomcard
