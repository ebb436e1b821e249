/*
 * Sorts request documents into a fixed set of routes, gives each route a short text name, and
 * lists the kinds of answer a route can give by itself. Paths are matched first against a table of
 * exact ones, then against the test for card routes, and anything else becomes the catch-all
 * route. The answer lists for API routes are built from outcomes through the same mapping, so they
 * follow it when it changes. Nothing here keeps state.
 */
#include "service/api/answer_route.h"

#include <initializer_list>

#include "service/api/api_outcome.h"
#include "service/api/api_paths.h"
#include "service/routes/routes.h"

namespace roomcard {

namespace {

// Keeps the order given and does not merge outcomes that map to the same kind.
std::vector<AnswerKind> apiKinds(std::initializer_list<ApiOutcome> outcomes) {
    std::vector<AnswerKind> kinds;
    for (const ApiOutcome outcome : outcomes) {
        kinds.push_back(answerKind(outcome));
    }
    return kinds;
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when a route is added. The names are literals, so the returned view stays valid.
std::string_view answerRouteName(AnswerRoute route) {
    switch (route) {
        case AnswerRoute::RoomCard:
            return "roomcard";
        case AnswerRoute::Index:
            return "index";
        case AnswerRoute::CleanScreen:
            return "clean_screen";
        case AnswerRoute::ApiStatus:
            return "api_status";
        case AnswerRoute::ApiCards:
            return "api_cards";
        case AnswerRoute::ApiCardsRead:
            return "api_cards_read";
        case AnswerRoute::ApiJournal:
            return "api_journal";
        case AnswerRoute::OpenApi:
            return "openapi";
        case AnswerRoute::Metrics:
            return "metrics";
        case AnswerRoute::Other:
            break;
    }
    return "other";
}

AnswerRoute answerRouteOf(std::string_view document) {
    static constexpr std::pair<std::string_view, AnswerRoute> exact[] = {
        {testPagePath, AnswerRoute::Index},           {tablePagePath, AnswerRoute::CleanScreen},
        {apiStatusPath, AnswerRoute::ApiStatus},      {apiCardWritePath, AnswerRoute::ApiCards},
        {apiCardReadPath, AnswerRoute::ApiCardsRead}, {apiJournalPath, AnswerRoute::ApiJournal},
        {apiOpenApiPath, AnswerRoute::OpenApi},       {metricsPath, AnswerRoute::Metrics},
    };
    // Compared byte for byte, so a trailing slash or another letter case does not match. An exact
    // path wins even if isCardRoute() would accept it too.
    for (const auto& [path, route] : exact) {
        if (document == path) {
            return route;
        }
    }
    return isCardRoute(document) ? AnswerRoute::RoomCard : AnswerRoute::Other;
}

std::vector<AnswerKind> ownAnswerKinds(AnswerRoute route) {
    using enum ApiOutcome;
    switch (route) {
        case AnswerRoute::RoomCard: {
            // Copied element by element, because the card route supplies its own collection of
            // kinds rather than API outcomes.
            const auto kinds = cardRouteAnswerKinds();
            return {kinds.begin(), kinds.end()};
        }
        case AnswerRoute::ApiCards:
            return apiKinds({Replied, NoReply, PortLost, PortUnavailable, Ending, QueueFull,
                             JournalUnavailable, Interrupted, IdempotencyKeyReused, InvalidRequest,
                             UnsupportedMediaType, MethodNotAllowed, InternalError});
        // The outcomes for writing a card, less JournalUnavailable, Interrupted and
        // IdempotencyKeyReused. An outcome newly shared by both routes has to be added to both
        // lists.
        case AnswerRoute::ApiCardsRead:
            return apiKinds({Replied, NoReply, PortLost, PortUnavailable, Ending, QueueFull, InvalidRequest,
                             UnsupportedMediaType, MethodNotAllowed, InternalError});
        case AnswerRoute::ApiStatus:
        case AnswerRoute::OpenApi: {
            // A default-made AnswerKind stands for the plain 200, as in the case for other
            // documents below. It comes first, followed by the error kinds.
            std::vector<AnswerKind> kinds{AnswerKind{}};
            kinds.push_back(answerKind(MethodNotAllowed));
            return kinds;
        }
        case AnswerRoute::ApiJournal: {
            std::vector<AnswerKind> kinds{AnswerKind{}};
            for (const AnswerKind& kind :
                 apiKinds({InvalidRequest, JournalBusy, MethodNotAllowed, InternalError})) {
                kinds.push_back(kind);
            }
            return kinds;
        }
        case AnswerRoute::Other:
            // Any document nobody serves is an empty 200; one under /api/v1/ is the API's 404.
            return {AnswerKind{}, answerKind(NotFound)};
        // Named rather than covered by a default, so that a new route has to be placed
        // deliberately. These give the plain 200 alone.
        case AnswerRoute::Index:
        case AnswerRoute::CleanScreen:
        case AnswerRoute::Metrics:
            break;
    }
    return {AnswerKind{}};
}

}  // namespace roomcard
