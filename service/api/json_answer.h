#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "service/api/api_outcome.h"
#include "service/http/http_response.h"

namespace roomcard {

/// Fills `response` with a JSON answer: the status, the body, and the header lines every API
/// answer carries (X-Request-Id, Cache-Control).
void answerJson(HttpResponse& response, int status, const nlohmann::json& body, const std::string& requestId);

/// The one error shape: {"outcome", "message", "request_id"} and the `extras`' members, with
/// Retry-After for the outcomes that pass with time; the answer's outcome is `outcome`'s.
void answerError(HttpResponse& response, ApiOutcome outcome, std::string_view message,
                 const std::string& requestId, const nlohmann::json& extras = nlohmann::json::object());

}  // namespace roomcard
