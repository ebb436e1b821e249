#include "app/http_front/http_front.h"

#include "app/http_front/expected_answers.h"
#include "app/http_front/client_left_line.h"
#include "base/console_text.h"
#include "base/port_lost_error.h"
#include "base/program_version.h"
#include "base/setup_error_explanation.h"
#include "service/api/journal_line.h"
#include "service/api/operation_origin.h"
#include "service/browser/local_machine.h"
#include "service/http/refusal_responses.h"
#include "service/http/request_trace.h"
#include "service/http/socket_error_text.h"
#include "service/routes/routes.h"

namespace roomcard {

namespace {

/// The refusal's reason as the journal's summaries name it.
std::string accessRefusalReason(AccessVerdict verdict) {
    switch (verdict) {
        case AccessVerdict::NotAllowedClient:
            return "client_not_allowed";
        case AccessVerdict::NoCredentials:
            return "no_credentials";
        case AccessVerdict::WrongCredentials:
            return "wrong_credentials";
        case AccessVerdict::TooManyFailures:
            return "too_many_failures";
        case AccessVerdict::Busy:
            return "checks_waiting";
        case AccessVerdict::ClientGone:
            return "client_gone";
        case AccessVerdict::Ending:
            return std::string(outcomeCode(ApiOutcome::Ending));
        case AccessVerdict::Admitted:
            break;
    }
    return "admitted";
}

/// The answer to a card operation that the program's end kept from starting.
void answerProgramEnding(HttpResponse& response, const char* message) {
    response.statusCode = programEndingAnswer.status;
    response.statusText = "Service Unavailable";
    response.bodyText = message;
    response.outcome = programEndingAnswer.outcome;
}

/// The answer to a card request that the program's end turned away before its turn: the API's in
/// its own shape, the route's in the plain text its clients know.
HttpResponse cardEndingResponse(const HttpRequest& request) {
    if (ApiRouter::handles(request)) {
        return ApiRouter::refusalBeforeTurn(request, ApiOutcome::Ending);
    }
    HttpResponse response;
    answerProgramEnding(response, CardTurn::Closed().what());
    return response;
}

/// Which requests need the card turn, and which may block, is for the router that owns the path
/// to say.
bool needsCardTurn(const HttpRequest& request) {
    return ApiRouter::handles(request) ? ApiRouter::needsCardTurn(request) : routeNeedsCardTurn(request);
}

bool mayBlock(const HttpRequest& request) {
    return ApiRouter::handles(request) ? ApiRouter::mayBlock(request) : routeMayBlock(request);
}

}  // namespace

HttpFront::HttpFront(HandOverQueue& window, EncoderDesk& desk, OperatorNotices& notices)
    : window_(window),
      desk_(desk),
      notices_(notices),
      listener_(
          // Request thread, or the io thread for a quick request; the head check has admitted the
          // request already.
          [this](const HttpRequest& request, HttpResponse& response) { serveAdmitted(request, response); },
          window,
          // The trace is posted without waiting, so only the card routes and the journal's file
          // reads block; card requests wait in the listener's card queue for a thread.
          [](const HttpRequest& request) { return !mayBlock(request); }) {
    expectEveryAnswer(metrics_);
}

HttpFront::~HttpFront() = default;

void HttpFront::serveAdmitted(const HttpRequest& request, HttpResponse& response) {
    const auto answer = [&] { answerRequest(request, response); };
    // Passed at the head check already; here it only adds the cross-origin lines for a listed
    // origin, also to an error's answer.
    if (browsers_) {
        browsers_->serve(request, response, *preflightGate_, answer);
    } else {
        answer();
    }
}

void HttpFront::countUnreachedCard(const HttpRequest& request, std::string_view outcome) {
    // Memory only (the journal writes its summaries later), so the io thread may count too.
    if (desk_.journal() != nullptr && needsCardTurn(request)) {
        desk_.journal()->countUnreached(request.remoteIp, outcome);
    }
}

void HttpFront::postRequestLine(const std::string& line) {
    window_.post([this, line] { notices_.addRequestLine(line); });
}

void HttpFront::load(const AccessSettings& access, std::uint16_t httpPort) {
    const auto logRequestLine = [this](const std::string& line) { postRequestLine(line); };
    listenAddress_ = access.listenAddress;
    gate_ = std::make_unique<AccessGate>(
        access.allowedClients, CredentialCheck(access.userName, access.passwordHash), clock_, logRequestLine);
    if (gate_->checksCredentials()) {
        loadKnownAddresses();
        gate_->setKnownAddresses(knownAddresses_.get());
    }
    preflightGate_ =
        std::make_unique<AccessGate>(access.allowedClients, CredentialCheck(), clock_, logRequestLine);
    browsers_ = std::make_unique<BrowserRequestCheck>(access.allowedOrigins, access.allowedHosts,
                                                      queryLocalMachineNames, logRequestLine);
    if (!access.allowedClients.empty()) {
        // A client outside the list is refused at the accept, before it can spend anything.
        listener_.setClientAdmission(
            {[list = access.allowedClients](std::string_view address) { return list.allows(address); },
             notAllowedClientResponse(), logRequestLine});
    }
    // The API answers every request; the plain documents keep the listener's older reading.
    listener_.setAnsweredDocuments(&ApiRouter::handlesDocument);
    // A refused request is not traced.
    listener_.setHeadCheck(
        {[this](const HttpRequest& request) { return gate_->needsSlowCheck(request); },
         [this](const HttpRequest& request, HttpResponse& response, const std::function<bool()>& clientGone) {
             HeadVerdict verdict;
             // The host name and browsers first: a page of another site must not reach the
             // password check, where its failures would get the clerk's own address blocked. A preflight is
             // answered here, as a refusal would be: it never reaches a route, and so never a record.
             browsers_->serve(request, response, *preflightGate_, [&] {
                 AccessDecision decision = gate_->admit(request, response, clientGone);
                 verdict.admitted = decision.verdict == AccessVerdict::Admitted;
                 // A card request gets the end's answer that the card queue gives its own.
                 if (decision.verdict == AccessVerdict::Ending && needsCardTurn(request)) {
                     response = cardEndingResponse(request);
                 }
                 verdict.unanswered = decision.verdict == AccessVerdict::ClientGone;
                 if (!verdict.admitted) {
                     countUnreachedCard(request, accessRefusalReason(decision.verdict));
                 }
                 // The gate's word on whose login was right travels with the request to both
                 // recorders, the route's origin below and the API's records.
                 verdict.verifiedUser = std::move(decision.verifiedUser);
             });
             return verdict;
         }});
    CardQueuePolicy cardQueue;
    cardQueue.needsCardTurn = needsCardTurn;
    // The API answers in its own shape; the route in the plain text its clients know.
    cardQueue.fullResponse = [this](const HttpRequest& request, CardQueueRefusal reason) {
        countUnreachedCard(request, outcomeCode(ApiOutcome::QueueFull));
        HttpResponse response = ApiRouter::handles(request)
                                    ? ApiRouter::refusalBeforeTurn(request, ApiOutcome::QueueFull)
                                    : cardQueueFullResponse(request);
        // The API's answer says queue_full either way; the metrics tell a full share apart.
        response.outcome = cardQueueRefusalOutcome(reason);
        return response;
    };
    cardQueue.log = logRequestLine;
    cardQueue.endingResponse = [this](const HttpRequest& request) {
        countUnreachedCard(request, outcomeCode(ApiOutcome::Ending));
        return cardEndingResponse(request);
    };
    cardQueue.clientLeft = [this](const HttpRequest& request) {
        // The trace's line, then the clerk's, with what to do.
        window_.post([this, text = clientLeftLogText(request), clerkLine = clientLeftClerkLine(request)] {
            notices_.runGuarded([&] {
                notices_.addEncoderLine(text);
                notices_.addEncoderLine(clerkLine);
            });
        });
    };
    listener_.setCardQueue(std::move(cardQueue));
    // Every answer, a refusal at the accept included, is counted here and nowhere else.
    listener_.setAnswerObserver([this](const HttpRequest* request, const HttpResponse& response) {
        metrics_.countAnswer(request != nullptr ? answerRouteOf(request->document) : AnswerRoute::Other,
                             response.statusCode, response.outcome);
    });
    // Traced when complete and admitted, so the log shows requests in the order they came, also
    // those that wait for the card or leave before their turn.
    listener_.setAdmittedObserver([this](const HttpRequest& request) { traceRequest(request); });

    api_ = std::make_unique<ApiRouter>(
        desk_, ApiProgramFacts{std::string(programVersion()), access.listenAddress, httpPort});
    api_->setJournal(desk_.journal(), desk_.keys());
    api_->setOperationSink([this](const CardOperationRecord& record) {
        countOperation(record);
        if (operationEnded_) {
            operationEnded_(record);
        }
        // Request thread. A lost encoder is shown as the route's loss is.
        if (record.outcome == "port_lost" && record.message) {
            window_.post([this, message = *record.message] { notices_.showError(message); });
        }
    });
    try {
        listener_.start(access.listenAddress, httpPort);
    } catch (const ListenerStartError& e) {
        SetupErrorFacts facts;
        facts.kind = e.kind();
        facts.system = thisDeskSystem();
        facts.reason = e.reason();
        facts.listenAddress = access.listenAddress;
        facts.listenPort = httpPort;
        throw ExplainedError(e.what(), std::move(facts));
    }
}

void HttpFront::loadKnownAddresses() {
    KnownAddresses::Storage storage;
    if (desk_.journal() != nullptr) {
        rightLogins_ = std::make_unique<RightLoginTable>(desk_.journal()->path());
        // Window thread for the load, the request thread of a right login's check for a save;
        // a failure is told on the activity log and the addresses go on in memory.
        const auto told = [this](const std::exception& e) {
            window_.post([this, reason = std::string(e.what())] {
                notices_.runGuarded(
                    [&] { notices_.addEncoderLine("logins of earlier runs not kept: " + reason); });
            });
        };
        storage.load = [this, told](KnownAddresses::TimePoint forgetBefore) {
            try {
                return rightLogins_->keptSince(forgetBefore);
            } catch (const std::exception& e) {
                told(e);
                return std::vector<KnownAddresses::Entry>{};
            }
        };
        storage.save = [this, told](const std::string& address, KnownAddresses::TimePoint at,
                                    KnownAddresses::TimePoint forgetBefore) {
            try {
                rightLogins_->keep(address, at, forgetBefore);
            } catch (const std::exception& e) {
                told(e);
            }
        };
    }
    knownAddresses_ =
        std::make_unique<KnownAddresses>([] { return std::chrono::system_clock::now(); }, std::move(storage));
}

std::string HttpFront::listenAddress() const {
    return listenAddress_ + ":" + std::to_string(listener_.port());
}

void HttpFront::closeGate() {
    if (gate_) {
        gate_->close();
    }
}

void HttpFront::stop() {
    listener_.stop();
}

std::size_t HttpFront::cardOperationsWaiting() const {
    return listener_.cardOperationsWaiting();
}

void HttpFront::countOperation(const CardOperationRecord& record) {
    metrics_.countOperation(record);
}

void HttpFront::noteOperation(const CardOperationRecord& record) {
    countOperation(record);
    if (api_) {
        api_->noteOperation(record);
    }
    if (operationEnded_) {
        operationEnded_(record);
    }
}

CardDeskStatus HttpFront::deskStatus() const {
    return api_ ? api_->deskStatus() : readCardDeskStatus(desk_, std::nullopt);
}

void HttpFront::handleRequest(const HttpRequest& request, HttpResponse& response) {
    traceRequest(request);
    answerRequest(request, response);
}

void HttpFront::traceRequest(const HttpRequest& request) {
    // Request thread, or the listener's io thread: the four trace lines go over to the window
    // thread in one step, so they stand together in the log and cost one hand-over rather than
    // four. The request does not wait for them: every later step of this request is queued
    // behind them, so they still reach the log first. A line the log cannot take is shown as the
    // window thread's error.
    window_.post([this, texts = requestTraceTexts(request)] {
        notices_.runGuarded([&] {
            for (const std::string& text : texts) {
                notices_.addRequestLine(text);
            }
        });
    });
}

void HttpFront::answerRequest(const HttpRequest& request, HttpResponse& response) {
    if (api_ && ApiRouter::handles(request)) {
        // The API answers every outcome itself, in its own shape, and names it on the answer for the metrics.
        api_->route(request, response);
        return;
    }
    if (request.document == metricsPath) {
        // Behind the same gate as everything else; reads counters and a path's presence only.
        response.contentType = "text/plain; version=0.0.4; charset=utf-8";
        MetricsReadings readings;
        readings.cardOperationsWaiting = desk_.cardOperationsWaiting();
        readings.deviceNodePresent = desk_.encoderPresence().present;
        readings.lastReply = desk_.lastReplyTime();
        if (desk_.journal() != nullptr) {
            readings.journal = desk_.journal()->health();
        }
        response.bodyText = metrics_.render(readings);
        return;
    }
    // The route's card operation is journalled as this client's, and as its user's only when the
    // gate found the login right.
    OperationOriginScope origin(
        {OperationSourceKind::Http, request.remoteIp, request.verifiedUser, std::nullopt, std::nullopt});
    try {
        routeRequest(request, response, desk_, std::chrono::system_clock::now());
    } catch (const PortLostError& e) {
        // The route answers 500 with the text; the operator and whoever watches the service
        // learn it too, as they would from a button's operation.
        window_.post([this, message = std::string(e.what())] { notices_.showError(message); });
        throw;
    } catch (const CardTurn::Closed& e) {
        // The program is ending: the card operation was abandoned before it began, and the
        // client learns that rather than finding its connection cut.
        answerProgramEnding(response, e.what());
    }
}

}  // namespace roomcard
