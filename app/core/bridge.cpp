#include "app/core/bridge.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <stdexcept>

#include "app/big5/big5_text.h"
#include "app/data_folder/data_folder.h"
#include "base/card_turn.h"
#include "base/console_text.h"
#include "base/monotonic_clock.h"
#include "base/port_lost_error.h"
#include "base/program_version.h"
#include "base/setup_error_explanation.h"
#include "encoder/card_sequences.h"
#include "encoder/com_port_name.h"
#include "encoder/encoder_port.h"
#include "encoder/reply_capture.h"
#include "service/access/access_gate.h"
#include "service/api/api_router.h"
#include "service/api/card_failure.h"
#include "service/api/card_metrics.h"
#include "service/api/journal_line.h"
#include "service/api/operation_origin.h"
#include "service/browser/browser_request_check.h"
#include "service/http/http_listener.h"
#include "service/http/refusal_responses.h"
#include "service/http/request_trace.h"
#include "service/http/response_writer.h"
#include "service/http/socket_error_text.h"
#include "service/routes/routes.h"

namespace roomcard {

namespace {

/// The refusal's reason as the metrics name it.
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
        case AccessVerdict::Admitted:
            break;
    }
    return "admitted";
}

/// The API's refusals, which never reach the encoder: counted by their code.
bool isApiRefusal(const std::string& outcome) {
    return outcome == "invalid_request" || outcome == "method_not_allowed" || outcome == "not_found" ||
           outcome == "queue_full" || outcome == "ending" || outcome == "journal_unavailable" ||
           outcome == "interrupted" || outcome == "idempotency_key_reused";
}

/// The answer to a card operation that the program's end kept from starting.
void answerProgramEnding(HttpResponse& response, const char* message) {
    response.statusCode = 503;
    response.statusText = "Service Unavailable";
    response.bodyText = message;
}

}  // namespace

/// The parts that drive the encoder and serve HTTP.
struct Bridge::Link {
    Link(Bridge& form, HandOverQueue& window)
        : encoderPort(window, clock),
          replyCapture(
              encoderPort, window, [&form](std::string_view data) { form.onEncoderReply(data); },
              [&form](const std::string& message) { form.showError(message); }),
          cardTurn(window),
          httpListener(
              // Request thread, or the io thread for a quick request; the head check has admitted
              // the request already.
              [this, &form](const HttpRequest& request, HttpResponse& response) {
                  const auto answer = [&] {
                      try {
                          form.answerRequest(request, response);
                      } catch (...) {
                          // The listener answers 500 with the error's text.
                          metrics.countHttpStatus(500);
                          throw;
                      }
                      metrics.countHttpStatus(response.statusCode);
                  };
                  // Passed at the head check already; here it only adds the cross-origin lines
                  // for a listed origin, also to an error's answer.
                  if (browsers) {
                      browsers->serve(request, response, *preflightGate, answer);
                  } else {
                      answer();
                  }
              },
              window,
              // The trace is posted without waiting, so only the card route and the journal's
              // file reads block; card requests wait in the listener's card queue for a thread.
              [](const HttpRequest& request) {
                  return !(ApiRouter::handles(request) ? ApiRouter::mayBlock(request)
                                                       : routeMayBlock(request));
              }) {}

    SteadyMonotonicClock clock;
    CardMetrics metrics;  // declared before the listener, whose requests count into it
    EncoderPort encoderPort;
    ReplyCapture replyCapture;
    CardTurn cardTurn;                 // one card operation at a time, buttons and requests alike
    std::unique_ptr<AccessGate> gate;  // declared before the listener, whose requests use it
    // Set with the gate, before the listener starts. A preflight passes the allow-list of
    // addresses only: browsers never send credentials on one.
    std::unique_ptr<BrowserRequestCheck> browsers;
    std::unique_ptr<AccessGate> preflightGate;
    std::unique_ptr<CardJournal> journal;  // made at load; outlives the listener's requests
    std::unique_ptr<IdempotencyStore> keys;
    std::unique_ptr<ApiRouter> api;  // likewise; made at load, when the listen address is known
    HttpListener httpListener;
};

