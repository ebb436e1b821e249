/*
 * Remembers keyed card writes so that a repeat can be answered without running the write again. At
 * start replay() rebuilds entries from journal records; afterwards a caller claims a key and, on
 * the verdict Run, must end the claim with finish() or release(), or repeats of it wait until
 * their deadlines. An entry lives in a hash map and has one place in a list ordered by age, and
 * insertLocked() and eraseLocked() change both together under the one mutex. Pruning happens
 * during replay() and claim(), from the old end of that list.
 */
#include "service/api/idempotency_store.h"

#include "service/api/api_outcome.h"

namespace roomcard {

namespace {

bool sameValues(const CardWriteValues& a, const CardWriteValues& b) {
    return a.room == b.room && a.checkIn == b.checkIn && a.checkOut == b.checkOut;
}

// An outcome text that outcomeNamed() does not know counts as not used, so its key is not kept and
// a retry runs.
bool usedTheEncoder(const std::string& outcome) {
    const auto named = outcomeNamed(outcome);
    return named && encoderWasUsed(*named);
}

}  // namespace

IdempotencyStore::IdempotencyStore(WallClock clock, Limits limits)
    : clock_(std::move(clock)), limits_(limits) {}

// Records must come oldest first: insertLocked() puts each new entry at the young end without
// comparing times, and pruneLocked() looks only at the old end, so an expired entry behind a
// younger one would stay.
void IdempotencyStore::replay(const CardOperationRecord& record) {
    const auto scoped = ScopedIdempotencyKey::of(record);
    if (!scoped || record.operation != "write") {
        return;
    }
    std::lock_guard lock(mutex_);
    // Reaching the window exactly is already too old, the same test as in pruneLocked(): with the
    // default, a record 24 hours old is skipped.
    if (clock_() - record.time >= limits_.window) {
        return;
    }
    const std::string& key = scoped->text();
    if (record.outcome == "started") {
        Entry entry;
        entry.values = {record.room.value_or(""), record.checkIn.value_or(""), record.checkOut.value_or("")};
        // Nothing in this run holds it: unless a record of its end follows, the program ended
        // between start and outcome, and nobody can tell whether the card was written.
        entry.state = State::Interrupted;
        entry.since = record.time;
        insertLocked(key, std::move(entry));
    } else if (const auto found = entries_.find(key); found != entries_.end()) {
        if (usedTheEncoder(record.outcome)) {
            found->second.state = State::Finished;
            found->second.record = record;
        } else {
            eraseLocked(found);
        }
    } else if (usedTheEncoder(record.outcome)) {
        // One record of the whole write, completed where it was started.
        Entry entry;
        entry.values = {record.room.value_or(""), record.checkIn.value_or(""), record.checkOut.value_or("")};
        entry.state = State::Finished;
        entry.since = record.time;
        entry.record = record;
        insertLocked(key, std::move(entry));
    }
    pruneLocked();
}

IdempotencyStore::Claim IdempotencyStore::claim(const ScopedIdempotencyKey& scoped,
                                                const CardWriteValues& values,
                                                std::chrono::steady_clock::time_point deadline) {
    const std::string& key = scoped.text();
    std::unique_lock lock(mutex_);
    pruneLocked();
    for (;;) {
        // Looked up afresh on each turn, because the wait below gives up the lock and the entry
        // may be finished, erased or replaced meanwhile. If the first write was released, one
        // waiter finds no entry and gets Run itself, and the others then wait for that one.
        const auto found = entries_.find(key);
        if (found == entries_.end()) {
            Entry entry;
            entry.values = values;
            entry.since = clock_();
            insertLocked(key, std::move(entry));
            // The new key may push the store past its bound; the oldest finished one makes room.
            pruneLocked();
            return {Verdict::Run, std::nullopt};
        }
        Entry& entry = found->second;
        // Checked before the state, so a repeat with other values is refused at once even while
        // the first write runs; the record returned is then still empty.
        if (!sameValues(entry.values, values)) {
            return {Verdict::Reused, entry.record};
        }
        switch (entry.state) {
            case State::Finished:
                return {Verdict::Finished, entry.record};
            case State::Interrupted:
                return {Verdict::Interrupted, std::nullopt};
            case State::Running:
                // Request thread: the repeat waits for the first write's end, then answers as it.
                if (finished_.wait_until(lock, deadline) == std::cv_status::timeout) {
                    // The write may have ended just as the time ran out. StillRunning is returned
                    // only if the entry is still running now; otherwise another turn reads the new
                    // state.
                    const auto again = entries_.find(key);
                    if (again != entries_.end() && again->second.state == State::Running) {
                        return {Verdict::StillRunning, std::nullopt};
                    }
                }
                break;
        }
    }
}

void IdempotencyStore::finish(const ScopedIdempotencyKey& key, const CardOperationRecord& record) {
    {
        std::lock_guard lock(mutex_);
        const auto found = entries_.find(key.text());
        if (found == entries_.end()) {
            return;
        }
        if (usedTheEncoder(record.outcome)) {
            // `since` stays at the time of the claim, so the window runs from the start of the
            // write, not from its end.
            found->second.state = State::Finished;
            found->second.record = record;
        } else {
            eraseLocked(found);
        }
    }
    // One condition variable serves all keys, so everyone is woken and waiters for other keys go
    // back to waiting; waking just one could pick the wrong waiter.
    finished_.notify_all();
}

void IdempotencyStore::release(const ScopedIdempotencyKey& key) {
    {
        std::lock_guard lock(mutex_);
        if (const auto found = entries_.find(key.text()); found != entries_.end()) {
            eraseLocked(found);
        }
    }
    finished_.notify_all();
}

std::size_t IdempotencyStore::size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
}

std::size_t IdempotencyStore::ageOrderSize() const {
    std::lock_guard lock(mutex_);
    return byAge_.size();
}

void IdempotencyStore::insertLocked(const std::string& key, Entry entry) {
    // emplace() would leave a held entry as it is, and the key would then get a second place in
    // the age order. `key` must not refer to the held entry's own key, which is destroyed here.
    if (const auto held = entries_.find(key); held != entries_.end()) {
        eraseLocked(held);
    }
    const auto placed = entries_.emplace(key, std::move(entry)).first;
    // The list points at the key stored in the map, not at the parameter, which may be gone after
    // the call.
    placed->second.age = byAge_.insert(byAge_.end(), &placed->first);
}

void IdempotencyStore::eraseLocked(Entries::iterator entry) {
    // The place goes first, since its iterator is kept inside the entry that the next line
    // destroys.
    byAge_.erase(entry->second.age);
    entries_.erase(entry);
}

void IdempotencyStore::pruneLocked() {
    const auto now = clock_();
    while (!byAge_.empty()) {
        // Every place in the order belongs to an entry held: no place outlives its entry.
        const auto oldest = entries_.find(*byAge_.front());
        const bool expired = now - oldest->second.since >= limits_.window;
        const bool overfull = entries_.size() > limits_.maxKeys;
        // A running entry must stay, however old: without it a repeat would find the key free and
        // run the write a second time. The walk ends there and leaves younger entries for a later
        // call.
        if (!(expired || overfull) || oldest->second.state == State::Running) {
            break;
        }
        eraseLocked(oldest);
    }
}

}  // namespace roomcard
