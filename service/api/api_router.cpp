#include "service/api/api_router.h"

#include <exception>
#include <variant>

#include "base/card_values.h"
#include "service/api/api_paths.h"
#include "service/api/card_failure.h"
#include "service/api/card_request_body.h"
#include "service/api/journal_line.h"
#include "service/api/json_answer.h"
#include "service/api/json_media_type.h"
#include "service/api/openapi_document.h"
#include "service/api/operation_origin.h"
#include "service/api/request_id.h"
#include "service/api/scoped_idempotency_key.h"
#include "service/api/utc_time.h"
#include "service/http/header_fields.h"
#include "service/http/param_lookup.h"

namespace roomcard {

namespace {

constexpr std::string_view apiRoot = "/api/v1";
constexpr std::string_view writePath = apiCardWritePath;
constexpr std::string_view readPath = apiCardReadPath;
constexpr std::string_view statusPath = apiStatusPath;

nlohmann::json fieldErrorsJson(const FieldErrors& errors) {
    nlohmann::json list = nlohmann::json::array();
    for (const FieldError& error : errors) {
        // An error that belongs to no single field has an empty name here and is given as null in
        // the answer.
        list.push_back(
            {{"field", error.field.empty() ? nlohmann::json(nullptr) : nlohmann::json(error.field)},
             {"message", error.message}});
    }
    return list;
}

}  // namespace

// Asks the desk anew on each call, so the port is the one known when the answer is built: port 3
// gives "COM3", and no known port gives null.
nlohmann::json ApiRouter::portJson() const {
    const EncoderPresence presence = desk_.encoderPresence();
    return presence.comPort ? nlohmann::json("COM" + std::to_string(*presence.comPort)) : nlohmann::json();
}

// startedAt_ is read through the member clocks_, since the parameter has been moved from by then;
// clocks_ must therefore be declared before startedAt_ in the class, as members are initialized in
// that order.
ApiRouter::ApiRouter(CardApiDesk& desk, ApiProgramFacts facts, ApiClocks clocks)
    : desk_(desk), facts_(std::move(facts)), clocks_(std::move(clocks)), startedAt_(clocks_.steadyClock()) {}

// Answers a card request that never got its turn. Nothing is journalled and no idempotency key is
// claimed, so the client may send the same request again. Any outcome but QueueFull gets the text
// about the ending program.
HttpResponse ApiRouter::refusalBeforeTurn(const HttpRequest& request, ApiOutcome outcome) {
    HttpResponse response;
    const char* message = outcome == ApiOutcome::QueueFull
                              ? "Too many card operations are waiting; try again shortly."
                              : "The program is ending; the card operation was not started.";
    answerError(response, outcome, message, requestIdFor(request),
                {{"operation", request.document == readPath ? "read" : "write"}});
    return response;
}

bool ApiRouter::handles(const HttpRequest& request) {
    return handlesDocument(request.document);
}

bool ApiRouter::handlesDocument(std::string_view document) {
    return document == apiRoot || document.substr(0, apiRoot.size() + 1) == "/api/v1/";
}

bool ApiRouter::needsCardTurn(const HttpRequest& request) {
    return request.command == "POST" && (request.document == writePath || request.document == readPath);
}

bool ApiRouter::mayBlock(const HttpRequest& request) {
    // Another method on these paths is only refused, which the io thread does at once.
    if (request.document == writePath || request.document == readPath) {
        return request.command == "POST";
    }
    return request.document == apiJournalPath && (request.command == "GET" || request.command == "HEAD");
}

void ApiRouter::answerFailure(HttpResponse& response, ApiOutcome outcome, std::string_view message,
                              const std::string& requestId, const nlohmann::json& extras) {
    answerError(response, outcome, message, requestId, extras);
    if (refusalCounter_ && isRefusal(outcome)) {
        refusalCounter_(outcomeCode(outcome));
    }
}

void ApiRouter::answerMethodNotAllowed(HttpResponse& response, const std::string& requestId,
                                       const char* allowed) {
    answerFailure(response, ApiOutcome::MethodNotAllowed,
                  std::string("This path takes ") + allowed + " only.", requestId);
    response.extraHeaders.emplace_back("Allow", allowed);
}

void ApiRouter::answerOptions(HttpResponse& response, const std::string& requestId, const char* allowed) {
    response.statusCode = 204;
    response.statusText = "No Content";
    response.contentType.clear();
    response.extraHeaders.emplace_back("X-Request-Id", requestId);
    response.extraHeaders.emplace_back("Allow", allowed);
}

void ApiRouter::route(const HttpRequest& request, HttpResponse& response) {
    const std::string requestId = requestIdFor(request);
    try {
        const bool cardPath = request.document == writePath || request.document == readPath;
        const bool documented = cardPath || request.document == statusPath ||
                                request.document == apiJournalPath || request.document == apiOpenApiPath;
        if (documented && request.command == "OPTIONS") {
            // A browser's preflight never comes this far: it is answered at the head check.
            answerOptions(response, requestId, cardPath ? "POST" : "GET, HEAD");
            return;
        }
        if (cardPath) {
            if (request.command != "POST") {
                answerMethodNotAllowed(response, requestId, "POST");
                return;
            }
            routeCards(request, response, requestId, request.document == writePath);
        } else if (request.document == statusPath) {
            if (request.command != "GET" && request.command != "HEAD") {
                answerMethodNotAllowed(response, requestId, "GET, HEAD");
                return;
            }
            answerStatus(response, requestId);
        } else if (request.document == apiJournalPath) {
            if (request.command != "GET" && request.command != "HEAD") {
                answerMethodNotAllowed(response, requestId, "GET, HEAD");
                return;
            }
            answerJournal(request, response, requestId);
        } else if (request.document == apiOpenApiPath) {
            if (request.command != "GET" && request.command != "HEAD") {
                answerMethodNotAllowed(response, requestId, "GET, HEAD");
                return;
            }
            answerOpenApiDocument(response);
            // The same header order as every other answer of the API.
            response.extraHeaders.insert(response.extraHeaders.begin(), {"X-Request-Id", requestId});
        } else {
            answerFailure(response, ApiOutcome::NotFound, "There is no such path in this API.", requestId);
        }
    } catch (const std::exception& e) {
        response = HttpResponse{};
        answerFailure(response, ApiOutcome::InternalError, e.what(), requestId);
    }
}

void ApiRouter::routeCards(const HttpRequest& request, HttpResponse& response, const std::string& requestId,
                           bool write) {
    if (!isJsonRequestBody(request.contentType, request.formText)) {
        answerFailure(response, ApiOutcome::UnsupportedMediaType,
                      "A card request's body must be of type application/json.", requestId);
        return;
    }
    std::optional<CardWriteValues> values;
    if (write) {
        auto parsed = parseCardWriteBody(request.formText);
        if (auto* errors = std::get_if<FieldErrors>(&parsed)) {
            answerFailure(response, ApiOutcome::InvalidRequest, "The card values are not valid.", requestId,
                          {{"errors", fieldErrorsJson(*errors)}});
            return;
        }
        values = std::get<CardWriteValues>(std::move(parsed));
    } else if (const FieldErrors errors = checkCardReadBody(request.formText); !errors.empty()) {
        answerFailure(response, ApiOutcome::InvalidRequest, "A card read takes no values.", requestId,
                      {{"errors", fieldErrorsJson(errors)}});
        return;
    }

    std::optional<std::string> key;
    if (const std::string* given = findHeader(request.headers, "Idempotency-Key"); given && write) {
        if (!isWellFormedToken(*given)) {
            answerFailure(
                response, ApiOutcome::InvalidRequest, "The Idempotency-Key is not valid.", requestId,
                {{"errors", fieldErrorsJson({{"Idempotency-Key",
                                              "1 to 64 characters from A-Z, a-z, 0-9 and . _ : -"}})}});
            return;
        }
        key = *given;
    }

    CardOperationRecord record;
    record.source = OperationSourceKind::Api;
    record.address = request.remoteIp;
    // Never the name the header claims: only a login the gate found right names a user.
    record.user = request.verifiedUser;
    record.operation = write ? "write" : "read";
    if (values) {
        record.room = values->room;
        record.checkIn = values->checkIn;
        record.checkOut = values->checkOut;
    }
    record.requestId = requestId;
    record.idempotencyKey = key;
    // Made of the record's own address, user and key, as a later run makes it of the journal's
    // copy: the key is this sender's alone, now and after a restart.
    const std::optional<ScopedIdempotencyKey> scopedKey = ScopedIdempotencyKey::of(record);

    if (scopedKey) {
        // The key's promise rests on the journal: without it a restart would forget the write
        // and a retry would write a second key.
        const auto unavailable = [&] {
            answerFailure(
                response, ApiOutcome::JournalUnavailable,
                "The card journal cannot be written, so a write with an Idempotency-Key cannot be kept; "
                "the card was not touched.",
                requestId, {{"operation", record.operation}});
        };
        if (journal_ == nullptr || keys_ == nullptr || !journal_->writable()) {
            unavailable();
            return;
        }
        const IdempotencyStore::Claim claim =
            keys_->claim(*scopedKey, *values, std::chrono::steady_clock::now() + std::chrono::minutes(2));
        switch (claim.verdict) {
            case IdempotencyStore::Verdict::Finished:
                answerRecorded(*claim.first, response, requestId);
                return;
            case IdempotencyStore::Verdict::Interrupted:
                answerFailure(
                    response, ApiOutcome::Interrupted,
                    "A write with this Idempotency-Key started but never finished; the card may or may not "
                    "be written. Read the card, then write with a new key.",
                    requestId, {{"operation", record.operation}});
                return;
            case IdempotencyStore::Verdict::Reused:
                answerFailure(response, ApiOutcome::IdempotencyKeyReused,
                              "This Idempotency-Key was used with other card values.", requestId,
                              {{"operation", record.operation}});
                return;
            case IdempotencyStore::Verdict::StillRunning:
                answerFailure(response, ApiOutcome::InternalError,
                              "The first write with this Idempotency-Key is still running; try again.",
                              requestId, {{"operation", record.operation}});
                return;
            case IdempotencyStore::Verdict::Run:
                break;
        }
        // The desk records the write as started before its first frame, and stops it there when
        // it cannot: a program that ends mid-write leaves that record without its outcome, and
        // the key's repeat learns it was interrupted.
    }

    runCardOperation(values, response, record);
    record.time = clocks_.wallClock();
    finishOperation(record);
    if (scopedKey) {
        keys_->finish(*scopedKey, record);
    }
}

void ApiRouter::finishOperation(const CardOperationRecord& record) {
    // The desk journals the operation, as it does every other source's.
    noteOperation(record);
    if (sink_) {
        sink_(record);
    }
}

void ApiRouter::answerRecorded(const CardOperationRecord& first, HttpResponse& response,
                               const std::string& requestId) {
    const auto outcome = outcomeNamed(first.outcome).value_or(ApiOutcome::InternalError);
    if (outcome == ApiOutcome::Replied) {
        const std::string reply = first.reply.value_or("");
        answerJson(response, 200,
                   {{"outcome", "replied"},
                    {"operation", first.operation},
                    {"reply", desk_.decodeReply(reply)},
                    {"reply_hex", lowercaseHex(reply)},
                    {"reply_after_ms", first.replyAfterMs.value_or(0)},
                    {"request_id", first.requestId.value_or(requestId)}},
                   requestId);
        return;
    }
    nlohmann::json extras = {{"operation", first.operation}};
    if (outcome == ApiOutcome::PortLost) {
        extras["port"] = portJson();
    }
    answerFailure(response, outcome, first.message.value_or(""), first.requestId.value_or(requestId), extras);
    // The header names this request; the body is the first answer's.
    for (auto& [name, value] : response.extraHeaders) {
        if (name == "X-Request-Id") {
            value = requestId;
        }
    }
}

void ApiRouter::runCardOperation(const std::optional<CardWriteValues>& values, HttpResponse& response,
                                 CardOperationRecord& record) {
    const std::string& requestId = *record.requestId;
    const auto started = clocks_.steadyClock();
    std::optional<DeliveredReply> reply;
    std::optional<std::chrono::steady_clock::time_point> firstCommand;
    std::exception_ptr failure;
    // The desk journals operations of other origins itself; this one is journalled here.
    const OperationOriginScope origin(
        {OperationSourceKind::Api, record.address, record.user, record.requestId, record.idempotencyKey});
    try {
        // Request thread: the unit waits for the card turn; fields, sequence and reply are this
        // operation's alone.
        desk_.runAsOneCardOperation([&] {
            const std::uint64_t repliesBefore = desk_.replyCount();
            try {
                if (values) {
                    // Like the route: the window shows what was written.
                    desk_.writeCard({values->checkIn, values->checkOut, values->room});
                } else {
                    desk_.readCard();
                }
            } catch (...) {
                firstCommand = desk_.firstCommandAt();
                throw;
            }
            firstCommand = desk_.firstCommandAt();
            reply = desk_.replyDeliveredSince(repliesBefore);
        });
    } catch (...) {
        failure = std::current_exception();
    }
    record.durationMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(clocks_.steadyClock() - started).count();

    const auto fail = [&](ApiOutcome outcome, const std::string& message, nlohmann::json extras) {
        record.outcome = std::string(outcomeCode(outcome));
        record.message = message;
        extras["operation"] = record.operation;
        answerFailure(response, outcome, message, requestId, extras);
    };
    if (failure) {
        const CardFailure named = classifyCardFailure(failure, firstCommand.has_value());
        const bool namesPort =
            named.outcome == ApiOutcome::PortLost || named.outcome == ApiOutcome::PortUnavailable;
        fail(named.outcome, named.message,
             namesPort ? nlohmann::json{{"port", portJson()}} : nlohmann::json::object());
        return;
    }
    if (!reply) {
        fail(ApiOutcome::NoReply, "The encoder did not reply during this card operation.", {});
        return;
    }
    const std::int64_t afterMs =
        firstCommand
            ? std::max<std::int64_t>(
                  0, std::chrono::duration_cast<std::chrono::milliseconds>(reply->deliveredAt - *firstCommand)
                         .count())
            : 0;
    record.outcome = "replied";
    record.reply = reply->bytes;
    record.replyAfterMs = afterMs;
    answerJson(response, 200,
               {{"outcome", "replied"},
                {"operation", record.operation},
                {"reply", desk_.decodeReply(reply->bytes)},
                {"reply_hex", lowercaseHex(reply->bytes)},
                {"reply_after_ms", afterMs},
                {"request_id", requestId}},
               requestId);
}

void ApiRouter::noteOperation(const CardOperationRecord& record) {
    std::lock_guard lock(lastMutex_);
    last_ = record;
}

void ApiRouter::answerStatus(HttpResponse& response, const std::string& requestId) {
    const EncoderPresence presence = desk_.encoderPresence();
    nlohmann::json last = nullptr;
    {
        std::lock_guard lock(lastMutex_);
        if (last_) {
            last = {{"operation", last_->operation},
                    {"source", sourceKindName(last_->source)},
                    {"outcome", last_->outcome},
                    {"finished_at", formatUtcTime(last_->time)}};
        }
    }
    const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(clocks_.steadyClock() - startedAt_);
    answerJson(response, 200,
               {{"program_version", facts_.programVersion},
                {"api_version", 1},
                {"listen", {{"address", facts_.listenAddress}, {"port", facts_.listenPort}}},
                {"encoder",
                 {{"com_port", presence.comPort ? nlohmann::json(*presence.comPort) : nlohmann::json()},
                  {"device", presence.device ? nlohmann::json(*presence.device) : nlohmann::json()},
                  {"present", presence.present}}},
                {"card_operation_running", desk_.cardOperationRunning()},
                {"card_operations_waiting", desk_.cardOperationsWaiting()},
                {"last_operation", last},
                {"journal", journalHealthJson()},
                {"uptime_seconds", uptime.count()}},
               requestId);
}

void ApiRouter::answerJournal(const HttpRequest& request, HttpResponse& response,
                              const std::string& requestId) {
    FieldErrors errors;
    JournalQuery query;
    for (const auto& [name, bound] : {std::pair{"since", &query.since}, std::pair{"until", &query.until}}) {
        if (const auto text = findParam(request.params, name)) {
            *bound = parseUtcTime(*text);
            if (!*bound) {
                errors.push_back({name, "an RFC 3339 time such as 2026-12-16T03:00:00Z"});
            }
        }
    }
    if (const auto text = findParam(request.params, "room")) {
        if (const auto error = exactValueError(CardValue::RoomNumber, *text)) {
            errors.push_back({"room", *error});
        }
        query.room = std::string(*text);
    }
    const auto wholeNumber = [](std::string_view text, std::int64_t low,
                                std::int64_t high) -> std::optional<std::int64_t> {
        if (text.empty() || text.size() > 18 ||
            text.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        const std::int64_t value = std::stoll(std::string(text));
        return value >= low && value <= high ? std::optional(value) : std::nullopt;
    };
    if (const auto text = findParam(request.params, "limit")) {
        const auto limit = wholeNumber(*text, 1, 1000);
        if (!limit) {
            errors.push_back({"limit", "a whole number from 1 to 1000"});
        }
        query.limit = static_cast<std::size_t>(limit.value_or(1));
    }
    if (const auto text = findParam(request.params, "before")) {
        query.before = wholeNumber(*text, 1, INT64_MAX / 2);
        if (!query.before) {
            errors.push_back({"before", "the id of a record, from an earlier answer"});
        }
    }
    if (!errors.empty()) {
        answerFailure(response, ApiOutcome::InvalidRequest, "The journal query is not valid.", requestId,
                      {{"errors", fieldErrorsJson(errors)}});
        return;
    }
    std::optional<std::vector<JournalEntry>> entries = std::vector<JournalEntry>{};
    if (journal_ != nullptr) {
        try {
            entries = journal_->query(query);
        } catch (const std::exception& e) {
            answerFailure(response, ApiOutcome::InternalError,
                          std::string("The journal cannot be read: ") + e.what(), requestId);
            return;
        }
    }
    if (!entries) {
        // Queries share the disk with the card operations' records: a few at a time.
        answerFailure(response, ApiOutcome::JournalBusy,
                      "Other journal queries are running; try again shortly.", requestId);
        return;
    }
    // The newest `limit` that match, oldest first as the journal has always listed them.
    nlohmann::json records = nlohmann::json::array();
    for (auto it = entries->rbegin(); it != entries->rend(); ++it) {
        records.push_back(journalAnswerJson(*it));
    }
    nlohmann::json body = {{"records", records}};
    // The cursor to the page before this one, while there may be one: its oldest record's id.
    body["before"] = entries->size() == query.limit && !entries->empty() ? nlohmann::json(entries->back().id)
                                                                         : nlohmann::json(nullptr);
    answerJson(response, 200, body, requestId);
}

nlohmann::json ApiRouter::journalHealthJson() const {
    const JournalHealth health = journal_ != nullptr ? journal_->health() : JournalHealth{};
    return {
        {"writable", health.writable},
        {"last_error", health.lastError.empty() && journal_ != nullptr
                           ? nlohmann::json(nullptr)
                           : nlohmann::json(journal_ != nullptr ? health.lastError : "no journal is open")},
        {"oldest", health.oldest ? nlohmann::json(formatUtcTime(*health.oldest)) : nlohmann::json(nullptr)},
        {"bytes", health.bytes},
        {"records", health.records},
        {"unrecorded_operations", health.unrecorded},
        {"removed_by_size_cap", health.removedByCap}};
}

nlohmann::json ApiRouter::journalAnswerJson(const JournalEntry& entry) const {
    if (entry.summary) {
        return journalSummaryJson(entry.id, *entry.summary);
    }
    const CardOperationRecord& record = *entry.operation;
    nlohmann::json json = journalRecordJson(record);
    // The query's records keep their documented shape: the reply also as the desk decodes it,
    // and without the reply's delay and the error text, which only the database keeps.
    json["reply"] = record.reply ? nlohmann::json(desk_.decodeReply(*record.reply)) : nlohmann::json(nullptr);
    json.erase("reply_after_ms");
    json.erase("message");
    json["kind"] = "operation";
    json["id"] = entry.id;
    return json;
}

}  // namespace roomcard
