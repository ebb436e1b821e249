#pragma once

#include <atomic>
#include <chrono>

namespace roomcard {

/// A clock that never goes back, read in whole milliseconds; the port's timers and its traffic
/// log are counted on it, so tests can move time on without sleeping.
class MonotonicClock {
public:
    virtual ~MonotonicClock() = default;

    /// Milliseconds since an arbitrary fixed start.
    virtual std::chrono::milliseconds now() const = 0;
};

/// The machine's steady clock.
class SteadyMonotonicClock final : public MonotonicClock {
public:
    std::chrono::milliseconds now() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
    }
};

/// A clock that moves only when told to; any thread may read or move it.
class ManualClock final : public MonotonicClock {
public:
    explicit ManualClock(std::chrono::milliseconds start = std::chrono::milliseconds{0})
        : ms_(start.count()) {}

    std::chrono::milliseconds now() const override { return std::chrono::milliseconds{ms_.load()}; }

    /// Moves the clock forward by `step`.
    void advance(std::chrono::milliseconds step) { ms_ += step.count(); }

private:
    std::atomic<std::chrono::milliseconds::rep> ms_;
};

}  // namespace roomcard
