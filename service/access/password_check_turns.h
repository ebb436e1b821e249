#pragma once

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
/// Threads: any thread may take a turn; it blocks until its turn comes. One lock guards the line.
class PasswordCheckTurns {
public:
    /// Checks that may wait at once; beyond that a check is refused at once.
    static constexpr std::size_t maxWaiting = 16;
    /// How often a waiting check asks whether its client is still there.
    static constexpr std::chrono::milliseconds clientPoll{50};

    enum class Outcome {
        /// The caller holds the turn and must call release() when its check is done.
        Granted,
        /// maxWaiting checks already wait, or the turns were closed: no turn.
        Full,
        /// The client went away while waiting (or before its turn began): no turn.
        ClientGone,
    };

    /// Waits for the turn of a check for a client at `address`. `clientGone` (may be empty) is asked
    /// now and then while waiting, and once more when the turn comes; it must be cheap and must not
    /// take a turn itself.
    Outcome take(std::string_view address, const std::function<bool()>& clientGone);

    /// Ends the turn that take() granted.
    void release();

    /// Turns every waiting check away (Full), and every later one: the service is ending.
    void close();

    /// Checks waiting now (not the one that holds the turn).
    std::size_t waiting() const;

private:
    /// True when the check with `ticket` from `address` is next. Lock held.
    bool isNext(const std::string& address, std::uint64_t ticket) const;
    /// Takes the check with `ticket` out of the line; `tookTurn` when it leaves for its turn, which
    /// sends its address to the back of the round. Lock held.
    void leave(const std::string& address, std::uint64_t ticket, bool tookTurn);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    /// Each address's waiting checks, oldest first.
    std::unordered_map<std::string, std::deque<std::uint64_t>> lines_;
    /// The addresses with a waiting check, in the order the turn visits them.
    std::deque<std::string> round_;
    std::size_t waiting_ = 0;
    std::uint64_t nextTicket_ = 0;
    bool busy_ = false;
    bool closed_ = false;
};

}  // namespace roomcard
