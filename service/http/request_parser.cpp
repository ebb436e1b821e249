#include "service/http/request_parser.h"

#include <algorithm>

#include "service/http/ascii_case.h"
#include "service/http/document_path.h"
#include "service/http/header_fields.h"
#include "service/http/malformed_header.h"
#include "service/http/request_fields.h"
#include "service/http/request_line.h"

namespace roomcard {

namespace {

/// Room an ordinary request's head needs, taken at once and kept between its lines.
constexpr std::size_t ordinaryLineBytes = 256;
constexpr std::size_t ordinaryHeaderLines = 8;

}  // namespace

std::string_view dropMessage(DropReason reason) {
    switch (reason) {
        case DropReason::None:
        case DropReason::UnsupportedMethod:
            return "";
        case DropReason::BadCommand:
            return "Error in parsing command.";
        case DropReason::LineTooLong:
            return "Max line length exceeded.";
        case DropReason::UnsupportedAuthorization:
            return "Unsupported authorization scheme.";
        case DropReason::HeadTooLarge:
            return "Request head too large.";
        case DropReason::BodyTooLarge:
            return "Request body too large.";
        case DropReason::EndedEarly:
            return "Connection closed before the request was complete.";
        case DropReason::TooManyHeaderLines:
            return "Too many header lines.";
    }
    return "";
}

RequestParser::RequestParser(RequestLimits limits, bool pauseAtHead, AnsweredDocumentTest answeredDocument)
    : limits_(limits), pauseAtHead_(pauseAtHead), answeredDocument_(answeredDocument) {}

void RequestParser::reset() {
    state_ = State::RequestLine;
    status_ = ParseStatus::NeedMore;
    dropReason_ = DropReason::None;
    rejection_ = Rejection::None;
    answered_ = false;
    malformedHeader_ = false;
    line_.clear();
    // A long line of the earlier request would otherwise stay allocated with the parser.
    if (line_.capacity() > ordinaryLineBytes) {
        line_.shrink_to_fit();
    }
    headBytes_ = 0;
    bodyRemaining_ = 0;
    target_.clear();
    request_ = HttpRequest{};
}

FeedResult RequestParser::feed(std::string_view bytes) {
    std::size_t used = 0;
    while (used < bytes.size() &&
           (status_ == ParseStatus::NeedMore || status_ == ParseStatus::ReadToEndOfStream)) {
        const std::string_view rest = bytes.substr(used);
        switch (state_) {
            case State::RequestLine:
            case State::HeaderLine:
                if (takeLine(rest, used)) {
                    if (state_ == State::RequestLine) {
                        onRequestLine();
                    } else {
                        onHeaderLine();
                    }
                    line_.clear();
                }
                break;
            case State::FixedBody: {
                const std::size_t take = std::min(rest.size(), bodyRemaining_);
                request_.formText.append(rest.substr(0, take));
                used += take;
                bodyRemaining_ -= take;
                if (bodyRemaining_ == 0) {
                    finishRequest();
                }
                break;
            }
            case State::BodyToEnd:
                if (request_.formText.size() + rest.size() > limits_.maxBodyBytes) {
                    used += limits_.maxBodyBytes - request_.formText.size() + 1;
                    drop(DropReason::BodyTooLarge);
                    break;
                }
                request_.formText.append(rest);
                used += rest.size();
                break;
            case State::HeadRead:
            case State::Done:
                return {used, status_};
        }
    }
    return {used, status_};
}

bool RequestParser::takeLine(std::string_view bytes, std::size_t& used) {
    const std::size_t lf = bytes.find('\n');
    const std::size_t lineBytes = lf == std::string_view::npos ? bytes.size() : lf;
    const std::size_t take = lf == std::string_view::npos ? bytes.size() : lf + 1;
    // Bytes of this piece each limit still allows. When a piece crosses both, the one crossed
    // first in the stream decides (the line limit on the same byte), so that the outcome and the
    // bytes taken do not depend on where the client's segments were cut.
    const std::size_t lineRoom = limits_.maxLineLength - line_.size();
    const std::size_t headRoom = limits_.maxHeadBytes - headBytes_;
    const bool lineOver = lineBytes > lineRoom;
    const bool headOver = take > headRoom;
    // The request line of an answered document is still dropped: its document is not known yet.
    if (lineOver && (!headOver || lineRoom <= headRoom)) {
        used += lineRoom + 1;
        refuse(Rejection::HeaderLineTooLong, DropReason::LineTooLong);
        return false;
    }
    if (headOver) {
        used += headRoom + 1;
        refuse(Rejection::HeadTooLarge, DropReason::HeadTooLarge);
        return false;
    }
    headBytes_ += take;
    used += take;
    if (line_.capacity() < ordinaryLineBytes) {
        line_.reserve(std::min(ordinaryLineBytes, limits_.maxLineLength));
    }
    line_.append(bytes.substr(0, lineBytes));
    if (lf == std::string_view::npos) {
        return false;
    }
    if (!line_.empty() && line_.back() == '\r') {
        line_.pop_back();
    }
    return true;
}

void RequestParser::onRequestLine() {
    std::optional<RequestLine> parts = splitRequestLine(line_);
    if (!parts) {
        drop(DropReason::BadCommand);
        return;
    }
    if (answeredDocument_ != nullptr) {
        const std::string_view target = parts->target;
        answered_ = answeredDocument_(deriveDocument(target.substr(0, target.find('?'))).document);
    }
    if (!answered_ && !isServedMethod(parts->method)) {
        drop(DropReason::UnsupportedMethod);
        return;
    }
    request_.rawHttpCommand = line_;
    request_.command = std::move(parts->method);
    request_.version = std::move(parts->version);
    target_ = std::move(parts->target);
    state_ = State::HeaderLine;
}

void RequestParser::onHeaderLine() {
    if (line_.empty()) {
        onHeadEnd();
        return;
    }
    if (request_.headers.size() == limits_.maxHeaderLines) {
        refuse(Rejection::HeadTooLarge, DropReason::TooManyHeaderLines);
        return;
    }
    if (request_.headers.empty()) {
        // One allocation for an ordinary head rather than one at each doubling.
        request_.headers.reserve(ordinaryHeaderLines);
    }
    if (isMalformedHeaderLine(line_, request_.headers)) {
        malformedHeader_ = true;
    }
    request_.headers.push_back(splitHeaderLine(line_));
}

void RequestParser::onHeadEnd() {
    // The head's own buffers are not needed any more; a long header line or a head of many lines
    // leaves a large one. An ordinary one is not worth giving back and taking anew.
    line_.clear();
    if (line_.capacity() > ordinaryLineBytes) {
        line_.shrink_to_fit();
    }
    if (request_.headers.capacity() > ordinaryHeaderLines) {
        request_.headers.shrink_to_fit();
    }
    if (malformedHeader_) {
        reject(Rejection::MalformedHeader);
        return;
    }
    const std::string* lengthText = nullptr;
    for (const HttpHeader& header : request_.headers) {
        if (!equalsIgnoringAsciiCase(header.name, "Content-Length")) {
            continue;
        }
        if (lengthText != nullptr && *lengthText != header.value) {
            reject(Rejection::ConflictingContentLength);
            return;
        }
        lengthText = &header.value;
    }
    if (lengthText != nullptr) {
        request_.contentLength = parseContentLength(*lengthText);
        if (answered_ && !request_.contentLength) {
            // Read the older way it counts as absent, and the body would be taken for none.
            reject(Rejection::InvalidContentLength);
            return;
        }
    }
    if (request_.command == "POST" && findHeader(request_.headers, "Transfer-Encoding") != nullptr) {
        reject(Rejection::LengthRequired);
        return;
    }
    // Only a browser's preflight, which always names its page's origin, is answered; an answered
    // document tells any client its methods.
    if (!answered_ && request_.command == "OPTIONS" && findHeader(request_.headers, "Origin") == nullptr) {
        drop(DropReason::UnsupportedMethod);
        return;
    }
    if (!fillHeadFields(request_, target_)) {
        request_.unsupportedAuthorization = true;
        // Paused at the head, the access check decides first: with credentials set, a client
        // must learn that its login was refused, and the refusal counts as a failed guess.
        if (!pauseAtHead_) {
            refuse(Rejection::UnsupportedAuthorization, DropReason::UnsupportedAuthorization);
            return;
        }
    }
    if (pauseAtHead_) {
        state_ = State::HeadRead;
        status_ = ParseStatus::HeadComplete;
        return;
    }
    startBody();
}

ParseStatus RequestParser::continueAfterHead() {
    if (state_ != State::HeadRead) {
        return status_;
    }
    if (request_.unsupportedAuthorization) {
        // Admitted only because no login is asked for: such a request is never served.
        refuse(Rejection::UnsupportedAuthorization, DropReason::UnsupportedAuthorization);
        return status_;
    }
    status_ = ParseStatus::NeedMore;
    startBody();
    return status_;
}

void RequestParser::startBody() {
    if (request_.contentLength.value_or(0) > 0) {
        if (*request_.contentLength > limits_.maxBodyBytes) {
            refuse(Rejection::BodyTooLarge, DropReason::BodyTooLarge);
            return;
        }
        bodyRemaining_ = static_cast<std::size_t>(*request_.contentLength);
        state_ = State::FixedBody;
        return;
    }
    // RFC 9112 §6.3: without Content-Length and Transfer-Encoding a request has no body. The older
    // reading, kept for the other documents, waits for the client's end instead.
    if (!answered_ && request_.command == "POST" && !request_.contentLength) {
        state_ = State::BodyToEnd;
        status_ = ParseStatus::ReadToEndOfStream;
        return;
    }
    finishRequest();
}

ParseStatus RequestParser::finishAtEndOfStream() {
    if (state_ == State::BodyToEnd && status_ == ParseStatus::ReadToEndOfStream) {
        finishRequest();
    } else if (status_ == ParseStatus::NeedMore) {
        drop(DropReason::EndedEarly);
    }
    return status_;
}

void RequestParser::finishRequest() {
    state_ = State::Done;
    fillParamFields(request_);
    status_ = ParseStatus::Complete;
}

void RequestParser::reject(Rejection rejection) {
    state_ = State::Done;
    status_ = ParseStatus::Rejected;
    rejection_ = rejection;
}

void RequestParser::refuse(Rejection rejection, DropReason reason) {
    if (answered_) {
        reject(rejection);
    } else {
        drop(reason);
    }
}

void RequestParser::drop(DropReason reason) {
    state_ = State::Done;
    status_ = ParseStatus::Dropped;
    dropReason_ = reason;
}

}  // namespace roomcard
