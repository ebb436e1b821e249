#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace roomcard {

/// Hands out turns for password checks, which are slow and take 64 MiB each: one check at a time,
/// a bounded number waiting, and fair between client addresses, so that one address sending many
/// guesses at once neither fills the line nor runs ahead of the others. A second check from an
/// address waits behind its first, and the turn goes round the waiting addresses in the order
/// they came.
///
/// Addresses whose login was right before wait in a lane of their own, served ahead of every
/// other: a flood of guesses from addresses that never logged in can neither take the desks'
/// places in the line nor their next turn.
///
/// Threads: take() runs on the request thread of a head whose password must be hashed, and
/// blocks it until its turn; release() on the same thread once its check is done; close() on the
/// window thread at the end, which wakes every waiting thread. One lock guards the lanes, the
/// count of waiting checks and the turn; a thread asleep in take() holds none of it.
class PasswordCheckTurns {
public:
    /// Checks that may wait at once, in both lanes; beyond that a check is refused at once.
    static constexpr std::size_t maxWaiting = 16;
    /// Places of the line that only addresses which logged in before may take, so that guesses
    /// filling the rest still leave the desks room.
    static constexpr std::size_t keptForKnown = 4;
    /// How often a waiting check asks whether its client is still there.
    static constexpr std::chrono::milliseconds clientPoll{50};

    /// Which lane a check waits in.
    enum class Lane {
        /// The address's login was right before: its checks go ahead of every Unknown one.
        Known,
        /// Every other address.
        Unknown,
    };

    enum class Outcome {
        /// The caller holds the turn and must call release() when its check is done.
        Granted,
        /// The line has no place left for this lane: no turn.
        Full,
        /// The turns were closed, before or while the check waited: no turn.
        Closed,
        /// The client went away while waiting (or before its turn began): no turn.
        ClientGone,
    };

    /// Waits for the turn of a check for a client at `address` in `lane`. `clientGone` (may be
    /// empty) is asked now and then while waiting, and once more when the turn comes; it must be
    /// cheap and must not take a turn itself.
    Outcome take(std::string_view address, Lane lane, const std::function<bool()>& clientGone);

    /// Ends the turn that take() granted.
    void release();

    /// Turns every waiting check away (Closed), and every later one: the service is ending. The
    /// check that holds the turn runs to its end.
    void close();

    /// Checks waiting now (not the one that holds the turn), in both lanes.
    std::size_t waiting() const;
    /// Checks waiting now in `lane`.
    std::size_t waiting(Lane lane) const;

private:
    /// One lane's waiting checks. Lock held for every use.
    struct LaneLine {
        /// Each address's waiting checks, oldest first.
        std::unordered_map<std::string, std::deque<std::uint64_t>> lines;
        /// The addresses with a waiting check, in the order the turn visits them.
        std::deque<std::string> round;
        std::size_t waiting = 0;
    };

    LaneLine& laneOf(Lane lane) { return lanes_[static_cast<std::size_t>(lane)]; }
    const LaneLine& laneOf(Lane lane) const { return lanes_[static_cast<std::size_t>(lane)]; }
    /// True when `lane` has no place left for one more check. Lock held.
    bool fullFor(Lane lane) const;
    /// True when the check with `ticket` from `address` in `lane` is next. Lock held.
    bool isNext(Lane lane, const std::string& address, std::uint64_t ticket) const;
    /// Takes the check with `ticket` out of its lane; `tookTurn` when it leaves for its turn,
    /// which sends its address to the back of its lane's round. Lock held.
    void leave(Lane lane, const std::string& address, std::uint64_t ticket, bool tookTurn);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::array<LaneLine, 2> lanes_;
    std::uint64_t nextTicket_ = 0;
    bool busy_ = false;
    bool closed_ = false;
};

}  // namespace roomcard
