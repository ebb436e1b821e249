#pragma once

#include <chrono>
#include <functional>

namespace roomcard {

/// The one thread that owns the card fields and the activity log, as the core sees it.
///
/// Other threads hand their steps over to it and wait until they have run. Every wait in the
/// system goes through waitUntil(), so that a window thread that waits keeps running what other
/// threads hand over to it and no two threads ever wait for each other.
class WindowThread {
public:
    virtual ~WindowThread() = default;

    /// True when called on the window thread itself.
    virtual bool isCurrent() const = 0;

    /// Runs `step` on the window thread and returns once it has run; runs it at once when called
    /// there. An error thrown by the step reaches the caller as a std::runtime_error carrying
    /// the same message.
    virtual void run(const std::function<void()>& step) = 0;

    /// Blocks until `done()` is true. On the window thread, runs handed-over steps meanwhile.
    /// `done` is checked again after every wake() and after every step that ran here.
    virtual void waitUntil(const std::function<bool()>& done) = 0;

    /// Queues `step` for the window thread and returns at once, without waiting for it to run;
    /// on the window thread itself it runs at the next serving, not at once. For steps that
    /// nobody waits for, such as showing an error while the caller goes on. An error the step
    /// throws goes to standard error.
    virtual void post(std::function<void()> step) = 0;

    /// As waitUntil(done), but gives up after `limit`; returns the last value of `done()`.
    virtual bool waitFor(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) = 0;

    /// Tells the threads inside waitUntil() that the state behind their conditions has changed.
    /// Whoever changes such state calls this after the change.
    virtual void wake() = 0;
};

}  // namespace roomcard
