#pragma once

#include <optional>
#include <string>
#include <utility>

#include "service/api/card_operation_record.h"

namespace roomcard {

/// An Idempotency-Key within the scope of its sender: the client's address and, when credentials
/// are set, the user whose login was right. The same key from another address, or of another
/// user, is another key: a client that knows or guesses a desk's key cannot claim it first and
/// so take the desk's answer, or have the desk's write refused.
///
/// of() is the one way to make one, for every key the store claims, finishes or releases and for
/// every record it takes in from an earlier run: a request's record and the journal's copy of it
/// carry the same address, user and key, so both land in the same scope.
class ScopedIdempotencyKey {
public:
    /// The scope of `record`'s key, from its address and its user (the verified one, never a
    /// claimed name); none when the record has no key.
    static std::optional<ScopedIdempotencyKey> of(const CardOperationRecord& record);

    /// What the store holds the key by. Each field is told apart by its length, so no address,
    /// user and key of one sender read as those of another.
    const std::string& text() const { return text_; }

private:
    explicit ScopedIdempotencyKey(std::string text) : text_(std::move(text)) {}

    std::string text_;
};

}  // namespace roomcard
