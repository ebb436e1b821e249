#pragma once

#include <array>
#include <memory>
#include <string>

#include <asio/ip/tcp.hpp>

#include "service/listener_context.h"
#include "service/request_parser.h"

namespace roomcard {

/// One accepted connection, which carries exactly one request.
///
/// The io thread reads the request without blocking and without a thread of its own, so a silent
/// client costs only its socket and this object. Once the request is complete, a request thread
/// of its own runs the handler and posts the response back to the io thread, which writes it and
/// closes the connection. Everything but the request thread's part runs on the io thread.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    /// `remoteIp` is the peer's address as the accept gave it, in dotted decimal form.
    HttpConnection(asio::ip::tcp::socket socket, std::string remoteIp, ListenerContext& context);

    /// io thread: registers the connection and starts reading its request.
    void start();

    /// io thread: closes the socket and forgets the connection.
    /// Pending reads and writes end with an error. Safe to call more than once.
    void close();

    /// io thread: true once the request is complete and a request thread answers it.
    bool answering() const { return answering_; }

private:
    void readMore();
    void onRead(const std::error_code& error, std::size_t length);
    void onEndOfStream();
    /// io thread: serves the complete request, on a request thread of its own unless it is a
    /// quick one. Without `answer` the connection is already closed and the response is not sent.
    void serveRequest(bool answer);
    /// Request thread: runs the handler and posts the response to the io thread.
    void serve(const HttpRequest& request, bool answer);
    /// Either thread: the handler's response, or status 500 with the message of its error.
    HttpResponse respond(const HttpRequest& request);
    /// io thread: writes the response and closes the connection.
    void writeAndClose(std::shared_ptr<const std::string> bytes);

    asio::ip::tcp::socket socket_;
    std::string remoteIp_;
    ListenerContext& context_;
    RequestParser parser_;
    // Small, since every idle client holds one; a larger request takes several reads.
    std::array<char, 1024> buffer_;
    bool answering_ = false;
};

}  // namespace roomcard
