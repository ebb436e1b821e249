#include "service/api/api_router.h"

#include <exception>
#include <stdexcept>
#include <variant>

#include "encoder/card_turn.h"
#include "encoder/port_lost_error.h"
#include "service/api/api_paths.h"
#include "service/api/card_request_body.h"
#include "service/api/json_answer.h"
#include "service/api/request_id.h"
#include "service/api/utc_time.h"

namespace roomcard {

namespace {

constexpr std::string_view apiRoot = "/api/v1";
constexpr std::string_view writePath = apiCardWritePath;
constexpr std::string_view readPath = apiCardReadPath;
constexpr std::string_view statusPath = apiStatusPath;

nlohmann::json fieldErrorsJson(const FieldErrors& errors) {
    nlohmann::json list = nlohmann::json::array();
    for (const FieldError& error : errors) {
        list.push_back(
            {{"field", error.field.empty() ? nlohmann::json(nullptr) : nlohmann::json(error.field)},
             {"message", error.message}});
    }
    return list;
}

void answerMethodNotAllowed(HttpResponse& response, const std::string& requestId, const char* allowed) {
    answerError(response, ApiOutcome::MethodNotAllowed, std::string("This path takes ") + allowed + " only.",
                requestId);
    response.extraHeaders.emplace_back("Allow", allowed);
}

std::string lowercaseHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

std::string_view sourceKindName(OperationSourceKind kind) {
    switch (kind) {
        case OperationSourceKind::Http:
            return "http";
        case OperationSourceKind::Api:
            return "api";
        case OperationSourceKind::Operator:
            return "operator";
    }
    return "operator";
}

}  // namespace

ApiRouter::ApiRouter(CardApiDesk& desk, ApiProgramFacts facts, ApiClocks clocks)
    : desk_(desk), facts_(std::move(facts)), clocks_(std::move(clocks)), startedAt_(clocks_.steadyClock()) {}

bool ApiRouter::handles(const HttpRequest& request) {
    const std::string_view document = request.document;
    return document == apiRoot || document.substr(0, apiRoot.size() + 1) == "/api/v1/";
}

bool ApiRouter::mayBlock(const HttpRequest& request) {
    return isApiCardPath(request.document);
}

void ApiRouter::route(const HttpRequest& request, HttpResponse& response) {
    const std::string requestId = requestIdFor(request);
    try {
        if (request.document == writePath || request.document == readPath) {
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
        } else {
            // The OpenAPI document (/api/v1/openapi.json) and the journal get their routes here.
            answerError(response, ApiOutcome::NotFound, "There is no such path in this API.", requestId);
        }
    } catch (const std::exception& e) {
        response = HttpResponse{};
        answerError(response, ApiOutcome::InternalError, e.what(), requestId);
    }
}

void ApiRouter::routeCards(const HttpRequest& request, HttpResponse& response, const std::string& requestId,
                           bool write) {
    std::optional<CardWriteValues> values;
    if (write) {
        auto parsed = parseCardWriteBody(request.formText);
        if (auto* errors = std::get_if<FieldErrors>(&parsed)) {
            answerError(response, ApiOutcome::InvalidRequest, "The card values are not valid.", requestId,
                        {{"errors", fieldErrorsJson(*errors)}});
            return;
        }
        values = std::get<CardWriteValues>(std::move(parsed));
    } else if (const FieldErrors errors = checkCardReadBody(request.formText); !errors.empty()) {
        answerError(response, ApiOutcome::InvalidRequest, "A card read takes no values.", requestId,
                    {{"errors", fieldErrorsJson(errors)}});
        return;
    }

    CardOperationRecord record;
    record.source = OperationSourceKind::Api;
    record.address = request.remoteIp;
    if (!request.authUsername.empty()) {
        record.user = request.authUsername;
    }
    record.operation = write ? "write" : "read";
    if (values) {
        record.room = values->room;
        record.checkIn = values->checkIn;
        record.checkOut = values->checkOut;
    }
    record.requestId = requestId;
    runCardOperation(values, response, record);
    record.time = clocks_.wallClock();
    noteOperation(record);
    if (sink_) {
        sink_(record);
    }
}

void ApiRouter::runCardOperation(const std::optional<CardWriteValues>& values, HttpResponse& response,
                                 CardOperationRecord& record) {
    const std::string& requestId = *record.requestId;
    const auto started = clocks_.steadyClock();
    std::optional<DeliveredReply> reply;
    std::optional<std::chrono::steady_clock::time_point> firstCommand;
    std::exception_ptr failure;
    try {
        // Request thread: the unit waits for the card turn; fields, sequence and reply are this
        // operation's alone.
        desk_.runAsOneCardOperation([&] {
            const std::uint64_t repliesBefore = desk_.replyCount();
            try {
                if (values) {
                    // Like the route: the window shows what was written.
                    desk_.setCardFieldText(CardFieldName::CheckIn, values->checkIn);
                    desk_.setCardFieldText(CardFieldName::CheckOut, values->checkOut);
                    desk_.setCardFieldText(CardFieldName::RoomNo, values->room);
                    desk_.btnWriteCardClick();
                } else {
                    desk_.btnReadClick();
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
        answerError(response, outcome, message, requestId, extras);
    };
    const auto port = [&] {
        const EncoderPresence presence = desk_.encoderPresence();
        return nlohmann::json{{"port", presence.comPort
                                           ? nlohmann::json("COM" + std::to_string(*presence.comPort))
                                           : nlohmann::json()}};
    };
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CardTurn::Closed& e) {
            fail(ApiOutcome::Ending, "The program is ending; the card operation was not started.", {});
        } catch (const PortLostError& e) {
            fail(ApiOutcome::PortLost, e.what(), port());
        } catch (const std::invalid_argument& e) {
            // A card record the write frame refuses: the stored card fields are at fault.
            fail(ApiOutcome::InternalError, e.what(), {});
        } catch (const std::exception& e) {
            // Failing before the first command means the port never opened: no device, a device
            // held by another program, or no port chosen. The text is the port's own.
            fail(firstCommand ? ApiOutcome::InternalError : ApiOutcome::PortUnavailable, e.what(),
                 firstCommand ? nlohmann::json::object() : port());
        }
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
                {"uptime_seconds", uptime.count()}},
               requestId);
}

}  // namespace roomcard
