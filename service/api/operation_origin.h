#pragma once

#include <optional>
#include <string>

#include "service/api/card_operation_record.h"

namespace roomcard {

/// Who runs the card operations started on this thread: a card sequence always runs on the
/// thread that asked for it, so the record of an operation learns its origin here.
struct OperationOrigin {
    OperationSourceKind source = OperationSourceKind::Operator;
    std::optional<std::string> address;
    std::optional<std::string> user;
    std::optional<std::string> requestId;
    std::optional<std::string> idempotencyKey;
};

/// This thread's origin: the operator unless a scope says otherwise.
const OperationOrigin& currentOperationOrigin();

/// Sets this thread's origin for its lifetime, then restores the one before.
class OperationOriginScope {
public:
    explicit OperationOriginScope(OperationOrigin origin);
    ~OperationOriginScope();
    OperationOriginScope(const OperationOriginScope&) = delete;
    OperationOriginScope& operator=(const OperationOriginScope&) = delete;

private:
    OperationOrigin previous_;
};

}  // namespace roomcard
