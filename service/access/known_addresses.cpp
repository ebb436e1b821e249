/*
 * Keeps the latest right login of each address in memory, filled once from storage and written
 * back after each login. Lookups read memory alone and judge age themselves, so an expired entry
 * counts as unknown even before forgetOld() removes it.
 */
#include "service/access/known_addresses.h"

#include <algorithm>

namespace roomcard {

KnownAddresses::KnownAddresses(WallClock clock, Storage storage)
    : clock_(std::move(clock)), storage_(std::move(storage)) {
    if (!storage_.load) {
        return;
    }
    const TimePoint now = clock_();
    try {
        for (auto& [address, at] : storage_.load(now - forgetAfter)) {
            // A new entry starts at the clock's epoch, so max() takes the stored time; for a
            // repeated address the later one wins.
            TimePoint& kept = latest_[address];
            kept = std::max(kept, at);
        }
    } catch (const std::exception&) {
        // The owner's storage tells its own failure; the desks log in afresh, as unknown.
    }
    forgetOld(now, capacity);
}

bool KnownAddresses::knows(std::string_view address) const {
    const TimePoint now = clock_();
    std::lock_guard lock(mutex_);
    const auto found = latest_.find(std::string(address));
    return found != latest_.end() && now - found->second < forgetAfter;
}

void KnownAddresses::noteRightLogin(std::string_view address) {
    const TimePoint now = clock_();
    const std::string key(address);
    {
        std::lock_guard lock(mutex_);
        if (!latest_.contains(key)) {
            // Only a new address needs a free place: with 256 held and none expired, the oldest
            // goes, leaving 255 before the insertion.
            forgetOld(now, capacity - 1);
        }
        latest_[key] = now;
    }
    if (storage_.save) {
        try {
            storage_.save(key, now, now - forgetAfter);
        } catch (const std::exception&) {
            // Known for this run all the same; the owner's storage tells its own failure.
        }
    }
}

void KnownAddresses::forgetOld(TimePoint now, std::size_t room) {
    std::erase_if(latest_, [&](const auto& entry) { return now - entry.second >= forgetAfter; });
    while (latest_.size() > room) {
        latest_.erase(std::min_element(latest_.begin(), latest_.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; }));
    }
}

}  // namespace roomcard
