#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <unordered_map>

#include "base/monotonic_clock.h"

namespace roomcard {

/// Decides which refusals get a log line, so that a flood of connections cannot flood the log:
/// one line per address per minute, and at most `maxLinesPerMinute` lines a minute overall.
///
/// One thread (the io thread) uses it.
class RefusalLogLimit {
public:
    /// What to log for one refusal.
    enum class Decision {
        /// Log this refusal's line.
        Log,
        /// Log that further refusals are left out for a while; the first refusal over the cap.
        LogCapReached,
        /// Log nothing.
        Skip,
    };

    explicit RefusalLogLimit(const MonotonicClock& clock, std::size_t maxLinesPerMinute = 10);

    Decision decide(const std::string& address);

    static constexpr std::chrono::minutes window{1};

private:
    const MonotonicClock& clock_;
    const std::size_t maxLines_;
    /// When each address last got a line; only addresses logged within the window, so never more
    /// than `maxLines_` of them.
    std::unordered_map<std::string, std::chrono::milliseconds> lastLogged_;
    std::chrono::milliseconds windowStart_{};
    std::size_t linesInWindow_ = 0;
    bool capNoted_ = false;
};

}  // namespace roomcard
