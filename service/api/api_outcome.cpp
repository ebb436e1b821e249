#include "service/api/api_outcome.h"

#include <array>
#include <utility>

#include "service/http/connection_guards.h"

namespace roomcard {

namespace {

struct OutcomeRow {
    ApiOutcome outcome;
    std::string_view code;
    int status;
};

constexpr std::array<OutcomeRow, 15> outcomeRows{{
    {ApiOutcome::Replied, "replied", 200},
    {ApiOutcome::NoReply, "no_reply", 504},
    {ApiOutcome::PortLost, "port_lost", 500},
    {ApiOutcome::PortUnavailable, "port_unavailable", 503},
    {ApiOutcome::Ending, "ending", 503},
    {ApiOutcome::QueueFull, "queue_full", 503},
    {ApiOutcome::JournalUnavailable, "journal_unavailable", 503},
    {ApiOutcome::JournalBusy, "journal_busy", 503},
    {ApiOutcome::Interrupted, "interrupted", 409},
    {ApiOutcome::IdempotencyKeyReused, "idempotency_key_reused", 422},
    {ApiOutcome::InvalidRequest, "invalid_request", 400},
    {ApiOutcome::UnsupportedMediaType, "unsupported_media_type", 415},
    {ApiOutcome::MethodNotAllowed, "method_not_allowed", 405},
    {ApiOutcome::NotFound, "not_found", 404},
    {ApiOutcome::InternalError, "internal_error", 500},
}};

const OutcomeRow& rowOf(ApiOutcome outcome) {
    for (const OutcomeRow& row : outcomeRows) {
        if (row.outcome == outcome) {
            return row;
        }
    }
    // Reached only for a value without a row; InternalError must stay last so that such a value
    // answers 500.
    return outcomeRows.back();
}

}  // namespace

std::string_view outcomeCode(ApiOutcome outcome) {
    return rowOf(outcome).code;
}

// Compares the exact text, so the journal's "started", which is no outcome, gives nothing.
std::optional<ApiOutcome> outcomeNamed(std::string_view code) {
    for (const OutcomeRow& row : outcomeRows) {
        if (row.code == code) {
            return row.outcome;
        }
    }
    return std::nullopt;
}

int outcomeStatus(ApiOutcome outcome) {
    return rowOf(outcome).status;
}

std::string_view statusText(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 415:
            return "Unsupported Media Type";
        case 422:
            return "Unprocessable Content";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Unknown";
    }
}

std::optional<int> retryAfterSeconds(ApiOutcome outcome) {
    switch (outcome) {
        case ApiOutcome::PortUnavailable:
            return 5;
        case ApiOutcome::QueueFull:
            return cardQueueRetryAfterSeconds;
        case ApiOutcome::Ending:
            return 10;
        case ApiOutcome::JournalUnavailable:
            return 30;
        case ApiOutcome::JournalBusy:
            return 1;
        default:
            return std::nullopt;
    }
}

bool encoderWasUsed(ApiOutcome outcome) {
    return outcome == ApiOutcome::Replied || outcome == ApiOutcome::NoReply ||
           outcome == ApiOutcome::PortLost;
}

bool isRefusal(ApiOutcome outcome) {
    switch (outcome) {
        case ApiOutcome::InvalidRequest:
        case ApiOutcome::UnsupportedMediaType:
        case ApiOutcome::MethodNotAllowed:
        case ApiOutcome::NotFound:
        case ApiOutcome::QueueFull:
        case ApiOutcome::Ending:
        case ApiOutcome::JournalUnavailable:
        case ApiOutcome::JournalBusy:
        case ApiOutcome::Interrupted:
        case ApiOutcome::IdempotencyKeyReused:
            return true;
        case ApiOutcome::Replied:
        case ApiOutcome::NoReply:
        case ApiOutcome::PortLost:
        case ApiOutcome::PortUnavailable:
        case ApiOutcome::InternalError:
            break;
    }
    return false;
}

}  // namespace roomcard