Bridge::Bridge(HandOverQueue& window) : window_(window), link_(std::make_unique<Link>(*this, window)) {
    link_->replyCapture.setArrivalNote([this] {
        // Port thread, before the frame is handed to the window thread: a reply's time is when
        // the encoder sent it, not when a window thread busy with a button's sequence took it.
        std::lock_guard lock(lastReplyMutex_);
        arrivingReplyAt_ = std::chrono::steady_clock::now();
    });
    link_->encoderPort.setPortPrompt([this]() -> std::optional<std::uint16_t> {
        // Only an operator at the window can answer the dialog; a sequence run by a request, or
        // headless mode, fails with the port's own message instead.
        if (!window_.isCurrent() || !hooks_.promptForPort) {
            return std::nullopt;
        }
        return hooks_.promptForPort();
    });
    link_->encoderPort.setTrafficLogFailureHandler(
        [this](const std::filesystem::path& file, const std::string& message) {
            trafficLogNotWritten(file, message);
        });
    link_->encoderPort.setBackgroundErrorHandler([this](const std::string& message) {
        // Port thread: the error box belongs to the window thread. Nobody waits for it: the port
        // thread goes on, so the card operation and every close can end while the box is up.
        window_.post([this, message] { showError(message); });
    });
}

Bridge::~Bridge() = default;

void Bridge::setHooks(Hooks hooks) {
    hooks_ = std::move(hooks);
}

void Bridge::setAccessSettings(AccessSettings settings) {
    access_ = std::move(settings);
}

void Bridge::load(std::uint16_t httpPort) {
    // Posted: a line from the io thread must not wait for the window thread, which may be
    // waiting for the io thread in a stop.
    const auto logRequestLine = [this](const std::string& line) {
        window_.post([this, line] { addRequestLine(line); });
    };
    link_->gate = std::make_unique<AccessGate>(access_.allowedClients,
                                               CredentialCheck(access_.userName, access_.passwordHash),
                                               link_->clock, logRequestLine);
    link_->preflightGate =
        std::make_unique<AccessGate>(access_.allowedClients, CredentialCheck(), link_->clock, logRequestLine);
    link_->browsers =
        std::make_unique<BrowserRequestCheck>(access_.allowedOrigins, queryLocalMachineNames, logRequestLine);
    HttpListener& listener = link_->httpListener;
    if (!access_.allowedClients.empty()) {
        // A client outside the list is refused at the accept, before it can spend anything.
        HttpResponse refusal = notAllowedClientResponse();
        listener.setClientAdmission(
            {[list = access_.allowedClients](std::string_view address) { return list.allows(address); },
             renderResponse(refusal), logRequestLine});
    }
    // The gate and the browser check are set before the listener starts and never change after,
    // so reading them on the io thread or a request thread needs no lock. A refused request is
    // not traced.
    listener.setHeadCheck(
        {[this](const HttpRequest& request) { return link_->gate->needsSlowCheck(request); },
         [this](const HttpRequest& request, HttpResponse& response, const std::function<bool()>& clientGone) {
             bool admitted = false;
             // Browsers first: a page of another site must not reach the password check, where
             // its failures would get the clerk's own address blocked. A preflight is answered
             // here, as a refusal would be: it never reaches a route.
             link_->browsers->serve(request, response, *link_->preflightGate, [&] {
                 const AccessVerdict verdict = link_->gate->admit(request, response, clientGone);
                 admitted = verdict == AccessVerdict::Admitted;
                 if (!admitted) {
                     link_->metrics.countHttpStatus(response.statusCode);
                     link_->metrics.countRefusal(accessRefusalReason(verdict));
                 }
             });
             return admitted;
         }});
    CardQueuePolicy cardQueue;
    // Which requests need the card turn is for the router that owns the path to say.
    cardQueue.needsCardTurn = [](const HttpRequest& request) {
        return ApiRouter::handles(request) ? ApiRouter::needsCardTurn(request) : routeNeedsCardTurn(request);
    };
    // The API answers in its own shape; the route in the plain text its clients know.
    cardQueue.fullResponse = [](const HttpRequest& request) {
        return ApiRouter::handles(request) ? ApiRouter::refusalBeforeTurn(request, ApiOutcome::QueueFull)
                                           : cardQueueFullResponse(request);
    };
    cardQueue.endingResponse = [](const HttpRequest& request) {
        if (ApiRouter::handles(request)) {
            return ApiRouter::refusalBeforeTurn(request, ApiOutcome::Ending);
        }
        HttpResponse response;
        answerProgramEnding(response, CardTurn::Closed().what());
        return response;
    };
    cardQueue.clientLeft = [this](const HttpRequest& request) {
        window_.post(
            [this, text = clientLeftLogText(request)] { runGuarded([&] { addEncoderLine(text); }); });
    };
    listener.setCardQueue(std::move(cardQueue));
    // Traced when complete and admitted, so the log shows requests in the order they came,
    // also those that wait for the card or leave before their turn.
    listener.setAdmittedObserver([this](const HttpRequest& request) { traceRequest(request); });
    // Before the listener starts, so that it is the first line the log receives, before any request's.
    if (const auto warning = openAccessWarning(access_)) {
        printErrorLine("roomcard-bridge: " + *warning);
        addLogLine(*warning);
    }
    link_->api = std::make_unique<ApiRouter>(
        *this, ApiProgramFacts{std::string(programVersion()), access_.listenAddress, httpPort});
    openJournal();
    link_->api->setJournal(link_->journal.get(), link_->keys.get());
    link_->api->setOperationSink([this](const CardOperationRecord& record) {
        link_->metrics.countOperation(std::string(sourceKindName(record.source)), record.outcome,
                                      static_cast<double>(record.durationMs.value_or(0)) / 1000.0);
        // Request thread. A lost encoder is shown as the route's loss is.
        if (record.outcome == "port_lost" && record.message) {
            window_.post([this, message = *record.message] { showError(message); });
        }
    });
    try {
        link_->httpListener.start(access_.listenAddress, httpPort);
    } catch (const ListenerStartError& e) {
        SetupErrorFacts facts;
        facts.kind = e.kind();
        facts.system = thisDeskSystem();
        facts.reason = e.reason();
        facts.listenAddress = access_.listenAddress;
        facts.listenPort = httpPort;
        throw ExplainedError(e.what(), explainSetupError(facts));
    }
}

