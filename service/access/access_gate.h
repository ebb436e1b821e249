#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/monotonic_clock.h"
#include "service/access/client_allow_list.h"
#include "service/access/credential_check.h"
#include "service/access/failure_limiter.h"
#include "service/access/known_addresses.h"
#include "service/access/password_check_turns.h"
#include "service/access/remembered_credentials.h"
#include "service/http/basic_credentials.h"
#include "service/http/http_request.h"
#include "service/http/http_response.h"

namespace roomcard {

/// What the gate decided about one request.
enum class AccessVerdict {
    /// The request goes on to its handler.
    Admitted,
    /// The client's address is not in the allow-list: 403.
    NotAllowedClient,
    /// Credentials are set and the request carries none: 401.
    NoCredentials,
    /// Credentials are set and the request's are wrong, or of another scheme than Basic: 401, and
    /// one more failure for the limiter.
    WrongCredentials,
    /// The address failed too often within a minute and is blocked for a minute: 429.
    TooManyFailures,
    /// Too many password checks wait already: 503, try again shortly. Counted as one more
    /// failure for the limiter when the address failed a login within the last minute.
    Busy,
    /// The service is ending: the check that waited for its turn is not run, 503.
    Ending,
    /// The client left while its password check waited: nothing was checked and no answer is due.
    ClientGone,
};

/// What the gate decided about one request, and whose login let it in.
struct AccessDecision {
    AccessVerdict verdict = AccessVerdict::Admitted;
    /// The user, when credentials are set and this request's login was right: Basic credentials
    /// that matched, or a remembered login of that user. Otherwise none, whatever name the
    /// request's header claims: this is the only user name a record of the request may carry.
    std::optional<std::string> verifiedUser = std::nullopt;
};

/// Stands in front of the request handler: refuses clients outside the allow-list, and, when
/// credentials are set, requests without the right ones, slowing down guesses per address.
/// With neither set it admits everything, as the service always did.
///
/// A password check takes a fraction of a second and 64 MiB, so checks take turns: one at a time,
/// an address's further checks waiting behind its first, at most 16 waiting in all. An
/// Authorization value found right is remembered (as a keyed digest) for 10 minutes after its
/// last use, so a desk that logged in once is not held up by anyone else's guesses. An address
/// whose login was right within 30 days (KnownAddresses) has its checks in a lane ahead of the
/// others, so that after a restart or a pause its first request is checked at the next turn.
///
/// Threads: admit() runs on request threads, and on the listener's io thread whenever
/// needsSlowCheck() says it is cheap. Every member guards itself.
class AccessGate {
public:
    /// `log` receives one line per refused request, naming the address and never a password;
    /// it is called on the thread that runs admit().
    AccessGate(ClientAllowList allowedClients, CredentialCheck credentials, const MonotonicClock& clock,
               std::function<void(const std::string&)> log);

    /// True when neither an allow-list nor credentials are set.
    bool open() const;

    /// True when requests must carry credentials.
    bool checksCredentials() const;

    /// True when admit() would hash a password for `request` now: credentials are required, the
    /// address is allowed and not blocked, the request carries Basic credentials, and its value is
    /// not remembered. Otherwise admit() answers at once and may run on the io thread. A memory
    /// or a block about to run out counts as gone already, so that the answer still holds when
    /// admit() follows straight after.
    bool needsSlowCheck(const HttpRequest& request) const;

    /// Decides about `request`; may block for a password check and its turn. Unless the verdict
    /// is Admitted, the request must not reach its handler; `response` then holds the refusal
    /// (status, headers and a short text), except after ClientGone, when nothing is to be sent.
    /// `clientGone`, when given, is asked while the check waits: once it says true, the check is
    /// dropped unhashed.
    AccessDecision admit(const HttpRequest& request, HttpResponse& response,
                         const std::function<bool()>& clientGone = {});

    /// Puts new credentials in force; every remembered value is forgotten, and a check still
    /// running against the old ones remembers nothing.
    void replaceCredentials(CredentialCheck credentials);

    /// Turns away every waiting check and every later one (503): the service is ending. The
    /// check that holds the turn runs to its end.
    void close();

    /// The addresses whose checks go in the known lane, noted at each right login; without
    /// them every address is unknown. Window thread, before the first admit(); `known` outlives
    /// the gate.
    void setKnownAddresses(KnownAddresses* known) { known_ = known; }

    /// Password checks waiting for their turn now.
    std::size_t waitingChecks() const { return turns_.waiting(); }
    /// Password checks waiting in `lane` now.
    std::size_t waitingChecks(PasswordCheckTurns::Lane lane) const { return turns_.waiting(lane); }

    /// The realm named in the 401 challenge.
    static constexpr const char* realm = "RoomCard Bridge";
    /// A remembered value or a block this close to its end is treated as ended by needsSlowCheck().
    static constexpr std::chrono::milliseconds quickMargin{1000};

private:
    /// What decide() found: the verdict, why a request was refused (for the log line), and whose
    /// login was right.
    struct Finding {
        AccessVerdict verdict = AccessVerdict::Admitted;
        /// This request's failure started a block of its address.
        bool blockStarted = false;
        /// The Authorization header named another scheme than Basic.
        bool otherScheme = false;
        std::optional<std::string> verifiedUser = std::nullopt;
    };

    std::shared_ptr<const CredentialCheck> credentials() const;
    Finding decide(const HttpRequest& request, const std::function<bool()>& clientGone);
    /// Runs the password check in its turn.
    Finding check(const HttpRequest& request, const std::string& authorization, const BasicCredentials& basic,
                  const std::shared_ptr<const CredentialCheck>& credentials);
    /// The one way a request is admitted with a user: its login was found right.
    static Finding rightLogin(const BasicCredentials& basic);

    const ClientAllowList allowedClients_;
    mutable std::mutex credentialsMutex_;
    /// Replaced whole by replaceCredentials(); readers take a copy of the pointer.
    std::shared_ptr<const CredentialCheck> credentials_;
    mutable FailureLimiter limiter_;
    mutable RememberedCredentials remembered_;
    PasswordCheckTurns turns_;
    /// Set once before requests come, read by request threads after: no lock.
    KnownAddresses* known_ = nullptr;
    const std::function<void(const std::string&)> log_;
};

}  // namespace roomcard
