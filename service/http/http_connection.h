#pragma once

#include <array>
#include <atomic>
#include <list>
#include <memory>
#include <string>

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>

#include "service/http/connection_deadlines.h"
#include "service/http/listener_context.h"
#include "service/http/request_parser.h"

namespace roomcard {

/// One accepted connection, which carries exactly one request.
///
/// The io thread reads the request without blocking and without a thread of its own, so a silent
/// client costs only its socket and this object. The head is checked before the body is read; a
/// request that needs the card waits in the card queue, still without a thread. Then a request
/// thread of its own runs the handler and posts the response back to the io thread, which writes
/// it and closes the connection. Everything but the request thread's part (and a slow head check)
/// runs on the io thread.
class HttpConnection : public std::enable_shared_from_this<HttpConnection> {
public:
    /// `remoteIp` is the peer's address as the accept gave it, in dotted decimal form.
    HttpConnection(asio::ip::tcp::socket socket, std::string remoteIp, ListenerContext& context);

    /// io thread: registers the connection and starts reading its request.
    void start();

    /// io thread: registers the connection, sends it `refusal` without reading anything of its
    /// request, and closes it.
    void refuse(const std::string& refusal);

    /// io thread: closes the socket and forgets the connection.
    /// Pending reads and writes end with an error. Safe to call more than once.
    void close();

    /// io thread: true once the request is complete and a request thread answers it, or once
    /// its answer is being written.
    bool answering() const { return answering_; }

    /// io thread: true while the head of the request has not been read completely.
    bool headIncomplete() const {
        return phase_ == ConnectionPhase::AwaitingFirstByte || phase_ == ConnectionPhase::ReadingHead;
    }

    /// io thread: the request is waiting in the card queue; it leaves the queue by one of the two
    /// calls below (or by its client leaving).
    bool waitingForCard() const { return waitingForCard_; }

    /// io thread: the card is free for this waiting request; a request thread runs its handler.
    void startCardOperation();

    /// io thread: a waiting request will not be run; `response` goes to the client instead.
    void answerInsteadOfCard(HttpResponse response);

    const std::string& remoteIp() const { return remoteIp_; }
    /// io thread: the request as far as it has been read; whole while it waits for the card.
    const HttpRequest& request() const { return parser_.request(); }

private:
    void readMore();
    void onRead(const std::error_code& error, std::size_t length);
    /// Feeds bytes of `buffer_` to the parser and acts on where it stands.
    void consume(std::size_t offset, std::size_t length);
    void onEndOfStream();
    void onHeadComplete();
    /// io thread: the head check's verdict.
    void afterHeadCheck(HeadVerdict verdict, HttpResponse refusal);
    /// While a slow head check runs: notes a client that resets or closes, reading nothing.
    void watchWhileChecking();
    void onRequestComplete(bool answer);
    /// While the request waits for the card or runs: reads what the client still sends, to
    /// learn when it has gone.
    void watchDeparture(const std::error_code& error, std::size_t length);
    void onClientLeftWaiting();
    /// io thread: serves the complete request, on a request thread of its own unless it is a
    /// quick one. Without `answer` the connection is already closed and the response is not sent.
    void serveRequest(bool answer, bool holdsCard);
    /// Request thread: runs the handler and posts the response to the io thread.
    void serve(const HttpRequest& request, bool answer);
    /// Either thread: the handler's response, or status 500 with the message of its error.
    HttpResponse respond(const HttpRequest& request);
    /// Either thread: tells the listener's answer observer of `response`.
    void noteAnswer(const HttpRequest* request, const HttpResponse& response) const;
    /// io thread: writes a refusal of a request not read to its end; the connection then lingers
    /// so that the client sees the answer rather than a reset.
    void answerEarly(HttpResponse response);
    /// io thread: writes the response and closes the connection, lingering first when `linger`.
    void writeAndClose(std::shared_ptr<const std::string> bytes, bool linger = false);
    /// io thread: the answer's last byte is with the socket; the connection lingers or closes.
    void afterAnswer(bool lingerAfter);
    void linger();
    void discardUntilClosed();

    void enterPhase(ConnectionPhase phase);
    /// Arms the timer for the deadline of the current phase.
    void updateDeadline();
    void onDeadline(unsigned generation, const std::error_code& error);

    asio::ip::tcp::socket socket_;
    std::string remoteIp_;
    ListenerContext& context_;
    RequestParser parser_;
    // Small, since every idle client holds one; a larger request takes several reads.
    std::array<char, 1024> buffer_;
    /// Bytes of `buffer_` read after the head, kept while the head is checked.
    std::size_t pendingOffset_ = 0;
    std::size_t pendingLength_ = 0;

    ConnectionPhase phase_ = ConnectionPhase::AwaitingFirstByte;
    ConnectionTimes times_;
    /// The connection's one timer; it may run past the deadline of its phase, which is looked up
    /// again when it fires.
    asio::steady_timer timer_;
    bool timerArmed_ = false;
    unsigned timerGeneration_ = 0;
    bool lingering_ = false;
    /// Set while start() serves what came with the connection: phases change without arming
    /// their deadlines until start() arms the one it leaves the connection in.
    bool deadlinesHeld_ = false;
    std::size_t discardedBytes_ = 0;

    bool answering_ = false;
    bool answer_ = true;
    bool waitingForCard_ = false;
    bool watching_ = false;
    /// Set on the io thread once the client has reset or closed; read by a head check's thread.
    std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);

public:
    /// The connection's place in the listener's accept order; set by start().
    std::list<HttpConnection*>::iterator orderPosition;
};

}  // namespace roomcard
