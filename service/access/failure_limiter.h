#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "base/monotonic_clock.h"

namespace roomcard {

/// Slows the guessing of credentials: an address with 5 failed logins within a minute is blocked
/// for a minute, and its failures are forgotten when the block ends.
///
/// Threads: any thread; one lock guards the table. The clock is injected so that tests can move
/// time on without waiting.
class FailureLimiter {
public:
    static constexpr std::size_t maxFailures = 5;
    static constexpr std::chrono::milliseconds window{60'000};
    static constexpr std::chrono::milliseconds blockTime{60'000};

    explicit FailureLimiter(const MonotonicClock& clock);

    /// True while the address is blocked.
    bool blocked(std::string_view address);

    /// True while the address is blocked and will still be `margin` from now.
    bool blockedFor(std::string_view address, std::chrono::milliseconds margin);

    /// True when the address had a failed login within the last window, or is blocked.
    bool failedRecently(std::string_view address);

    /// Counts a failed login; true when this failure starts a block.
    bool recordFailure(std::string_view address);

    /// How many addresses the table holds; old ones are forgotten as the table grows.
    std::size_t trackedAddresses();

private:
    struct Record {
        /// Times of the failures within the last window, oldest first; at most maxFailures.
        std::deque<std::chrono::milliseconds> failures;
        /// The end of the block; zero when not blocked.
        std::chrono::milliseconds blockedUntil{0};
    };

    /// Drops failures older than the window and a block that has ended; true when nothing is left.
    static bool expire(Record& record, std::chrono::milliseconds now);
    /// The address's record with what has run its time taken off; none when nothing is left, its
    /// entry then dropped. Under mutex_.
    const Record* liveRecord(std::string_view address, std::chrono::milliseconds now);
    /// Forgets addresses with nothing left, so that many addresses cannot grow the table without end.
    void pruneIfLarge(std::chrono::milliseconds now);

    const MonotonicClock& clock_;
    std::mutex mutex_;
    std::unordered_map<std::string, Record> records_;
    std::size_t pruneAt_ = 1024;
};

}  // namespace roomcard
