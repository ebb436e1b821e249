#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "service/http_request.h"
#include "service/http_response.h"

namespace roomcard {

/// The values a request puts into the clerk's card fields: check-in, check-out, room number.
struct CardFieldValues {
    std::string_view checkIn;
    std::string_view checkOut;
    std::string_view roomNumber;
};

/// What the card route needs of the main window.
class CardDesk {
public:
    virtual ~CardDesk() = default;
    /// Runs `operation` as one card operation: no other card operation starts before it returns.
    virtual void runAsOneCardOperation(const std::function<void()>& operation) = 0;
    /// Shows `values` in the card fields; returns once they are set.
    virtual void showCardFields(const CardFieldValues& values) = 0;
    /// Runs the read-card sequence; returns when it has ended.
    virtual void readCard() = 0;
    /// Shows `values` in the card fields and writes the card record they make, in one step of
    /// the window thread, so that what is written is what the request gave; returns when the
    /// write-card sequence has ended.
    virtual void writeCard(const CardFieldValues& values) = 0;
    /// How many encoder replies have been delivered since the start; marks the start of an
    /// operation for replySince().
    virtual std::uint64_t replyCount() const = 0;
    /// The text of the latest encoder reply when one has been delivered since `count` was read
    /// from replyCount(), else the empty text; read as a whole.
    virtual std::string replySince(std::uint64_t count) const = 0;
};

/// Answers a request by its document: "/index.html" the test page, "/ROOMCARD" (letter case not
/// counting) the card operation, "/CleanScreen.html" the table page, a GET or HEAD of
/// "/api/v1/openapi.json" the API's description, anything else nothing.
/// Runs on the thread that serves the request; the card operation blocks it for its sequence.
/// Errors of the card sequence propagate to the caller.
void routeRequest(const HttpRequest& request, HttpResponse& response, CardDesk& desk,
                  std::chrono::system_clock::time_point now);

/// True when the request's route needs the card turn: a card operation with its three values,
/// or the API's card write or read. Such requests wait in the listener's card queue.
bool needsCardTurn(const HttpRequest& request);

/// True when routeRequest() or the API may block on the request: those that need the card turn,
/// and the API's journal, which reads files. Every other route only computes its answer.
bool routeMayBlock(const HttpRequest& request);

/// The answer to a card request refused because too many wait already: 503 with Retry-After.
HttpResponse cardQueueFullResponse(const HttpRequest& request);

/// The encoder log line (without its "** ") for a waiting card request whose client left.
std::string clientLeftLogText(const HttpRequest& request);

}  // namespace roomcard
