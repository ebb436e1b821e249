/*
 * Announces to the metrics the answer kinds of each route, and turns a card queue refusal into its
 * outcome. Both use the same constants, so a counted refusal matches an announced kind.
 */
#include "app/http_front/expected_answers.h"

#include "service/access/access_gate.h"
#include "service/browser/browser_request_check.h"
#include "service/http/refusal_responses.h"

namespace roomcard {

namespace {

constexpr AnswerKind queueFullAnswer{503, {"queue_full", true}};
// Shares status 503 with a full queue; only the outcome's code tells the two apart.
constexpr AnswerKind queueShareFullAnswer{503, {"queue_share_full", true}};

constexpr AnswerKind cardQueueKinds[] = {queueFullAnswer, queueShareFullAnswer, programEndingAnswer};

bool waitsForTheCard(AnswerRoute route) {
    return route == AnswerRoute::RoomCard || route == AnswerRoute::ApiCards ||
           route == AnswerRoute::ApiCardsRead;
}

}  // namespace

AnswerOutcome cardQueueRefusalOutcome(CardQueueRefusal reason) {
    switch (reason) {
        case CardQueueRefusal::ShareFull:
            return queueShareFullAnswer.outcome;
        case CardQueueRefusal::QueueFull:
            // Leaves the switch for the final return, which also covers a value outside the
            // enumerators.
            break;
    }
    return queueFullAnswer.outcome;
}

void expectEveryAnswer(CardMetrics& metrics) {
    for (const AnswerRoute route : allAnswerRoutes) {
        metrics.expectAnswers(route, transportAnswerKinds());
        metrics.expectAnswers(route, BrowserRequestCheck::answerKinds());
        metrics.expectAnswers(route, AccessGate::answerKinds());
        // Without this test, routes that never queue would be announced with 503 queue_full too.
        if (waitsForTheCard(route)) {
            metrics.expectAnswers(route, cardQueueKinds);
        }
        metrics.expectAnswers(route, ownAnswerKinds(route));
    }
}

}  // namespace roomcard
