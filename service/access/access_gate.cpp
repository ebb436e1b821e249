#include "service/access/access_gate.h"

#include <array>

#include "service/http/ascii_case.h"
#include "service/http/basic_credentials.h"
#include "service/http/header_fields.h"
#include "service/http/refusal_responses.h"

namespace roomcard {
namespace {

constexpr AnswerKind noCredentials{401, {"no_credentials", true}};
constexpr AnswerKind wrongCredentials{401, {"wrong_credentials", true}};
constexpr AnswerKind tooManyFailures{429, {"too_many_failures", true}};
constexpr AnswerKind checksWaiting{503, {"checks_waiting", true}};
constexpr AnswerKind endingBeforeCheck{503, {"ending", true}};

constexpr std::array gateKinds{noCredentials, wrongCredentials, tooManyFailures, checksWaiting,
                               endingBeforeCheck};

/// A page's script or subresource rather than a page the clerk opens: its fetch carries Origin
/// (a cross-origin one always, a same-origin one on a POST) or a Sec-Fetch-Mode other than a
/// navigation's. Only a navigation is better served by the browser's own sign-in box.
bool isScriptsRequest(const HttpRequest& request) {
    if (findHeader(request.headers, "Origin") != nullptr) {
        return true;
    }
    const std::string* mode = findHeader(request.headers, "Sec-Fetch-Mode");
    return mode != nullptr && !equalsIgnoringAsciiCase(*mode, "navigate");
}

void refuse(HttpResponse& response, const AnswerKind& kind, const char* statusText, const char* body) {
    response.statusCode = kind.status;
    response.statusText = statusText;
    response.contentType = "text/plain";
    response.bodyText = body;
    response.outcome = kind.outcome;
}

std::string seconds(std::chrono::milliseconds time) {
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(time).count());
}

/// How long a client turned away for a full line should wait: about the time the waiting
/// checks take.
constexpr std::chrono::milliseconds kBusyRetryAfter{5000};

}  // namespace

std::span<const AnswerKind> AccessGate::answerKinds() {
    // The allow-list's refusal is the transport's own answer, the one a client refused at the
    // accept gets.
    return gateKinds;
}

AccessGate::AccessGate(ClientAllowList allowedClients, CredentialCheck credentials,
                       const MonotonicClock& clock, std::function<void(const std::string&)> log)
    : allowedClients_(std::move(allowedClients)),
      credentials_(std::make_shared<const CredentialCheck>(std::move(credentials))),
      limiter_(clock),
      remembered_(clock),
      log_(std::move(log)) {}

std::shared_ptr<const CredentialCheck> AccessGate::credentials() const {
    std::lock_guard lock(credentialsMutex_);
    return credentials_;
}

bool AccessGate::open() const {
    return allowedClients_.empty() && !checksCredentials();
}

bool AccessGate::checksCredentials() const {
    return credentials()->required();
}

void AccessGate::replaceCredentials(CredentialCheck credentials) {
    std::lock_guard lock(credentialsMutex_);
    credentials_ = std::make_shared<const CredentialCheck>(std::move(credentials));
    // Under the same lock as the remembering of a check's success, so that a value found right
    // for the old credentials cannot slip in after this.
    remembered_.forgetAll();
}

void AccessGate::close() {
    turns_.close();
}

bool AccessGate::needsSlowCheck(const HttpRequest& request) const {
    if (!checksCredentials() || !allowedClients_.allows(request.remoteIp) ||
        limiter_.blockedFor(request.remoteIp, quickMargin)) {
        return false;
    }
    const std::string* authorization = findHeader(request.headers, "Authorization");
    if (authorization == nullptr || authorization->empty() || !readBasicCredentials(*authorization)) {
        return false;
    }
    return !remembered_.holds(*authorization, quickMargin);
}

AccessGate::Finding AccessGate::decide(const HttpRequest& request, const std::function<bool()>& clientGone) {
    if (!allowedClients_.allows(request.remoteIp)) {
        return {AccessVerdict::NotAllowedClient};
    }
    const auto credentials = this->credentials();
    if (!credentials->required()) {
        // No login is asked for, so none is known to be right: whatever name the request
        // claims stays a claim.
        return {AccessVerdict::Admitted};
    }
    // A blocked address is answered at once, even with a right or remembered password: the
    // limiter holds for everyone.
    if (limiter_.blocked(request.remoteIp)) {
        return {AccessVerdict::TooManyFailures};
    }
    const std::string* authorization = findHeader(request.headers, "Authorization");
    if (authorization == nullptr || authorization->empty()) {
        // Not a guess: a client's first try, before it has been asked for credentials.
        return {AccessVerdict::NoCredentials};
    }
    const auto basic = readBasicCredentials(*authorization);
    if (!basic) {
        // Nothing to hash, but a client probing schemes is guessing all the same.
        return {AccessVerdict::WrongCredentials, limiter_.recordFailure(request.remoteIp), true};
    }
    if (remembered_.recall(*authorization)) {
        return rightLogin(*basic);
    }
    const auto lane = known_ != nullptr && known_->knows(request.remoteIp)
                          ? PasswordCheckTurns::Lane::Known
                          : PasswordCheckTurns::Lane::Unknown;
    switch (turns_.take(request.remoteIp, lane, clientGone)) {
        case PasswordCheckTurns::Outcome::Granted:
            break;
        case PasswordCheckTurns::Outcome::Full:
            // A guesser turned away for a full line would otherwise guess on unblocked for as
            // long as it keeps the line full; a desk that never failed is only told to come back.
            if (limiter_.failedRecently(request.remoteIp)) {
                return {AccessVerdict::Busy, limiter_.recordFailure(request.remoteIp)};
            }
            return {AccessVerdict::Busy};
        case PasswordCheckTurns::Outcome::Closed:
            return {AccessVerdict::Ending};
        case PasswordCheckTurns::Outcome::ClientGone:
            return {AccessVerdict::ClientGone};
    }
    struct ReleaseTurn {
        PasswordCheckTurns& turns;
        ~ReleaseTurn() { turns.release(); }
    } releaseTurn{turns_};
    return check(request, *authorization, *basic, credentials);
}

