#include "service/http/http_connection.h"

#include <algorithm>
#include <system_error>

#include <asio/post.hpp>
#include <asio/write.hpp>

#include "service/http/memory_return.h"
#include "service/http/refusal_responses.h"
#include "service/http/response_writer.h"
#include "service/http/thread_failure.h"

namespace roomcard {

namespace {

/// What a client may still send after an answer it did not wait for, or while its request waits,
/// before the service stops reading it.
constexpr std::size_t maxDiscardedBytes = 64 * 1024;
/// After a flood of at least this many connections has ebbed, freed memory goes back.
constexpr std::size_t floodConnections = 64;

}  // namespace

HttpConnection::HttpConnection(asio::ip::tcp::socket socket, std::string remoteIp, ListenerContext& context)
    : socket_(std::move(socket)),
      remoteIp_(std::move(remoteIp)),
      context_(context),
      parser_(RequestLimits{}, true, context.answeredDocument),
      timer_(context.io) {
    // Never blocking, so that the io thread may read and write at once and go the asynchronous
    // way only when the socket has nothing for it or takes no more.
    std::error_code ignored;
    socket_.non_blocking(true, ignored);
}

void HttpConnection::start() {
    context_.openConnections.insert(shared_from_this());
    orderPosition = context_.acceptOrder.insert(context_.acceptOrder.end(), this);
    ++context_.openPerAddress[remoteIp_];
    context_.openPeak = std::max(context_.openPeak, context_.openConnections.size());
    times_.accepted = std::chrono::steady_clock::now();
    // A client's request has nearly always come with its connection: read at once, it is served
    // without a turn of the io loop in between. The deadline of whatever phase the connection is
    // left in is armed after that, once: a request answered here costs no timer at all.
    deadlinesHeld_ = true;
    enterPhase(ConnectionPhase::AwaitingFirstByte);
    std::error_code error;
    const std::size_t length = socket_.read_some(asio::buffer(buffer_), error);
    if (error == asio::error::would_block) {
        readMore();
    } else {
        onRead(error, length);
    }
    deadlinesHeld_ = false;
    if (socket_.is_open()) {
        updateDeadline();
    }
}

void HttpConnection::refuse(const std::string& refusal) {
    context_.openConnections.insert(shared_from_this());
    orderPosition = context_.acceptOrder.insert(context_.acceptOrder.end(), this);
    ++context_.openPerAddress[remoteIp_];
    answering_ = true;
    writeAndClose(std::make_shared<const std::string>(refusal), true);
}

void HttpConnection::close() {
    if (!socket_.is_open()) {
        return;
    }
    // close() alone ends the connection as a shutdown would (with a FIN, or a reset when the
    // client sent more than was read); one system call less per request.
    std::error_code ignored;
    socket_.close(ignored);
    timer_.cancel();
    *gone_ = true;
    auto self = shared_from_this();
    context_.acceptOrder.erase(orderPosition);
    const auto count = context_.openPerAddress.find(remoteIp_);
    if (count != context_.openPerAddress.end() && --count->second == 0) {
        context_.openPerAddress.erase(count);
    }
    context_.openConnections.erase(self);
    if (context_.openPeak >= floodConnections && context_.openConnections.size() <= context_.openPeak / 8) {
        // A flood has ebbed: the memory its requests took goes back rather than staying with a
        // program that runs for months.
        context_.openPeak = context_.openConnections.size();
        returnFreeMemory();
    }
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
    if (phase_ == ConnectionPhase::AwaitingFirstByte) {
        enterPhase(ConnectionPhase::ReadingHead);
    } else if (phase_ == ConnectionPhase::ReadingBody) {
        // The timer looks the stall deadline up again when it fires; no re-arming per read.
        times_.lastBodyBytes = std::chrono::steady_clock::now();
    }
    consume(0, length);
}

void HttpConnection::consume(std::size_t offset, std::size_t length) {
    const FeedResult result = parser_.feed(std::string_view(buffer_.data() + offset, length));
    switch (result.status) {
        case ParseStatus::NeedMore:
        case ParseStatus::ReadToEndOfStream:
            readMore();
            return;
        case ParseStatus::HeadComplete:
            pendingOffset_ = offset + result.consumed;
            pendingLength_ = length - result.consumed;
            onHeadComplete();
            return;
        case ParseStatus::Complete:
            // Whatever follows the request on this connection is never served.
            onRequestComplete(true);
            return;
        case ParseStatus::Dropped:
            close();
            return;
        case ParseStatus::Rejected:
            answerEarly(rejectionResponse(parser_.rejection()));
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
    onRequestComplete(false);
}

void HttpConnection::onHeadComplete() {
    enterPhase(ConnectionPhase::Serving);
    HttpRequest& request = parser_.request();
    request.remoteIp = remoteIp_;
    const HeadCheck& check = context_.headCheck;
    if (!check.admit) {
        afterHeadCheck({true}, {});
        return;
    }
    auto gone = gone_;
    const std::function<bool()> clientGone = [gone] { return gone->load(); };
    if (!check.isSlow || !check.isSlow(request)) {
        HttpResponse refusal;
        HeadVerdict verdict = check.admit(request, refusal, clientGone);
        afterHeadCheck(std::move(verdict), std::move(refusal));
        return;
    }
    try {
        // The request thread reads the head while the io thread leaves the parser alone: the
        // connection reads nothing of the body until the verdict has come back.
        context_.requestThreads.run(
            [context = context_.shared_from_this(), self = shared_from_this(), clientGone] {
                HttpResponse refusal;
                HeadVerdict verdict = context->headCheck.admit(self->parser_.request(), refusal, clientGone);
                asio::post(context->io,
                           [self, verdict = std::move(verdict), refusal = std::move(refusal)]() mutable {
                               self->afterHeadCheck(std::move(verdict), std::move(refusal));
                           });
            });
    } catch (const std::exception& e) {
        reportThreadFailure("io thread", e.what());
        close();
        return;
    }
    watchWhileChecking();
}

void HttpConnection::watchWhileChecking() {
    socket_.async_wait(
        asio::ip::tcp::socket::wait_read, [self = shared_from_this()](const std::error_code& error) {
            if (error || !self->socket_.is_open() || self->phase_ != ConnectionPhase::Serving ||
                self->parser_.status() != ParseStatus::HeadComplete) {
                return;
            }
            // Peeked, not read: body bytes stay for the body, if the check admits the request.
            std::error_code peekError;
            char byte = 0;
            const std::size_t got =
                self->socket_.receive(asio::buffer(&byte, 1), asio::socket_base::message_peek, peekError);
            if (peekError == asio::error::would_block) {
                // Woken with nothing to read after all: the watch goes on.
                self->watchWhileChecking();
                return;
            }
            if (peekError || got == 0) {
                *self->gone_ = true;
            }
        });
}

void HttpConnection::afterHeadCheck(HeadVerdict verdict, HttpResponse refusal) {
    if (!socket_.is_open()) {
        return;
    }
    if (!verdict.admitted) {
        // The body of a refused request is never read.
        answerEarly(std::move(refusal));
        return;
    }
    // io thread, the request's owner again: a slow check's verdict came over by the post above.
    // Only the check's word names a user, never the request's own header.
    parser_.request().verifiedUser = std::move(verdict.verifiedUser);
    const ParseStatus status = parser_.continueAfterHead();
    if (status == ParseStatus::Complete) {
        onRequestComplete(true);
        return;
    }
    if (status == ParseStatus::Rejected) {
        // Refused before a byte of the body is read (a length over the limit, say).
        answerEarly(rejectionResponse(parser_.rejection()));
        return;
    }
    if (status != ParseStatus::NeedMore && status != ParseStatus::ReadToEndOfStream) {
        close();
        return;
    }
    times_.bodyStarted = times_.lastBodyBytes = std::chrono::steady_clock::now();
    enterPhase(ConnectionPhase::ReadingBody);
    if (pendingLength_ > 0) {
        const std::size_t offset = std::exchange(pendingOffset_, 0);
        consume(offset, std::exchange(pendingLength_, 0));
    } else {
        readMore();
    }
}

void HttpConnection::onRequestComplete(bool answer) {
    enterPhase(ConnectionPhase::Serving);
    answer_ = answer;
    const HttpRequest& request = parser_.request();
    if (context_.admitted) {
        context_.admitted(request);
    }
    const CardQueuePolicy& queue = context_.cardQueue;
    if (!queue.needsCardTurn || !queue.needsCardTurn(request)) {
        serveRequest(answer, false);
        return;
    }
    if (const auto refusal = context_.cardWaiting.add(remoteIp_, shared_from_this())) {
        // Refused at once, touching nothing: waiting longer would not bring the card sooner.
        if (queue.refused) {
            queue.refused(request, *refusal);
        }
        logCardQueueRefusal(context_, remoteIp_, *refusal);
        answerInsteadOfCard(queue.fullResponse ? queue.fullResponse(request) : HttpResponse{});
        return;
    }
    waitingForCard_ = true;
    context_.cardWaitingCount = context_.cardWaiting.waiting();
    if (answer) {
        watching_ = true;
        socket_.async_read_some(
            asio::buffer(context_.discarded),
            [self = shared_from_this()](const std::error_code& error, std::size_t length) {
                self->watchDeparture(error, length);
            });
    } else {
        // Its client has closed already, so the connection holds no descriptor while it waits.
        close();
    }
    startNextCardOperation(context_);
}

void HttpConnection::watchDeparture(const std::error_code& error, std::size_t length) {
    if (!socket_.is_open()) {
        return;
    }
    if (error) {
        // A reset, or the client's end after its complete request: nobody waits for the answer.
        *gone_ = true;
        watching_ = false;
        if (waitingForCard_) {
            onClientLeftWaiting();
        }
        return;
    }
    discardedBytes_ += length;
    if (discardedBytes_ > maxDiscardedBytes) {
        // Whatever it is sending, it is not a request; watching it would cost without end.
        watching_ = false;
        return;
    }
    socket_.async_read_some(
        asio::buffer(context_.discarded),
        [self = shared_from_this()](const std::error_code& e, std::size_t n) { self->watchDeparture(e, n); });
}

void HttpConnection::onClientLeftWaiting() {
    waitingForCard_ = false;
    context_.cardWaiting.remove(remoteIp_, shared_from_this());
    context_.cardWaitingCount = context_.cardWaiting.waiting();
    if (context_.cardQueue.clientLeft) {
        context_.cardQueue.clientLeft(parser_.request());
    }
    close();
}

void HttpConnection::startCardOperation() {
    waitingForCard_ = false;
    serveRequest(answer_, true);
}

void HttpConnection::answerInsteadOfCard(HttpResponse response) {
    waitingForCard_ = false;
    if (!answer_ || !socket_.is_open()) {
        close();
        return;
    }
    answering_ = true;
    writeAndClose(std::make_shared<const std::string>(renderResponse(response)));
}

void HttpConnection::serveRequest(bool answer, bool holdsCard) {
    answering_ = true;
    if (!answer) {
        close();
    }
    if (!holdsCard && context_.isQuick && context_.isQuick(parser_.request())) {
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
                                     request = std::move(parser_.request()), answer, holdsCard]() mutable {
            // Request thread. The connection goes before the context that its socket belongs to,
            // whatever happens.
            struct ReleaseConnectionFirst {
                std::shared_ptr<HttpConnection>& connection;
                ~ReleaseConnectionFirst() { connection.reset(); }
            } releaseFirst{self};
            struct FreeTheCard {
                ListenerContext& context;
                bool holdsCard;
                ~FreeTheCard() {
                    if (holdsCard) {
                        // After the answer's own post, so the answer is on its way first.
                        asio::post(context.io, [&context = context] {
                            context.cardRunning = false;
                            startNextCardOperation(context);
                        });
                    }
                }
            } freeTheCard{*context, holdsCard};
            self->serve(request, answer);
        });
    } catch (const std::exception& e) {
        // No thread to be had: the request cannot be served.
        reportThreadFailure("io thread", e.what());
        if (holdsCard) {
            context_.cardRunning = false;
            asio::post(context_.io,
                       [context = context_.shared_from_this()] { startNextCardOperation(*context); });
        }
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

void HttpConnection::answerEarly(HttpResponse response) {
    answering_ = true;
    // The request's parts are not needed for the answer; an idle refused client keeps little.
    parser_.reset();
    writeAndClose(std::make_shared<const std::string>(renderResponse(response)), true);
}

void HttpConnection::writeAndClose(std::shared_ptr<const std::string> bytes, bool lingerAfter) {
    if (!socket_.is_open()) {
        return;
    }
    times_.answerStarted = std::chrono::steady_clock::now();
    // The answer nearly always fits in the socket's buffer: written here at once, the close
    // follows the last byte without a turn of the io loop in between, so the client sees the
    // answer and its end together. What the socket does not take goes the asynchronous way.
    std::error_code error;
    const std::size_t written = socket_.write_some(asio::buffer(*bytes), error);
    if (!error && written == bytes->size()) {
        afterAnswer(lingerAfter);
        return;
    }
    if (error && error != asio::error::would_block) {
        close();
        return;
    }
    enterPhase(ConnectionPhase::Answering);
    asio::async_write(
        socket_, asio::buffer(*bytes) + written,
        [self = shared_from_this(), bytes, lingerAfter](const std::error_code& error, std::size_t) {
            if (error) {
                self->close();
            } else {
                self->afterAnswer(lingerAfter);
            }
        });
}

void HttpConnection::afterAnswer(bool lingerAfter) {
    if (lingerAfter) {
        linger();
    } else {
        close();
    }
}

void HttpConnection::linger() {
    if (!socket_.is_open()) {
        return;
    }
    // The client may still be sending what it meant as its request. Closing with those bytes
    // unread would send a reset, which can destroy the answer before the client reads it; so the
    // sending side is shut and what arrives is read and dropped, for a short while only.
    std::error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_send, ignored);
    lingering_ = true;
    times_.answerStarted = std::chrono::steady_clock::now();
    timer_.cancel();
    timerArmed_ = false;
    ++timerGeneration_;
    timer_.expires_after(context_.deadlines.linger);
    timer_.async_wait([self = shared_from_this()](const std::error_code& error) {
        if (!error) {
            self->close();
        }
    });
    discardUntilClosed();
}

void HttpConnection::discardUntilClosed() {
    socket_.async_read_some(asio::buffer(context_.discarded),
                            [self = shared_from_this()](const std::error_code& error, std::size_t length) {
                                if (!self->socket_.is_open()) {
                                    return;
                                }
                                self->discardedBytes_ += length;
                                if (error || self->discardedBytes_ > maxDiscardedBytes) {
                                    self->close();
                                    return;
                                }
                                self->discardUntilClosed();
                            });
}

void HttpConnection::enterPhase(ConnectionPhase phase) {
    phase_ = phase;
    if (!deadlinesHeld_) {
        updateDeadline();
    }
}

void HttpConnection::updateDeadline() {
    if (lingering_) {
        return;
    }
    const DueDeadline due = dueDeadline(phase_, times_, context_.deadlines);
    if (due.outcome == DeadlineOutcome::None) {
        // A timer still armed finds no deadline when it fires and stops.
        return;
    }
    if (timerArmed_ && timer_.expiry() <= due.at) {
        return;
    }
    const unsigned generation = ++timerGeneration_;
    timerArmed_ = true;
    timer_.expires_at(due.at);
    timer_.async_wait([self = shared_from_this(), generation](const std::error_code& error) {
        self->onDeadline(generation, error);
    });
}

void HttpConnection::onDeadline(unsigned generation, const std::error_code& error) {
    if (generation != timerGeneration_ || error || !socket_.is_open() || lingering_) {
        return;
    }
    timerArmed_ = false;
    const DueDeadline due = dueDeadline(phase_, times_, context_.deadlines);
    if (due.outcome == DeadlineOutcome::None) {
        return;
    }
    if (std::chrono::steady_clock::now() < due.at) {
        updateDeadline();
        return;
    }
    if (due.outcome == DeadlineOutcome::RequestTimeout) {
        answerEarly(requestTimeoutResponse());
    } else {
        close();
    }
}

}  // namespace roomcard
