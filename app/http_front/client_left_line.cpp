/*
 * Words the clerk's line for a card request whose client left the queue: it reads the request as
 * the API or the plain route would, then tells read from write.
 */
#include "app/http_front/client_left_line.h"

#include <variant>

#include "app/card_desk/failed_operation_line.h"
#include "service/api/api_paths.h"
#include "service/api/api_router.h"
#include "service/api/card_request_body.h"
#include "service/routes/routes.h"

namespace roomcard {

std::string clientLeftClerkLine(const HttpRequest& request) {
    if (ApiRouter::handles(request)) {
        // Any other API path is taken for a write, so callers must pass card requests only.
        if (request.document == apiCardReadPath) {
            return clerkOperationLine("", clientLeftText(CardOperationKind::read));
        }
        // A body that is refused names no room; its values are checked to their exact digits.
        const auto parsed = parseCardWriteBody(request.formText);
        const auto* values = std::get_if<CardWriteValues>(&parsed);
        return clerkOperationLine(values != nullptr ? values->room : "",
                                  clientLeftText(CardOperationKind::write));
    }
    const RoomCardAsked asked = roomCardAsked(request);
    if (!asked.write) {
        return clerkOperationLine("", clientLeftText(CardOperationKind::read));
    }
    // A write without a usable room still gets its line, with the room left empty.
    return clerkOperationLine(asked.room.value_or(""), clientLeftText(CardOperationKind::write));
}

}  // namespace roomcard
