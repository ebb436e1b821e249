/*
 * Decides whether a request may go on, and fills in the refusal when it may not. The decision runs
 * from cheap to costly: client address, whether credentials are needed, a running block, the
 * presence of credentials, and last the password check, one request at a time. The public method
 * then turns the verdict into a status, headers and a log line. The failure limiter is the state
 * that links one request to the next.
 */
#include "service/access_gate.h"

#include "service/header_fields.h"
#include "service/refusal_responses.h"

namespace roomcard {
namespace {

// Leaves the extra headers alone; callers append theirs afterwards.
void refuse(HttpResponse& response, int status, const char* statusText, const char* body) {
    response.statusCode = status;
    response.statusText = statusText;
    response.contentType = "text/plain";
    response.bodyText = body;
}

}  // namespace

AccessGate::AccessGate(ClientAllowList allowedClients, CredentialCheck credentials,
                       const MonotonicClock& clock, std::function<void(const std::string&)> log)
    : allowedClients_(std::move(allowedClients)),
      credentials_(std::move(credentials)),
      limiter_(clock),
      log_(std::move(log)) {}

// Writes `blockStarted` only for wrong credentials, so the caller must set it to false beforehand.
AccessVerdict AccessGate::decide(const HttpRequest& request, bool& blockStarted) {
    if (!allowedClients_.allows(request.remoteIp)) {
        return AccessVerdict::NotAllowedClient;
    }
    if (!credentials_.required()) {
        return AccessVerdict::Admitted;
    }
    // A blocked address is answered at once, without waiting for its turn at the slow check.
    if (limiter_.blocked(request.remoteIp)) {
        return AccessVerdict::TooManyFailures;
    }
    // Only tells absent credentials from wrong ones; the comparison below uses the user name and
    // password fields of the request.
    const std::string* authorization = findHeader(request.headers, "Authorization");
    if (authorization == nullptr || authorization->empty()) {
        // Not a guess: a client's first try, before it has been asked for credentials.
        return AccessVerdict::NoCredentials;
    }
    // Held until return, so it covers the second block test, the password check and the recording
    // of a failure. Releasing it earlier would let a waiting guess be checked before this failure
    // counts.
    std::lock_guard turn(checkTurn_);
    // Guesses sent at the same moment waited here; those after the fifth failure are blocked now.
    if (limiter_.blocked(request.remoteIp)) {
        return AccessVerdict::TooManyFailures;
    }
    // A match returns without touching the limiter, so failures already recorded for the address
    // are not cleared here.
    if (credentials_.matches(request.authUsername, request.authPassword)) {
        return AccessVerdict::Admitted;
    }
    // Counted before the turn is handed on, so the next guess already sees this failure.
    blockStarted = limiter_.recordFailure(request.remoteIp);
    return AccessVerdict::WrongCredentials;
}

AccessVerdict AccessGate::admit(const HttpRequest& request, HttpResponse& response) {
    if (open()) {
        return AccessVerdict::Admitted;
    }
    bool blockStarted = false;
    const AccessVerdict verdict = decide(request, blockStarted);
    const std::string who = "Refused " + (request.remoteIp.empty() ? "an unknown address" : request.remoteIp);
    switch (verdict) {
        case AccessVerdict::Admitted:
            break;
        case AccessVerdict::NotAllowedClient:
            response = notAllowedClientResponse();
            log_(who + ": not an allowed client");
            break;
        case AccessVerdict::NoCredentials:
        case AccessVerdict::WrongCredentials: {
            // Both cases get the same answer, so the client is not told which applied; the
            // difference shows in the log. The challenge header is what makes a browser ask for a
            // user name and password.
            refuse(response, 401, "Unauthorized", "A user name and password are needed.");
            response.extraHeaders.emplace_back("WWW-Authenticate",
                                               std::string("Basic realm=\"") + realm + "\"");
            if (verdict == AccessVerdict::NoCredentials) {
                log_(who + ": no credentials");
            } else if (blockStarted) {
                log_(who + ": wrong user name or password; blocked for a minute after " +
                     std::to_string(FailureLimiter::maxFailures) + " failures");
            } else {
                log_(who + ": wrong user name or password");
            }
            break;
        }
        case AccessVerdict::TooManyFailures:
            refuse(response, 429, "Too Many Requests", "Too many failed logins; try again in a minute.");
            // The full block time in seconds, not what is left of it. The header follows
            // `blockTime`, but "a minute" in the body and in the log texts is fixed wording and
            // must be changed by hand with it.
            response.extraHeaders.emplace_back(
                "Retry-After",
                std::to_string(
                    std::chrono::duration_cast<std::chrono::seconds>(FailureLimiter::blockTime).count()));
            log_(who + ": too many failed logins");
            break;
    }
    return verdict;
}

}  // namespace roomcard
