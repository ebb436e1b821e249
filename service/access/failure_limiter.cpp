/*
 * Keeps failure times and the end of a block for each address, in one table under one lock. There
 * is no timer: queries and new failures pass a record through expire() before relying on it, so
 * stale state stays until its address comes up again or a large table is pruned.
 */
#include "service/access/failure_limiter.h"

#include <algorithm>
#include <iterator>

namespace roomcard {

FailureLimiter::FailureLimiter(const MonotonicClock& clock) : clock_(clock) {}

bool FailureLimiter::expire(Record& record, std::chrono::milliseconds now) {
    if (record.blockedUntil.count() != 0 && now >= record.blockedUntil) {
        // A block that has run its time starts the address afresh.
        record.blockedUntil = std::chrono::milliseconds{0};
        record.failures.clear();
    }
    // A failure at 0 s still counts at 59.999 s and is dropped at 60 s.
    while (!record.failures.empty() && now - record.failures.front() >= window) {
        record.failures.pop_front();
    }
    return record.blockedUntil.count() == 0 && record.failures.empty();
}

bool FailureLimiter::blocked(std::string_view address) {
    return blockedFor(address, std::chrono::milliseconds{0});
}

const FailureLimiter::Record* FailureLimiter::liveRecord(std::string_view address,
                                                         std::chrono::milliseconds now) {
    const auto found = records_.find(std::string(address));
    if (found == records_.end()) {
        return nullptr;
    }
    if (expire(found->second, now)) {
        records_.erase(found);
        return nullptr;
    }
    return &found->second;
}

bool FailureLimiter::blockedFor(std::string_view address, std::chrono::milliseconds margin) {
    const auto now = clock_.now();
    std::lock_guard lock(mutex_);
    const Record* record = liveRecord(address, now);
    // With a block ending at 100 s and a margin of 5 s, this is true at 94 s and false at 95 s.
    return record != nullptr && record->blockedUntil.count() != 0 && now + margin < record->blockedUntil;
}

bool FailureLimiter::failedRecently(std::string_view address) {
    const auto now = clock_.now();
    std::lock_guard lock(mutex_);
    return liveRecord(address, now) != nullptr;
}

bool FailureLimiter::recordFailure(std::string_view address) {
    const auto now = clock_.now();
    std::lock_guard lock(mutex_);
    // Comes before the lookup, since pruning may erase entries and would leave the reference below
    // dangling.
    pruneIfLarge(now);
    Record& record = records_[std::string(address)];
    expire(record, now);
    // A failure during a block is not counted and does not prolong it.
    if (record.blockedUntil.count() != 0) {
        return false;
    }
    record.failures.push_back(now);
    // Failures at 0, 10, 20, 30 and 40 s: the fifth starts a block that lasts until 100 s.
    if (record.failures.size() < maxFailures) {
        return false;
    }
    // Never zero, which means "not blocked": the clock does not go back before its start.
    record.blockedUntil = now + blockTime;
    return true;
}

std::size_t FailureLimiter::trackedAddresses() {
    std::lock_guard lock(mutex_);
    return records_.size();
}

void FailureLimiter::pruneIfLarge(std::chrono::milliseconds now) {
    if (records_.size() < pruneAt_) {
        return;
    }
    for (auto it = records_.begin(); it != records_.end();) {
        it = expire(it->second, now) ? records_.erase(it) : std::next(it);
    }
    // Pruning again only once the table has doubled keeps the cost per failure constant.
    pruneAt_ = std::max<std::size_t>(1024, records_.size() * 2);
}

}  // namespace roomcard
