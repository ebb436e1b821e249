#pragma once

#include <exception>
#include <string>

#include "service/api/api_outcome.h"

namespace roomcard {

/// How a card operation that threw ended.
struct CardFailure {
    ApiOutcome outcome;
    std::string message;
};

/// Names the failure of a card operation: the program ending before it began, the device lost
/// during it, a port that never opened (the error came before the first command), or anything
/// else. One rule for the API's answer and the journal's record.
CardFailure classifyCardFailure(const std::exception_ptr& error, bool commandSent);

}  // namespace roomcard
