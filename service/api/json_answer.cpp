#include "service/api/json_answer.h"

namespace roomcard {

void answerJson(HttpResponse& response, int status, const nlohmann::json& body,
                const std::string& requestId) {
    response.statusCode = status;
    response.statusText = std::string(statusText(status));
    response.contentType = "application/json; charset=utf-8";
    // Texts from the encoder or a client that are not UTF-8 become U+FFFD rather than an
    // exception that would turn a finished card operation into an error answer.
    response.bodyText = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    response.extraHeaders.emplace_back("X-Request-Id", requestId);
    response.extraHeaders.emplace_back("Cache-Control", "no-store");
}

void answerError(HttpResponse& response, ApiOutcome outcome, std::string_view message,
                 const std::string& requestId, const nlohmann::json& extras) {
    nlohmann::json body = {
        {"outcome", outcomeCode(outcome)}, {"message", message}, {"request_id", requestId}};
    for (const auto& [name, value] : extras.items()) {
        body[name] = value;
    }
    answerJson(response, outcomeStatus(outcome), body, requestId);
    response.outcome = answerKind(outcome).outcome;
    if (const auto seconds = retryAfterSeconds(outcome)) {
        response.extraHeaders.emplace_back("Retry-After", std::to_string(*seconds));
    }
}

}  // namespace roomcard