std::string Bridge::listenAddress() const {
    return access_.listenAddress + ":" + std::to_string(link_->httpListener.port());
}

void Bridge::end() {
    // Window thread. Each step keeps the request threads away from what the next one ends.
    // 1. No card operation starts any more: those waiting for their turn give up without
    //    touching the encoder (their requests are answered 503); the running one goes on.
    link_->cardTurn.close();
    //    Password checks still waiting for their turn are answered 503 rather than run.
    if (link_->gate) {
        link_->gate->close();
    }
    // 2. The listener stops accepting and waits, serving the window thread meanwhile, until
    //    every request thread has ended (the running card operation included) and its answer
    //    has been written.
    runGuarded([&] { link_->httpListener.stop(); });
    // 3. Nothing else can reach the port now.
    runGuarded([&] { link_->encoderPort.close(); });
    // 4. Errors posted by the port's background work are shown before the form goes.
    window_.serve();
}

void Bridge::setPortChoiceIndex(int index) {
    index = std::clamp(index, -1, 15);
    if (index == portChoiceIndex_) {
        return;
    }
    portChoiceIndex_ = index;
    if (hooks_.portChoiceChanged) {
        hooks_.portChoiceChanged(index);
    }
    // Unchecking every button is no click; checking a new one is.
    if (index >= 0) {
        onPortChoiceClick();
    }
}

std::uint16_t Bridge::comNumber() const {
    return link_->encoderPort.comNumber();
}

void Bridge::setComNumber(std::uint16_t number) {
    link_->encoderPort.setComNumber(number);
}

void Bridge::readCard() {
    const auto turn = link_->cardTurn.take();
    runSequence("read", [this](const FirstCommandNote& note) {
        runReadCardSequence(link_->encoderPort, sleepOnThisThread, note);
    });
}

void Bridge::writeCard() {
    // A button's handler, on the window thread: the record is taken once the port is open.
    std::optional<WrittenValues> written;
    runWriteSequence(
        [this, &written] {
            std::string record;
            window_.run([&] {
                WrittenValues values;
                record = takeCardRecord(values);
                written = std::move(values);
            });
            return record;
        },
        written);
}

