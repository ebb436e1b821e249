#pragma once

#include <string>

#include "service/http/http_request.h"

namespace roomcard {

/// The clerk's line (without its "** ") for a card request dropped from the queue because its
/// client left before its turn: the room of a write first, when the request names one that can
/// be a room number, then what was not done.
std::string clientLeftClerkLine(const HttpRequest& request);

}  // namespace roomcard
