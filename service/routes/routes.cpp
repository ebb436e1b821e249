#include "service/routes/routes.h"

#include <algorithm>
#include <string>

#include "base/card_values.h"
#include "service/http/ascii_case.h"
#include "service/http/connection_guards.h"
#include "service/http/param_lookup.h"
#include "service/http/url_decoding.h"
#include "service/http/whole_number.h"
#include "service/routes/fixed_pages.h"
#include "service/routes/test_page_timestamp.h"

namespace roomcard {

namespace {

void answerTestPage(HttpResponse& response, std::chrono::system_clock::time_point now) {
    response.bodyText = std::string(testPageText()) + formatTestPageTimestamp(now);
    response.resetSessionCookie();
}

void answerTablePage(HttpResponse& response) {
    response.bodyText = std::string(tablePageText());
    response.resetSessionCookie();
}

/// Refuses the request when a card value it gives could not go into its field as it stands: a
/// control byte would end or forge the encoder's frame, a byte above 0x7E is half a character the
/// card cannot hold, and a longer value would be cut into another room's key. An escape that
/// decoding drops ("%00", a "%" without two hexadecimal digits) is refused too: what would be left
/// is a value the client never wrote ("01%001" would go in as "011"). The answer names the first
/// bad value, so that a front desk can tell what to change.
bool refuseBadCardValue(const HttpRequest& request, HttpResponse& response) {
    static constexpr std::pair<std::string_view, CardValue> values[] = {
        {"ci", CardValue::CheckIn}, {"co", CardValue::CheckOut}, {"roomno", CardValue::RoomNumber}};
    for (const auto& [name, value] : values) {
        std::optional<std::string> expected;
        const std::optional<std::size_t> index = findParamIndex(request.params, name);
        if (index && *index < request.rawParams.size() && holdsUnsafeEscape(request.rawParams[*index])) {
            expected = "percent escapes of two hexadecimal digits other than %00 only";
        } else if (const std::optional<std::string_view> text = findParam(request.params, name)) {
            expected = fieldValueError(value, *text);
        }
        if (expected) {
            response.statusCode = 400;
            response.statusText = "Bad Request";
            response.contentType = "text/plain";
            response.bodyText = std::string(name) + ": " + *expected;
            return true;
        }
    }
    return false;
}

/// Sets the three fields, reads or writes a card and answers with the reply the encoder gave
/// during this operation (the latest, when it gave several; nothing when it gave none).
void runCardOperation(const HttpRequest& request, HttpResponse& response, CardDesk& desk) {
    const std::vector<std::string>& params = request.params;
    if (refuseBadCardValue(request, response)) {
        return;
    }
    // A missing or empty value is no error: nothing is set and the answer stays empty. Checking
    // before entering the unit spares the request a wait behind another card operation.
    if (!findParam(params, "ci") || !findParam(params, "co") || !findParam(params, "roomno")) {
        return;
    }
    // Request thread: the unit blocks until no other card operation runs, then the fields are
    // handed to the window thread and the sequence runs here, on this thread.
    desk.runAsOneCardOperation([&] {
        // A reply from before this operation tells nothing about this card: a front desk that
        // got it back would take a card that was never written for a written one.
        const std::uint64_t repliesBefore = desk.replyCount();
        const CardFieldValues values{*findParam(params, "ci"), *findParam(params, "co"),
                                     *findParam(params, "roomno")};
        const std::int32_t beep = readWholeNumber(findParam(params, "beep").value_or(std::string_view()));
        if (beep >= 1) {
            desk.writeCard(values);
        } else {
            // A read shows the request's values too, as the clerk's window always has.
            desk.showCardFields(values);
            desk.readCard();
        }
        // Read inside the unit, so that the reply is this operation's, never a later one's.
        response.bodyText = desk.replySince(repliesBefore);
    });
}

}  // namespace

void routeRequest(const HttpRequest& request, HttpResponse& response, CardDesk& desk,
                  std::chrono::system_clock::time_point now) {
    if (request.document == "/index.html") {
        answerTestPage(response, now);
    } else if (toUpperAscii(request.document) == "/ROOMCARD") {
        runCardOperation(request, response, desk);
    } else if (request.document == "/CleanScreen.html") {
        answerTablePage(response);
    }
}

bool routeNeedsCardTurn(const HttpRequest& request) {
    // Without its three values the card route touches nothing, so it need not wait.
    const std::vector<std::string>& params = request.params;
    return toUpperAscii(request.document) == "/ROOMCARD" && findParam(params, "ci") &&
           findParam(params, "co") && findParam(params, "roomno");
}

bool routeMayBlock(const HttpRequest& request) {
    return routeNeedsCardTurn(request);
}

HttpResponse cardQueueFullResponse(const HttpRequest&) {
    HttpResponse response;
    response.statusCode = 503;
    response.statusText = "Service Unavailable";
    response.contentType = "text/plain";
    response.bodyText = "Too many card operations are waiting; try again shortly.";
    response.extraHeaders.emplace_back("Retry-After", std::to_string(cardQueueRetryAfterSeconds));
    return response;
}

std::string clientLeftLogText(const HttpRequest& request) {
    const std::string who =
        "client " + (request.remoteIp.empty() ? std::string("?") : request.remoteIp) + " left; ";
    const std::int32_t beep = readWholeNumber(findParam(request.params, "beep").value_or(std::string_view()));
    if (beep < 1) {
        return who + "card read not run";
    }
    // The room goes into the line only when it is what a room number can be: the line stands
    // among the encoder's, and a client's bytes must not forge or break one.
    const std::string_view room = findParam(request.params, "roomno").value_or(std::string_view());
    const bool printable = room.size() <= 4 && std::all_of(room.begin(), room.end(),
                                                           [](char c) { return c >= 0x21 && c <= 0x7E; });
    if (!printable) {
        return who + "card write not run";
    }
    return who + "card for room " + std::string(room) + " not written";
}

}  // namespace roomcard