void Bridge::writeCard(const CardFieldValues& values) {
    // Request thread: one step of the window thread shows the values and takes the record they
    // make, so no clerk's edit comes between the two. It comes before the port is opened, so the
    // window shows the request's values even when the port fails.
    std::optional<WrittenValues> written;
    std::string record;
    std::optional<std::string> unmade;
    window_.run([&] {
        showInFields(values);
        try {
            WrittenValues taken;
            record = takeCardRecord(taken);
            written = std::move(taken);
        } catch (const std::exception& e) {
            // Fields that make no record fail the write where the sequence takes the record, as
            // a button's write does: with the port open, and journalled. The text crosses, not
            // the exception object (see HandOverQueue).
            unmade = e.what();
        }
    });
    runWriteSequence(
        [&] {
            if (unmade) {
                throw std::runtime_error(*unmade);
            }
            return record;
        },
        written);
}

void Bridge::runWriteSequence(const std::function<std::string()>& composeRecord,
                              const std::optional<WrittenValues>& written) {
    const auto turn = link_->cardTurn.take();
    runSequence(
        "write",
        [&](const FirstCommandNote& note) {
            runWriteCardSequence(
                link_->encoderPort, composeRecord, [this](std::string_view line) { addEncoderLine(line); },
                sleepOnThisThread, note);
        },
        &written);
}

Bridge::WrittenValues Bridge::cardFieldValues() const {
    return {fields_.roomNumberField.text(), fields_.checkInField.text(), fields_.checkOutField.text()};
}

std::string Bridge::takeCardRecord(WrittenValues& written) {
    std::string record = fields_.cardRecord();
    written = cardFieldValues();
    return record;
}

void Bridge::runSequence(const char* operation, const std::function<void(const FirstCommandNote&)>& sequence,
                         const std::optional<WrittenValues>* written) {
    const auto started = std::chrono::steady_clock::now();
    std::uint64_t repliesBefore = 0;
    {
        std::lock_guard lock(lastReplyMutex_);
        firstCommandAt_.reset();
        repliesBefore = replyCount_;
    }
    struct Running {
        std::atomic<bool>& flag;
        explicit Running(std::atomic<bool>& f) : flag(f) { flag = true; }
        ~Running() { flag = false; }
    } running{sequenceRunning_};
    std::exception_ptr failure;
    try {
        sequence([this](std::chrono::steady_clock::time_point at) {
            std::lock_guard lock(lastReplyMutex_);
            firstCommandAt_ = at;
        });
    } catch (...) {
        failure = std::current_exception();
    }
    // The API journals its own operations, with what only it knows (request id, key).
    if (currentOperationOrigin().source != OperationSourceKind::Api) {
        journalOperation(operation, started, repliesBefore, failure,
                         written != nullptr && written->has_value() ? &**written : nullptr);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void Bridge::journalOperation(const char* operation, std::chrono::steady_clock::time_point started,
                              std::uint64_t repliesBefore, const std::exception_ptr& failure,
                              const WrittenValues* written) {
    if (!link_->journal) {
        return;
    }
    const OperationOrigin& origin = currentOperationOrigin();
    CardOperationRecord record;
    record.source = origin.source;
    record.address = origin.address;
    record.user = origin.user;
    record.requestId = origin.requestId;
    record.operation = operation;
    if (record.operation == "write") {
        // The values the written record was made of, whatever the fields show since; a write that
        // ended before its record was made journals what the fields held, which was to be written.
        WrittenValues values;
        if (written != nullptr) {
            values = *written;
        } else {
            window_.run([&] { values = cardFieldValues(); });
        }
        record.room = std::move(values.room);
        record.checkIn = std::move(values.checkIn);
        record.checkOut = std::move(values.checkOut);
    }
    const auto firstCommand = firstCommandAt();
    if (failure) {
        const CardFailure named = classifyCardFailure(failure, firstCommand.has_value());
        record.outcome = std::string(outcomeCode(named.outcome));
        record.message = named.message;
    } else if (const auto reply = replyDeliveredSince(repliesBefore)) {
        record.outcome = "replied";
        record.reply = reply->bytes;
        if (firstCommand) {
            record.replyAfterMs = std::max<std::int64_t>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(reply->deliveredAt - *firstCommand)
                       .count());
        }
    } else {
        record.outcome = "no_reply";
    }
    record.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started)
            .count();
    record.time = std::chrono::system_clock::now();
    link_->journal->append(record);
    link_->metrics.countOperation(std::string(sourceKindName(record.source)), record.outcome,
                                  static_cast<double>(*record.durationMs) / 1000.0);
    if (link_->api) {
        link_->api->noteOperation(record);
    }
}

