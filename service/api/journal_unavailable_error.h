#pragma once

#include <stdexcept>

namespace roomcard {

/// A card operation whose promise rests on its record (a write with an Idempotency-Key) stopped
/// before its first frame, because its start could not be written: the card was not touched.
class JournalUnavailableError : public std::runtime_error {
public:
    JournalUnavailableError()
        : std::runtime_error(
              "The card journal cannot be written, so a write with an Idempotency-Key cannot be kept; the "
              "card "
              "was not touched.") {}
};

}  // namespace roomcard
