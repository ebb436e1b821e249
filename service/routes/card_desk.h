#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace roomcard {

/// The values a request puts into the clerk's card fields: check-in, check-out, room number.
struct CardFieldValues {
    std::string_view checkIn;
    std::string_view checkOut;
    std::string_view roomNumber;
};

/// What the card route needs of the main window.
class CardDesk {
public:
    virtual ~CardDesk() = default;
    /// Runs `operation` as one card operation: no other card operation starts before it returns.
    virtual void runAsOneCardOperation(const std::function<void()>& operation) = 0;
    /// Shows `values` in the card fields; returns once they are set.
    virtual void showCardFields(const CardFieldValues& values) = 0;
    /// Runs the read-card sequence; returns when it has ended.
    virtual void readCard() = 0;
    /// Shows `values` in the card fields and writes the card record they make, in one step of
    /// the window thread, so that what is written is what the request gave; returns when the
    /// write-card sequence has ended.
    virtual void writeCard(const CardFieldValues& values) = 0;
    /// How many encoder replies have been delivered since the start; marks the start of an
    /// operation for replySince().
    virtual std::uint64_t replyCount() const = 0;
    /// The text of the latest encoder reply when one has been delivered since `count` was read
    /// from replyCount(), else the empty text; read as a whole.
    virtual std::string replySince(std::uint64_t count) const = 0;
};

}  // namespace roomcard
