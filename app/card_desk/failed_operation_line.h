#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "base/clerk_texts.h"

namespace roomcard {

/// The two card operations, as the clerk's lines tell them apart.
enum class CardOperationKind { read, write };

/// A line of the activity log for the clerk: the room first (when the operation has one), then
/// the text, in the run's language and in Big5. The caller gives it the "** " of the encoder's
/// lines.
std::string clerkOperationLine(std::string_view room, ClerkTextId text,
                               std::initializer_list<std::string_view> values = {});

/// How a card operation on COM`comNumber` ended, for its line: nothing for one the encoder
/// answered; else the line that says what went wrong and what to do. `failure` is empty for an
/// operation that ran to its end; `commandSent` tells whether a frame went to the encoder.
std::optional<std::string> failedOperationLine(CardOperationKind operation, std::string_view room,
                                               std::uint16_t comNumber, const std::exception_ptr& failure,
                                               bool commandSent, bool replied);

/// The text for an operation whose client left before its turn.
ClerkTextId clientLeftText(CardOperationKind operation);

}  // namespace roomcard
