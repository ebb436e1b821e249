#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/routes/card_desk.h"

namespace roomcard {

/// An encoder reply as the window received it: its exact bytes and when it was delivered.
struct DeliveredReply {
    std::string bytes;
    std::chrono::steady_clock::time_point deliveredAt;
};

/// The encoder's port as the status shows it, found without opening the port.
struct EncoderPresence {
    std::optional<std::uint16_t> comPort;  ///< none when no port is chosen
    std::optional<std::string> device;     ///< the device the port number opens
    bool present = false;                  ///< the device exists now
};

/// What the API needs of the main window beyond the route's card desk. The card turn, the card
/// fields and the replies are the same the route and the buttons use.
class CardApiDesk : public CardDesk {
public:
    /// The latest reply, when one has been delivered since `count` was read from replyCount();
    /// read as a whole.
    virtual std::optional<DeliveredReply> replyDeliveredSince(std::uint64_t count) const = 0;
    /// When the latest card sequence handed its first command to the port; nothing when it
    /// ended before that. Read inside the unit that ran the sequence.
    virtual std::optional<std::chrono::steady_clock::time_point> firstCommandAt() const = 0;
    /// The reply's bytes for a reader: Big5 decoded to UTF-8, bytes it cannot decode as U+FFFD.
    virtual std::string decodeReply(std::string_view bytes) const = 0;
    /// Where the port is and whether its device is there; cheap, never opens the port.
    virtual EncoderPresence encoderPresence() const = 0;
    /// Card operations that wait for their turn, and whether one runs.
    virtual std::size_t cardOperationsWaiting() const = 0;
    virtual bool cardOperationRunning() const = 0;
};

}  // namespace roomcard
