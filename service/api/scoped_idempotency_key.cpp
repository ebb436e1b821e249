#include "service/api/scoped_idempotency_key.h"

namespace roomcard {

namespace {

/// "-" for a field that is absent, else its length, ":" and its bytes: a user name may hold any
/// byte, and an absent user must not read as an empty one.
void appendField(std::string& text, const std::optional<std::string>& field) {
    if (!field) {
        text += '-';
        return;
    }
    text += std::to_string(field->size());
    text += ':';
    text += *field;
}

}  // namespace

std::optional<ScopedIdempotencyKey> ScopedIdempotencyKey::of(const CardOperationRecord& record) {
    if (!record.idempotencyKey) {
        return std::nullopt;
    }
    std::string text;
    appendField(text, record.address);
    appendField(text, record.user);
    // The key comes last: the fields before it have ends of their own.
    text += *record.idempotencyKey;
    return ScopedIdempotencyKey(std::move(text));
}

}  // namespace roomcard
