#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace roomcard {

/// The client addresses whose login was right within the last 30 days: the desks. Their password
/// checks wait in a lane of their own, ahead of addresses that never logged in, so that a flood
/// of guesses cannot keep a desk out after a restart or a pause, when its login is no longer
/// remembered. Holds addresses and times, never a credential; kept beyond a restart by the
/// storage its owner gives, and forgotten 30 days after an address's last right login.
///
/// Threads: made on the window thread, which reads the storage once there. knows() and
/// noteRightLogin() run on request threads, inside a password check; noteRightLogin() writes the
/// storage on that thread, outside the lock that guards the table in memory, so that a slow disk
/// holds up no other thread's knows().
class KnownAddresses {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using WallClock = std::function<TimePoint()>;
    /// An address with the time of its latest right login.
    using Entry = std::pair<std::string, TimePoint>;

    /// How the addresses outlive a restart; either part may be empty (memory only). Each may
    /// throw: the table in memory goes on without it.
    struct Storage {
        /// Forgets every address whose latest right login was at or before `forgetBefore`, and
        /// gives the rest.
        std::function<std::vector<Entry>(TimePoint forgetBefore)> load;
        /// Keeps `at` as the latest right login of `address`, unless a later one is kept already,
        /// and forgets every address whose latest was at or before `forgetBefore`.
        std::function<void(const std::string& address, TimePoint at, TimePoint forgetBefore)> save;
    };

    static constexpr std::chrono::hours forgetAfter{30 * 24};
    /// Far more than the desks of a hotel; beyond it the address with the oldest login goes.
    static constexpr std::size_t capacity = 256;

    KnownAddresses(WallClock clock, Storage storage);

    /// True when `address` had a right login within the last 30 days.
    bool knows(std::string_view address) const;

    /// A password check found the login of `address` right: now is its latest.
    void noteRightLogin(std::string_view address);

private:
    /// Drops the addresses whose time is up, then the oldest while over `room`. Lock held.
    void forgetOld(TimePoint now, std::size_t room);

    const WallClock clock_;
    const Storage storage_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, TimePoint> latest_;
};

}  // namespace roomcard
