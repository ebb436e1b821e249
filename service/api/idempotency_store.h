#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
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
/// finished ones go first.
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

    std::size_t size() const;

private:
    enum class State { Running, Finished, Interrupted };
    struct Entry {
        CardWriteValues values;
        State state = State::Running;
        std::chrono::system_clock::time_point since;
        std::optional<CardOperationRecord> record;
    };

    void pruneLocked();

    WallClock clock_;
    Limits limits_;
    mutable std::mutex mutex_;
    std::condition_variable finished_;                // told when a running entry ends
    std::unordered_map<std::string, Entry> entries_;  // by ScopedIdempotencyKey::text()
    std::deque<std::pair<std::chrono::system_clock::time_point, std::string>> byAge_;  // oldest first
};

}  // namespace roomcard
