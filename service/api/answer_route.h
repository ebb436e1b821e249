#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "service/http/answer_outcome.h"

namespace roomcard {

/// The routes the metrics count answers by: a fixed list, never the path as sent, so that no
/// client can make series of its own.
enum class AnswerRoute {
    RoomCard,
    Index,
    CleanScreen,
    ApiStatus,
    ApiCards,
    ApiCardsRead,
    ApiJournal,
    OpenApi,
    Metrics,
    Other,
};

inline constexpr std::array allAnswerRoutes{
    AnswerRoute::RoomCard, AnswerRoute::Index,        AnswerRoute::CleanScreen, AnswerRoute::ApiStatus,
    AnswerRoute::ApiCards, AnswerRoute::ApiCardsRead, AnswerRoute::ApiJournal,  AnswerRoute::OpenApi,
    AnswerRoute::Metrics,  AnswerRoute::Other,
};

/// The document the metrics are served under.
inline constexpr std::string_view metricsPath = "/metrics";

/// The route's label value, for example "api_cards_read".
std::string_view answerRouteName(AnswerRoute route);

/// The route that answers `document` (the decoded path); Other for any document not listed, and
/// for a request refused before its path was read.
AnswerRoute answerRouteOf(std::string_view document);

/// Every kind of answer that the route's own handler gives, once the request has reached it.
std::vector<AnswerKind> ownAnswerKinds(AnswerRoute route);

}  // namespace roomcard