void Bridge::openJournal() {
    link_->journal = std::make_unique<CardJournal>(journalDirectory_.empty() ? dataFolder(DataScope::user)
                                                                             : journalDirectory_);
    link_->journal->setFailureReporter([this](const std::string& reason) {
        // Any thread, under the journal's lock: told once, like a traffic log that cannot be
        // written; card operations go on, and only writes with an idempotency key are refused.
        std::cerr << "roomcard-bridge: " << reason
                  << " (card operations go on unjournalled; writes with an Idempotency-Key are refused)"
                  << std::endl;
        window_.post([this, reason] { addEncoderLine("card journal not written: " + reason); });
    });
    link_->keys = std::make_unique<IdempotencyStore>([] { return std::chrono::system_clock::now(); });
    // The keys of the last 24 hours outlive a restart, and a write cut short by one is known.
    link_->journal->forEachRecord([this](const CardOperationRecord& record) { link_->keys->replay(record); });
}

void Bridge::exitProgram() {
    if (hooks_.requestTerminate) {
        hooks_.requestTerminate();
    }
}

void Bridge::onPortChoiceClick() {
    setComNumber(static_cast<std::uint16_t>(std::max(portChoiceIndex_, 0)));
}

void Bridge::handleRequest(const HttpRequest& request, HttpResponse& response) {
    traceRequest(request);
    answerRequest(request, response);
}

void Bridge::traceRequest(const HttpRequest& request) {
    // Request thread, or the listener's io thread: the four trace lines go over to the window thread in one
    // step, so they stand together in the log and cost one hand-over rather than four. The request does not
    // wait for them: every later step of this request is queued behind them, so they still
    // reach the log first. A line the log cannot take is shown as the window thread's error.
    window_.post([this, texts = requestTraceTexts(request)] {
        runGuarded([&] {
            for (const std::string& text : texts) {
                addRequestLine(text);
            }
        });
    });
}

void Bridge::answerRequest(const HttpRequest& request, HttpResponse& response) {
    if (link_->api && ApiRouter::handles(request)) {
        // The API answers every outcome itself, in its own shape.
        link_->api->route(request, response);
        if (response.statusCode != 200) {
            const auto body = nlohmann::json::parse(response.bodyText, nullptr, false);
            if (body.is_object() && body.contains("outcome") && body["outcome"].is_string() &&
                isApiRefusal(body["outcome"].get<std::string>())) {
                link_->metrics.countRefusal(body["outcome"].get<std::string>());
            }
        }
        return;
    }
    if (request.document == "/metrics") {
        // Behind the same gate as everything else; reads counters and a path's presence only.
        response.contentType = "text/plain; version=0.0.4; charset=utf-8";
        response.bodyText = link_->metrics.render(cardOperationsWaiting(), encoderPresence().present);
        return;
    }
    // The route's card operation is journalled as this client's.
    OperationOriginScope origin(
        {OperationSourceKind::Http, request.remoteIp,
         request.authUsername.empty() ? std::nullopt : std::optional(request.authUsername), std::nullopt,
         std::nullopt});
    try {
        routeRequest(request, response, *this, std::chrono::system_clock::now());
    } catch (const PortLostError& e) {
        // The route answers 500 with the text; the operator and whoever watches the service
        // learn it too, as they would from a button's operation.
        window_.post([this, message = std::string(e.what())] { showError(message); });
        throw;
    } catch (const CardTurn::Closed& e) {
        // The program is ending: the card operation was abandoned before it began, and the
        // client learns that rather than finding its connection cut.
        answerProgramEnding(response, e.what());
    }
}

void Bridge::runAsOneCardOperation(const std::function<void()>& operation) {
    // The request's field settings, its sequence and its read of lastReply_ form one unit; the
    // sequence takes the turn again, which the holding thread may do.
    const auto turn = link_->cardTurn.take();
    operation();
}

void Bridge::showCardFields(const CardFieldValues& values) {
    // Request thread: the fields belong to the window thread, which sets them while this waits.
    window_.run([&] { showInFields(values); });
}

void Bridge::showInFields(const CardFieldValues& values) {
    fields_.checkInField.setText(values.checkIn);
    fields_.checkOutField.setText(values.checkOut);
    fields_.roomNumberField.setText(values.roomNumber);
}

