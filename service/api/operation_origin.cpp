/*
 * Keeps one origin per thread; nested scopes chain through the values they save, so they must end
 * in reverse order of creation.
 */
#include "service/api/operation_origin.h"

#include <utility>

namespace roomcard {

namespace {

thread_local OperationOrigin current;

}  // namespace

const OperationOrigin& currentOperationOrigin() {
    return current;
}

OperationOriginScope::OperationOriginScope(OperationOrigin origin)
    : previous_(std::exchange(current, std::move(origin))) {}

OperationOriginScope::~OperationOriginScope() {
    current = std::move(previous_);
}

}  // namespace roomcard
