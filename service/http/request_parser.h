#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "service/http/http_request.h"

namespace roomcard {

/// Where the parser stands after a feed.
enum class ParseStatus {
    /// The request is not complete yet: feed more bytes.
    NeedMore,
    /// A whole request has been read; request() holds it. Bytes after it are never read.
    Complete,
    /// A "POST" without a valid Content-Length: every further byte is body until the client closes
    /// its sending side; call finishAtEndOfStream() then.
    ReadToEndOfStream,
    /// The request is refused (dropReason() says why): no handler runs and no response is due.
    Dropped,
    /// The head (request line and header lines) has been read and the parser waits, reading no
    /// body, until continueAfterHead(); only with `pauseAtHead`, so that the owner can check
    /// access before a refused client's body costs anything.
    HeadComplete,
    /// The request is refused with an answer (rejection() says which): no handler runs.
    Rejected,
};

/// Why a request was refused with an answer rather than dropped. The last five are only for a
/// request of an answered document (AnsweredDocumentTest); the others' requests are dropped there.
enum class Rejection {
    None,
    /// Two Content-Length headers with different values: 400, since where the body ends is
    /// unclear, and a proxy in front could read it the other way.
    ConflictingContentLength,
    /// A "POST" with a Transfer-Encoding header: 411, since only a length says where the body ends.
    LengthRequired,
    /// A header line that isMalformedHeaderLine() refuses: 400, since a proxy in front could take
    /// the head otherwise than this service does.
    MalformedHeader,
    /// A Content-Length that is not a whole number: 400 (RFC 9112 §6.3), since the framing is lost.
    InvalidContentLength,
    /// A Content-Length over the body limit: 413, before a byte of the body is read.
    BodyTooLarge,
    /// A header line over the line limit: 431, at the byte that crossed it.
    HeaderLineTooLong,
    /// The head over its byte limit, or more header lines than their limit: 431.
    HeadTooLarge,
    /// An Authorization header of another scheme than Basic, where no login is asked for: 400
    /// "Unsupported authorization scheme.".
    UnsupportedAuthorization,
};

/// True for a document (as HttpRequest::document derives it from the target) whose requests are
/// read as RFC 9112 frames them and all get an answer: any method is read and goes to the handler,
/// a request without Content-Length and Transfer-Encoding has no body, and a limit crossed in the
/// header lines or by the body's length is answered (431, 413) rather than dropped. The other
/// documents keep the listener's older reading: only "GET", "POST" and "HEAD" (and a preflight)
/// are served, and a "POST" without a length is read to the end of the stream. A plain function,
/// since every connection's parser holds it.
using AnsweredDocumentTest = bool (*)(std::string_view document);

/// Why a request was dropped.
enum class DropReason {
    None,
    /// The request line holds no blank (an empty line included): "Error in parsing command.".
    BadCommand,
    /// A request or header line holds more than 16384 bytes before its LF, a CR included:
    /// "Max line length exceeded.".
    LineTooLong,
    /// The method is not "GET", "POST" or "HEAD"; nothing after the request line is read. Also an
    /// "OPTIONS" without an Origin header, once its head has been read: only preflights are served.
    /// Never for an answered document, whose handler answers every method.
    UnsupportedMethod,
    /// An Authorization header names another scheme than Basic: "Unsupported authorization scheme.".
    UnsupportedAuthorization,
    /// The request line and header lines together exceed the head limit (64 KiB), so that a
    /// client cannot make the service buffer headers without end.
    HeadTooLarge,
    /// The body exceeds the body limit (1 MiB), announced by Content-Length or read to the end.
    BodyTooLarge,
    /// The client closed its sending side before the request was complete.
    EndedEarly,
    /// More header lines than the limit: each costs bookkeeping beyond its bytes.
    TooManyHeaderLines,
};

/// The message text of a drop reason; empty for UnsupportedMethod and None. Drops are never shown
/// or sent; the text is for diagnostics.
std::string_view dropMessage(DropReason reason);

/// The limits a request must keep.
struct RequestLimits {
    /// Bytes before the LF of one line, a CR before the LF included.
    std::size_t maxLineLength = 16384;
    /// Bytes of the request line and the header lines with their line ends.
    std::size_t maxHeadBytes = 64 * 1024;
    /// Bytes of the body.
    std::size_t maxBodyBytes = 1024 * 1024;
    /// Header lines of one request; a front desk sends a handful.
    std::size_t maxHeaderLines = 100;
};

/// What one feed did.
struct FeedResult {
    /// Bytes of the input taken; the rest belongs to no request of this connection.
    std::size_t consumed = 0;
    ParseStatus status = ParseStatus::NeedMore;
};

/// Reads one HTTP request from bytes fed in pieces of any size. Knows nothing of sockets, threads
/// or clocks; the owner feeds what arrives and acts on the status.
class RequestParser {
public:
    /// With `pauseAtHead` every request stops at HeadComplete before its body. Without
    /// `answeredDocument` every document is read the older way.
    explicit RequestParser(RequestLimits limits = {}, bool pauseAtHead = false,
                           AnsweredDocumentTest answeredDocument = nullptr);

    /// Takes bytes of the request; stops at the end of the request or at a drop.
    FeedResult feed(std::string_view bytes);

    /// After HeadComplete: goes on to the body, or completes a request that has none. Returns the
    /// new status (NeedMore, ReadToEndOfStream or Complete; Rejected for a body over the limit or
    /// an unsupported scheme of an answered document; Dropped for those of any other).
    ParseStatus continueAfterHead();

    /// The client has closed its sending side. Completes a request that was reading its body to
    /// the end of the stream; drops with EndedEarly one that was not complete yet.
    ParseStatus finishAtEndOfStream();

    /// Forgets everything, ready for a new request.
    void reset();

    ParseStatus status() const { return status_; }
    DropReason dropReason() const { return dropReason_; }
    Rejection rejection() const { return rejection_; }
    /// True once the head has been read; the body, if any, may still be coming.
    bool headRead() const { return state_ != State::RequestLine && state_ != State::HeaderLine; }

    /// The request; whole once the status is Complete.
    const HttpRequest& request() const { return request_; }
    HttpRequest& request() { return request_; }

private:
    enum class State { RequestLine, HeaderLine, HeadRead, FixedBody, BodyToEnd, Done };

    /// Collects bytes of the current line; true once its LF has been taken.
    bool takeLine(std::string_view bytes, std::size_t& used);
    void onRequestLine();
    void onHeaderLine();
    void onHeadEnd();
    void startBody();
    void finishRequest();
    void drop(DropReason reason);
    void reject(Rejection rejection);
    /// Refuses with `rejection` a request of an answered document, else drops it for `reason`.
    void refuse(Rejection rejection, DropReason reason);

    RequestLimits limits_;
    bool pauseAtHead_ = false;
    AnsweredDocumentTest answeredDocument_ = nullptr;
    /// The request line named an answered document.
    bool answered_ = false;
    State state_ = State::RequestLine;
    ParseStatus status_ = ParseStatus::NeedMore;
    DropReason dropReason_ = DropReason::None;
    Rejection rejection_ = Rejection::None;
    /// A header line broke a rule; the head is still read to its end, where the request is refused,
    /// so that the answer does not meet a client still sending its head.
    bool malformedHeader_ = false;
    std::string line_;
    std::size_t headBytes_ = 0;
    std::size_t bodyRemaining_ = 0;
    std::string target_;
    HttpRequest request_;
};

}  // namespace roomcard
