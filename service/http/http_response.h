#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "service/http/answer_outcome.h"
#include "service/http/wire_texts.h"

namespace roomcard {

/// A cookie to be sent with a response.
struct ResponseCookie {
    std::string name;
    std::string value;

    /// "name=value", or empty text when the value is empty.
    std::string text() const;

    /// Hands the pieces of text() to `put`, in order, without putting them together.
    template <typename Put>
    void forEachTextPiece(Put&& put) const {
        if (!value.empty()) {
            put(std::string_view(name));
            put(std::string_view("="));
            put(std::string_view(value));
        }
    }
};

/// The response to one request: created with these values before the handler runs, filled in
/// by the handler, written by the listener. Owned by the thread that serves the request.
struct HttpResponse {
    int statusCode = 200;
    std::string statusText = "OK";
    /// No Content-Type line when empty (an answer without a body, such as a preflight's 204).
    std::string contentType = "text/html";
    std::string serverName = kServerHeaderValue;
    /// Always "close": every connection carries exactly one request.
    std::string connection = "close";
    /// Sent unchanged; the system's texts are Big5 bytes.
    std::string bodyText;
    /// Set by the writer from the body when left unset and the body is not empty.
    std::optional<std::size_t> contentLength;
    /// Cookies in the order their "Set-Cookie: " lines are written.
    std::vector<ResponseCookie> cookies;
    /// Header lines beyond the fixed ones ("WWW-Authenticate" of a refusal, say), written after
    /// "Server" in this order. Of the routes only the API description sets one.
    std::vector<std::pair<std::string, std::string>> extraHeaders;
    /// The lines that let a listed web origin read the answer, written last of all, so that the
    /// route's own lines keep their order and place whether or not a browser asked.
    std::vector<std::pair<std::string, std::string>> crossOriginHeaders;
    bool headerWritten = false;
    /// What the answer says happened, for the metrics; never sent. A plain answer is "answered".
    AnswerOutcome outcome;

    /// Replaces any cookie named "IDHTTPSESSIONID" (letter case not counting) by one with an empty
    /// value, which renders as a bare "Set-Cookie: " line. There are no sessions to drop.
    void resetSessionCookie();
};

}  // namespace roomcard
