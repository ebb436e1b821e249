#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "service/http/card_queue_order.h"
#include "service/http/http_request.h"
#include "service/http/http_response.h"

namespace roomcard {

/// Who may open a connection at all, decided on the peer's address at the accept, before a
/// byte of the request is read.
struct ClientAdmission {
    /// io thread: true when `remoteIp` may send requests. Unset admits everyone.
    std::function<bool(std::string_view remoteIp)> allows;
    /// The whole answer (status line, headers, body) that a refused client gets.
    std::string refusal;
    /// io thread: the log line of a refusal; the listener calls it at most once a minute per
    /// address and a few times a minute overall.
    std::function<void(const std::string& line)> log;
};

/// What a head check decided about one request.
struct HeadVerdict {
    /// The request goes on; else its refusal is in the check's response.
    bool admitted = false;
    /// The user whose login the check found right; none when it asked for no login. The
    /// connection gives it to the request as HttpRequest::verifiedUser.
    std::optional<std::string> verifiedUser = std::nullopt;
};

/// Whether a request may go on, decided as soon as its head is read, before its body.
struct HeadCheck {
    /// io thread: true when admit() may block (a password hash): it then runs on a request
    /// thread, else on the io thread. Unset means never.
    std::function<bool(const HttpRequest&)> isSlow;
    /// Admitted to let the request go on; else with the refusal in `response`. `clientGone`
    /// tells, on any thread, whether the client has reset or closed its connection meanwhile.
    /// Unset admits everything, without a user.
    std::function<HeadVerdict(const HttpRequest&, HttpResponse&, const std::function<bool()>& clientGone)>
        admit;
};

/// Seconds a card request refused for a full queue, or for its address's full share of it, is
/// told to wait (Retry-After), on every way in: about two writes' time, so that a retry finds
/// room rather than another refusal.
inline constexpr int cardQueueRetryAfterSeconds = 5;

/// The queue of requests that wait for the card, one at a time, each waiting without a thread:
/// first come, first served for each client address, in turns between addresses, each address
/// within its share of the places (CardQueueOrder).
struct CardQueuePolicy {
    /// io thread: true for a complete request whose handler needs the card turn.
    std::function<bool(const HttpRequest&)> needsCardTurn;
    /// Waiting requests beyond which a new one is refused at once.
    std::size_t maxWaiting = 16;
    /// Waiting requests from one client address beyond which a new one from there is refused.
    std::size_t maxWaitingPerAddress = 4;
    /// io thread: the answer to a request refused because the queue, or its address's share of
    /// it, is full.
    std::function<HttpResponse(const HttpRequest&)> fullResponse;
    /// io thread: told of each such refusal and why, before its answer is made.
    std::function<void(const HttpRequest&, CardQueueRefusal)> refused;
    /// io thread: the log line of a refusal; the listener calls it at most once a minute per
    /// address and a few times a minute overall.
    std::function<void(const std::string& line)> log;
    /// io thread: the answer to a waiting request when the listener stops.
    std::function<HttpResponse(const HttpRequest&)> endingResponse;
    /// io thread: a waiting request's client has gone; its operation is dropped.
    std::function<void(const HttpRequest&)> clientLeft;
};

/// io thread: told of each complete request that its head check admitted, before it is served or
/// waits for the card; in the order the requests were admitted.
using AdmittedRequestObserver = std::function<void(const HttpRequest&)>;

/// How many connections may be open.
struct ConnectionLimits {
    /// Per client address; a connection beyond it is closed at once.
    std::size_t perAddress = 32;
    /// In all; 0 takes it from the open-file limit, leaving descriptors for the rest of the
    /// program. At the limit, the oldest connection whose head is still incomplete makes room.
    std::size_t total = 0;
};

}  // namespace roomcard
