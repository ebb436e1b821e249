#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "service/api/card_api_desk.h"

namespace roomcard {

/// The encoder's replies as the card operations read them: the latest one, how many have come,
/// when each arrived, and when the running sequence handed its first command to the port.
///
/// Threads: the port's background thread notes an arrival, the window thread delivers the
/// reply, the card operation's thread (a request thread or the window thread) starts a sequence
/// and reads; one mutex guards it all, held for a copy at most.
class EncoderReplies {
public:
    /// Port thread, before the frame goes to the window thread: a reply's time is when the
    /// encoder sent it, not when a window thread busy with a button's sequence took it.
    void noteArrival();
    /// Window thread: a complete reply; it ends at its first NUL byte. Returns the text kept.
    std::string deliver(std::string_view data);

    /// Card-turn holder: a sequence starts; its first command has not gone out yet. Returns the
    /// count of replies so far, for deliveredSince().
    std::uint64_t startSequence();
    /// Card-turn holder: the sequence handed its first command to the port at `at`.
    void noteFirstCommand(std::chrono::steady_clock::time_point at);

    std::string latest() const;
    std::uint64_t count() const;
    /// The latest reply's text if one came after `count`, else the empty text.
    std::string textSince(std::uint64_t count) const;
    std::optional<DeliveredReply> deliveredSince(std::uint64_t count) const;
    std::optional<std::chrono::steady_clock::time_point> firstCommandAt() const;
    /// When the latest reply arrived, on the wall clock; none before the first.
    std::optional<std::chrono::system_clock::time_point> latestArrivalTime() const;

private:
    mutable std::mutex mutex_;
    std::string latest_;
    std::uint64_t count_ = 0;
    std::chrono::steady_clock::time_point latestAt_;
    std::optional<std::chrono::system_clock::time_point> latestWallAt_;
    /// When the frame being handed to the window thread arrived; frames are handed over one at a time.
    std::optional<std::chrono::steady_clock::time_point> arrivingAt_;
    std::optional<std::chrono::system_clock::time_point> arrivingWallAt_;
    std::optional<std::chrono::steady_clock::time_point> firstCommandAt_;  // of the latest sequence
};

}  // namespace roomcard
