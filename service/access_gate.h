#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "encoder/monotonic_clock.h"
#include "service/client_allow_list.h"
#include "service/credential_check.h"
#include "service/failure_limiter.h"
#include "service/http_request.h"
#include "service/http_response.h"

namespace roomcard {

/// What the gate decided about one request.
enum class AccessVerdict {
    /// The request goes on to its handler.
    Admitted,
    /// The client's address is not in the allow-list: 403.
    NotAllowedClient,
    /// Credentials are set and the request carries none: 401.
    NoCredentials,
    /// Credentials are set and the request's are wrong: 401, and one more failure for the limiter.
    WrongCredentials,
    /// The address failed too often within a minute and is blocked for a minute: 429.
    TooManyFailures,
};

/// Stands in front of the request handler: refuses clients outside the allow-list, and, when
/// credentials are set, requests without the right ones, slowing down guesses per address.
/// With neither set it admits everything, as the service always did.
///
/// Threads: admit() runs on request threads, and on the listener's io thread only while no
/// credentials are set (checksCredentials()), because a password check takes a fraction of a
/// second. Checks run one at a time under their own lock, which bounds the
/// memory they take and lets the limiter see every failure before the next guess is checked.
class AccessGate {
public:
    /// `log` receives one line per refused request, naming the address and never a password;
    /// it is called on the request thread.
    AccessGate(ClientAllowList allowedClients, CredentialCheck credentials, const MonotonicClock& clock,
               std::function<void(const std::string&)> log);

    /// True when neither an allow-list nor credentials are set.
    bool open() const { return allowedClients_.empty() && !credentials_.required(); }

    /// True when requests must carry credentials, whose check is slow.
    bool checksCredentials() const { return credentials_.required(); }

    /// Request thread: decides about `request`. Unless the verdict is Admitted, `response` holds
    /// the refusal (status, headers and a short text) and the request must not reach its handler.
    AccessVerdict admit(const HttpRequest& request, HttpResponse& response);

    /// The realm named in the 401 challenge.
    static constexpr const char* realm = "RoomCard Bridge";

private:
    /// Sets `blockStarted` when this request's failure blocks its address.
    AccessVerdict decide(const HttpRequest& request, bool& blockStarted);

    const ClientAllowList allowedClients_;
    const CredentialCheck credentials_;
    FailureLimiter limiter_;
    const std::function<void(const std::string&)> log_;
    std::mutex checkTurn_;
};

}  // namespace roomcard
