#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "service/http/http_request.h"
#include "service/http/http_response.h"
#include "service/routes/card_desk.h"

namespace roomcard {

/// Answers a request by its document: "/index.html" the test page, "/ROOMCARD" (letter case not
/// counting) the card operation, "/CleanScreen.html" the table page, anything else nothing. The
/// API under /api/v1/, its description included, has a router of its own.
/// Runs on the thread that serves the request; the card operation blocks it for its sequence.
/// Errors of the card sequence propagate to the caller.
void routeRequest(const HttpRequest& request, HttpResponse& response, CardDesk& desk,
                  std::chrono::system_clock::time_point now);

/// True when the request's route needs the card turn: a card operation with its three values.
/// Such requests wait in the listener's card queue.
bool routeNeedsCardTurn(const HttpRequest& request);

/// True when routeRequest() may block on the request: those that need the card turn. Every other
/// route only computes its answer.
bool routeMayBlock(const HttpRequest& request);

/// The answer to a card request refused because too many wait already: 503 with Retry-After.
HttpResponse cardQueueFullResponse(const HttpRequest& request);

/// What a card request of the route asks for: a read, or a write of `room`. The room is kept only
/// when it is what a room number can be: it goes into lines among the encoder's, and a client's
/// bytes must not forge or break one.
struct RoomCardAsked {
    bool write = false;
    std::optional<std::string> room;
};
RoomCardAsked roomCardAsked(const HttpRequest& request);

/// The encoder log line (without its "** ") for a waiting card request whose client left.
std::string clientLeftLogText(const HttpRequest& request);

}  // namespace roomcard
