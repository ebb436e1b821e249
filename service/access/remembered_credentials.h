#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/monotonic_clock.h"
#include "service/access/keyed_digest.h"

namespace roomcard {

/// Authorization values whose password has been checked and found right, so that a desk's
/// further requests need no new password hash. Holds keyed digests only, never a value; a value
/// not used for 10 minutes is forgotten, and so is everything by forgetAll().
///
/// Threads: any thread; one lock guards the entries. The clock is injected so that tests can
/// move time on without waiting.
class RememberedCredentials {
public:
    static constexpr std::chrono::milliseconds forgetAfter{10 * 60'000};
    /// A few desks, each maybe with its own spelling of the scheme: the one right password gives
    /// few values. The least recently used goes when a new one comes.
    static constexpr std::size_t capacity = 16;

    explicit RememberedCredentials(const MonotonicClock& clock);

    /// True when `authorization` is remembered; its 10 minutes start again.
    bool recall(std::string_view authorization);

    /// True when `authorization` is remembered for at least `margin` more; changes nothing.
    bool holds(std::string_view authorization, std::chrono::milliseconds margin) const;

    void remember(std::string_view authorization);

    void forgetAll();

private:
    struct Entry {
        KeyedDigest::Value digest;
        std::chrono::milliseconds lastUse;
    };

    /// The live entry for `digest`, or null; drops entries whose time is up. Lock held.
    Entry* find(const KeyedDigest::Value& digest, std::chrono::milliseconds now) const;

    const MonotonicClock& clock_;
    const KeyedDigest keyedDigest_;
    mutable std::mutex mutex_;
    mutable std::vector<Entry> entries_;
};

}  // namespace roomcard
