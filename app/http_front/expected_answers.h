#pragma once

#include "service/api/card_metrics.h"
#include "service/http/answer_outcome.h"
#include "service/http/card_queue_order.h"

namespace roomcard {

/// The card queue's refusal of a request that found it, or its client's share of it, full.
AnswerOutcome cardQueueRefusalOutcome(CardQueueRefusal reason);

/// A card request that the program's end kept from starting.
inline constexpr AnswerKind programEndingAnswer{503, {"ending", true}};

/// Tells the metrics every kind of answer each route can give: those of the transport, the
/// browser check and the access gate before any route, the card queue's before a card route, and
/// the route's own. Before the first request.
void expectEveryAnswer(CardMetrics& metrics);

}  // namespace roomcard