void Bridge::onEncoderReply(std::string_view data) {
    const auto zero = data.find('\0');
    const std::string text(zero == std::string_view::npos ? data : data.substr(0, zero));
    {
        std::lock_guard lock(lastReplyMutex_);
        lastReply_ = text;
        ++replyCount_;
        lastReplyAt_ = arrivingReplyAt_.value_or(std::chrono::steady_clock::now());
        arrivingReplyAt_.reset();
    }
    addEncoderLine(text);
}

void Bridge::runGuarded(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const ExplainedError& e) {
        showError(messageWithExplanation(e.what(), e.explanation()));
    } catch (const std::exception& e) {
        showError(e.what());
    }
}

void Bridge::showError(const std::string& message) {
    if (hooks_.showError) {
        hooks_.showError(message);
    } else {
        printErrorLine(message);
    }
}

void Bridge::addLogLine(std::string_view text) {
    window_.run([&] { log_.insertTop(text); });
}

void Bridge::addPrefixedLogLine(std::string_view prefix, std::string_view text) {
    // Every request passes here four times: an ordinary line is put together on the stack,
    // only a long one costs an allocation.
    char shortLine[512];
    if (prefix.size() + text.size() <= sizeof shortLine) {
        std::memcpy(shortLine, prefix.data(), prefix.size());
        std::memcpy(shortLine + prefix.size(), text.data(), text.size());
        addLogLine(std::string_view(shortLine, prefix.size() + text.size()));
        return;
    }
    std::string line;
    line.reserve(prefix.size() + text.size());
    line.append(prefix).append(text);
    addLogLine(line);
}

void Bridge::addRequestLine(std::string_view text) {
    addPrefixedLogLine("## ", text);
}

void Bridge::addEncoderLine(std::string_view text) {
    addPrefixedLogLine("** ", text);
}

std::string Bridge::lastReply() const {
    std::lock_guard lock(lastReplyMutex_);
    return lastReply_;
}

std::uint64_t Bridge::replyCount() const {
    std::lock_guard lock(lastReplyMutex_);
    return replyCount_;
}

std::string Bridge::replySince(std::uint64_t count) const {
    std::lock_guard lock(lastReplyMutex_);
    return replyCount_ != count ? lastReply_ : std::string();
}

std::optional<DeliveredReply> Bridge::replyDeliveredSince(std::uint64_t count) const {
    std::lock_guard lock(lastReplyMutex_);
    if (replyCount_ == count) {
        return std::nullopt;
    }
    return DeliveredReply{lastReply_, lastReplyAt_};
}

std::optional<std::chrono::steady_clock::time_point> Bridge::firstCommandAt() const {
    std::lock_guard lock(lastReplyMutex_);
    return firstCommandAt_;
}

std::string Bridge::decodeReply(std::string_view bytes) const {
    return utf8FromUtf16(decodeBig5(bytes));
}

EncoderPresence Bridge::encoderPresence() const {
    EncoderPresence presence;
    const std::uint16_t number = link_->encoderPort.comNumber();
    if (number == 0) {
        return presence;
    }
    presence.comPort = number;
    presence.device = devicePathForCom(number);
    // A look at the path, never an open: the status must not disturb an encoder that another
    // program, or the next card operation, is about to use.
    presence.present = devicePresent(*presence.device);
    return presence;
}

std::size_t Bridge::cardOperationsWaiting() const {
    // Any thread. HTTP card requests wait in the listener's queue without a thread; the one
    // whose turn has come may still wait behind a button's operation.
    return link_->httpListener.cardOperationsWaiting() + link_->cardTurn.waiting();
}

bool Bridge::cardOperationRunning() const {
    return sequenceRunning_;
}

void Bridge::trafficLogNotWritten(const std::filesystem::path& file, const std::string& message) {
    // The thread that closed the port: the card operation goes on as it went; the operator and
    // whoever reads the service's standard error learn that the record is missing, and where.
    std::error_code ignored;
    const auto where = std::filesystem::absolute(file, ignored);
    printErrorLine(
        "roomcard-bridge: traffic log " + (where.empty() ? file : where).string() +
        " not written: " + message +
        " (start the bridge in a folder it may write, such as its systemd unit's WorkingDirectory)");
    addEncoderLine(file.filename().string() + " not written: " + message);
}

}  // namespace roomcard
