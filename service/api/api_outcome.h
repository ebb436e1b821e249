#pragma once

#include <optional>
#include <string_view>

#include "service/http/answer_outcome.h"

namespace roomcard {

/// Every answer of the API but a reply, each with its one status. A card operation ends in one
/// of the first five; the rest refuse a request before or instead of the encoder.
enum class ApiOutcome {
    Replied,
    NoReply,
    PortLost,
    PortUnavailable,
    Ending,
    QueueFull,
    JournalUnavailable,
    JournalBusy,
    Interrupted,
    IdempotencyKeyReused,
    InvalidRequest,
    UnsupportedMediaType,
    MethodNotAllowed,
    NotFound,
    InternalError,
};

/// The outcome's code in answers and the journal, for example "no_reply".
std::string_view outcomeCode(ApiOutcome outcome);

/// The outcome named by `code`; nothing for a code the API does not give.
std::optional<ApiOutcome> outcomeNamed(std::string_view code);

/// The HTTP status that carries the outcome, with its status text.
int outcomeStatus(ApiOutcome outcome);
std::string_view statusText(int status);

/// Seconds a client waits before it tries again, for the outcomes that pass with time (a port
/// plugged in, a queue drained, a restarted program); nothing for the others.
std::optional<int> retryAfterSeconds(ApiOutcome outcome);

/// True for the outcomes in which the encoder was used: only these are the answer to a repeat
/// of the same idempotency key, since any other left the card untouched and a retry may run.
bool encoderWasUsed(ApiOutcome outcome);

/// True for the outcomes that turn a request away without the encoder (a wrong request, a full
/// queue, the program's end, the journal, a key's conflict): the metrics count them as refusals.
bool isRefusal(ApiOutcome outcome);

/// The outcome as an answer carries it for the metrics: its code, a refusal when isRefusal(), and
/// its status.
AnswerKind answerKind(ApiOutcome outcome);

}  // namespace roomcard
