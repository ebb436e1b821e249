/*
 * Keeps a short list of keyed digests of authorization values, each with the time of its last use.
 * Every lookup first digests the value and reads the clock, then takes the lock and goes through
 * one search that also sweeps out expired entries. Remembering and recalling restart an entry's
 * time, while asking whether it is held does not.
 */
#include "service/access/remembered_credentials.h"

#include <algorithm>

#include "service/access/constant_time.h"

namespace roomcard {
namespace {

// A view into `digest`, not a copy, so the digest must outlive it.
std::string_view bytesOf(const KeyedDigest::Value& digest) {
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

}  // namespace

RememberedCredentials::RememberedCredentials(const MonotonicClock& clock) : clock_(clock) {}

// The pointer is good only while the lock is held and `entries_` is unchanged, since erasing or
// adding may move the entries.
RememberedCredentials::Entry* RememberedCredentials::find(const KeyedDigest::Value& digest,
                                                          std::chrono::milliseconds now) const {
    // An entry is gone at exactly `forgetAfter`, not just after it.
    std::erase_if(entries_, [now](const Entry& entry) { return now - entry.lastUse >= forgetAfter; });
    for (Entry& entry : entries_) {
        // The digests are keyed with a secret of this process, so timing tells little anyway;
        // comparing in constant time costs nothing at this size.
        if (equalInConstantTime(bytesOf(entry.digest), bytesOf(digest))) {
            return &entry;
        }
    }
    return nullptr;
}

bool RememberedCredentials::recall(std::string_view authorization) {
    const auto digest = keyedDigest_.digest(authorization);
    const auto now = clock_.now();
    std::lock_guard lock(mutex_);
    Entry* entry = find(digest, now);
    if (entry == nullptr) {
        return false;
    }
    entry->lastUse = now;
    return true;
}

bool RememberedCredentials::holds(std::string_view authorization, std::chrono::milliseconds margin) const {
    const auto digest = keyedDigest_.digest(authorization);
    const auto now = clock_.now();
    std::lock_guard lock(mutex_);
    const Entry* entry = find(digest, now);
    // Last used 9 minutes ago, a margin of 30 seconds gives 9:30 and true; a margin of 60 seconds
    // gives 10:00 and false.
    return entry != nullptr && now + margin - entry->lastUse < forgetAfter;
}

void RememberedCredentials::remember(std::string_view authorization) {
    const auto digest = keyedDigest_.digest(authorization);
    const auto now = clock_.now();
    std::lock_guard lock(mutex_);
    // Refreshing a known value keeps one entry per digest, so repeats do not use up the capacity.
    if (Entry* entry = find(digest, now)) {
        entry->lastUse = now;
        return;
    }
    // The search above has already dropped expired entries, so a live one is evicted only when the
    // list is truly full.
    if (entries_.size() >= capacity) {
        entries_.erase(std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.lastUse < b.lastUse;
        }));
    }
    entries_.push_back({digest, now});
}

void RememberedCredentials::forgetAll() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

}  // namespace roomcard