AccessGate::Finding AccessGate::check(const HttpRequest& request, const std::string& authorization,
                                      const BasicCredentials& basic,
                                      const std::shared_ptr<const CredentialCheck>& credentials) {
    // Guesses from this address that waited behind its earlier ones are blocked now, once those
    // have made it five.
    if (limiter_.blocked(request.remoteIp)) {
        return {AccessVerdict::TooManyFailures};
    }
    // The desk's requests sent together wait behind its first: once that one is found right,
    // the others need no hash of their own.
    if (remembered_.recall(authorization)) {
        return rightLogin(basic);
    }
    if (credentials->matches(basic.userName, basic.password)) {
        bool inForce = false;
        {
            std::lock_guard lock(credentialsMutex_);
            inForce = credentials_ == credentials;
            if (inForce) {
                remembered_.remember(authorization);
            }
        }
        // Outside the credentials' lock, which the io thread takes: a write may wait for the disk.
        if (inForce && known_ != nullptr) {
            // This request thread writes the address's login to the storage, inside its turn.
            known_->noteRightLogin(request.remoteIp);
        }
        return rightLogin(basic);
    }
    // Counted before the turn is handed on, so the next guess already sees this failure.
    return {AccessVerdict::WrongCredentials, limiter_.recordFailure(request.remoteIp)};
}

AccessGate::Finding AccessGate::rightLogin(const BasicCredentials& basic) {
    // The name of a value whose password was checked, now or when it was remembered: the
    // credentials' own user, as matches() compared it whole.
    return {AccessVerdict::Admitted, false, false, basic.userName};
}

AccessDecision AccessGate::admit(const HttpRequest& request, HttpResponse& response,
                                 const std::function<bool()>& clientGone) {
    if (open()) {
        return {AccessVerdict::Admitted};
    }
    const Finding finding = decide(request, clientGone);
    const std::string address = request.remoteIp.empty() ? "an unknown address" : request.remoteIp;
    const std::string who = "Refused " + address;
    switch (finding.verdict) {
        case AccessVerdict::Admitted:
            break;
        case AccessVerdict::NotAllowedClient:
            response = notAllowedClientResponse();
            log_(who + ": not an allowed client");
            break;
        case AccessVerdict::NoCredentials:
        case AccessVerdict::WrongCredentials: {
            refuse(response,
                   finding.verdict == AccessVerdict::NoCredentials ? noCredentials : wrongCredentials,
                   "Unauthorized", "A user name and password are needed.");
            // To a page's own script the browser shows the challenge as its sign-in box, over
            // the page and before the script sees the answer; the script asks for the login.
            if (!isScriptsRequest(request)) {
                response.extraHeaders.emplace_back("WWW-Authenticate",
                                                   std::string("Basic realm=\"") + realm + "\"");
            }
            std::string line = who;
            if (finding.verdict == AccessVerdict::NoCredentials) {
                line += ": no credentials";
            } else if (finding.otherScheme) {
                line += ": unsupported authorization scheme";
            } else {
                line += ": wrong user name or password";
            }
            if (finding.blockStarted) {
                line += "; blocked for a minute after " + std::to_string(FailureLimiter::maxFailures) +
                        " failures";
            }
            log_(line);
            break;
        }
        case AccessVerdict::TooManyFailures:
            refuse(response, tooManyFailures, "Too Many Requests",
                   "Too many failed logins; try again in a minute.");
            response.extraHeaders.emplace_back("Retry-After", seconds(FailureLimiter::blockTime));
            log_(who + ": too many failed logins");
            break;
        case AccessVerdict::Busy:
            refuse(response, checksWaiting, "Service Unavailable",
                   "Too many logins are waiting to be checked; try again in a few seconds.");
            response.extraHeaders.emplace_back("Retry-After", seconds(kBusyRetryAfter));
            log_(who + ": too many logins waiting to be checked" +
                 (finding.blockStarted ? "; blocked for a minute after " +
                                             std::to_string(FailureLimiter::maxFailures) + " failures"
                                       : std::string()));
            break;
        case AccessVerdict::Ending:
            refuse(response, endingBeforeCheck, "Service Unavailable",
                   "The program is ending; the login was not checked.");
            log_(who + ": the program is ending");
            break;
        case AccessVerdict::ClientGone:
            log_("Dropped the login of " + address + ": the client left before it was checked");
            break;
    }
    return {finding.verdict, finding.verifiedUser};
}

}  // namespace roomcard
