#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace roomcard {

/// Who asked for a card operation.
enum class OperationSourceKind { Http, Api, Operator };

/// One card operation as the journal keeps it: from any source, never with a password.
struct CardOperationRecord {
    std::chrono::system_clock::time_point time;  ///< when it finished (or started, for "started")
    OperationSourceKind source = OperationSourceKind::Operator;
    std::optional<std::string> address;  ///< the client's address; none for the operator
    std::optional<std::string> user;     ///< the client's user name when credentials are set
    std::string operation;               ///< "write" or "read"
    std::optional<std::string> room;
    std::optional<std::string> checkIn;
    std::optional<std::string> checkOut;
    std::string outcome;               ///< an outcome code, or "started"
    std::optional<std::string> reply;  ///< the reply's bytes, as received
    std::optional<std::int64_t> durationMs;
    std::optional<std::int64_t> replyAfterMs;
    std::optional<std::string> requestId;
    std::optional<std::string> idempotencyKey;
    std::optional<std::string> message;  ///< the error text of a failed operation
};

}  // namespace roomcard
