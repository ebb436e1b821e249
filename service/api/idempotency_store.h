#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "service/api/card_operation_record.h"
#include "service/api/card_request_body.h"
#include "service/api/scoped_idempotency_key.h"

namespace roomcard {

/// What the first write with an idempotency key came to, for 24 hours: a repeat with the same
/// values gets that outcome without the encoder, a repeat with other values is refused. Keys are
/// held within their sender's scope (ScopedIdempotencyKey): one client's key never answers, nor
/// refuses, another's write.
///
/// Only outcomes in which the encoder was used are kept; for any other the key is released and
/// a retry runs. Bounded: keys older than the window go, and beyond `maxKeys` the oldest
/// finished ones go first. What the store holds follows the keys it keeps: a released key leaves
/// nothing behind, however many come and go while older keys are kept.
///
/// Threads: any; one lock. A repeat of a key whose first write still runs waits for it.
class IdempotencyStore {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    struct Limits {
        std::chrono::system_clock::duration window = std::chrono::hours(24);
        std::size_t maxKeys = 100000;
    };

    enum class Verdict {
        Run,           ///< the key is new: the caller runs the write, then finishes or releases
        Finished,      ///< the first write's record answers
        Interrupted,   ///< the first write started and never finished (the program ended)
        Reused,        ///< the key came with other values
        StillRunning,  ///< the first write did not finish before the deadline
    };

    struct Claim {
        Verdict verdict;
        std::optional<CardOperationRecord> first;
    };

    IdempotencyStore(WallClock clock, Limits limits);
    explicit IdempotencyStore(WallClock clock) : IdempotencyStore(std::move(clock), Limits{}) {}

    /// Takes in a journal record from an earlier run, oldest first, in the scope of the address
    /// and user it names.
    void replay(const CardOperationRecord& record);

    /// Claims `key` for a write of `values`, waiting until `deadline` while a first write with
    /// the same key and values runs.
    Claim claim(const ScopedIdempotencyKey& key, const CardWriteValues& values,
                std::chrono::steady_clock::time_point deadline);

    /// The claimed write ended with `record`: kept when the encoder was used, else released.
    void finish(const ScopedIdempotencyKey& key, const CardOperationRecord& record);
    /// The claimed write never reached the encoder: a retry runs.
    void release(const ScopedIdempotencyKey& key);

    /// Keys held: running, finished or interrupted.
    std::size_t size() const;
    /// Places in the order of age, which the pruning follows: one per key held, never more.
    std::size_t ageOrderSize() const;

private:
    enum class State { Running, Finished, Interrupted };
    /// The order of age: the keys held, oldest first, each a pointer to its entry's key.
    using AgeOrder = std::list<const std::string*>;
    struct Entry {
        CardWriteValues values;
        State state = State::Running;
        std::chrono::system_clock::time_point since;
        std::optional<CardOperationRecord> record;
        /// The entry's place in byAge_, which leaves with the entry.
        AgeOrder::iterator age;
    };
    using Entries = std::unordered_map<std::string, Entry>;

    /// Holds `entry` as the youngest under `key`, in place of one held before. Lock held.
    void insertLocked(const std::string& key, Entry entry);
    /// Drops an entry together with its place in the order of age. Lock held.
    void eraseLocked(Entries::iterator entry);
    void pruneLocked();

    WallClock clock_;
    Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;  // told when a running entry ends
    Entries entries_;                   // by ScopedIdempotencyKey::text()
    // Points at the keys of entries_, which stay where they are while their entry is held (the
    // map's nodes do not move on a rehash); only insertLocked() and eraseLocked() change it.
    AgeOrder byAge_;
};

}  // namespace roomcard
