#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "base/window_thread.h"

namespace roomcard {

/// The window thread's queue of steps handed over by other threads.
///
/// Owner: the window thread, the one that called bindToCurrentThread(). Any thread may hand a
/// step over with run() and waits until the window thread has run it, or with post() and goes
/// on at once. Steps run in the order they were handed over, whichever way. The window thread
/// runs the queue from its event loop (serve()) and inside every wait of its own (waitUntil()).
/// Posted steps that have not run when the queue goes are dropped.
class HandOverQueue final : public WindowThread {
public:
    HandOverQueue();
    ~HandOverQueue() override;

    HandOverQueue(const HandOverQueue&) = delete;
    HandOverQueue& operator=(const HandOverQueue&) = delete;

    /// Makes the calling thread the window thread.
    void bindToCurrentThread();

    /// Called on the handing-over thread when a step has been queued into an empty queue, so
    /// that an event loop can schedule serve(); the serve() it schedules runs that step and every
    /// one queued behind it, so a step that finds others waiting does not call it again. It must
    /// not block.
    void setPostedNotifier(std::function<void()> notifier);

    /// Window thread: called when serve() has run steps and found the queue empty, so that
    /// output batched by those steps can go out. Must not hand over or wait.
    void setIdleNotifier(std::function<void()> notifier);

    /// Any thread: queues `step` for the window thread and returns without waiting for it. On
    /// the window thread itself the step is queued too, behind what is already there. An error
    /// escaping the step has no one to go back to; it is written to standard error. Steps still
    /// queued when the queue goes are not run.
    void post(std::function<void()> step);

    /// Window thread: runs every step queued so far. Returns how many ran.
    std::size_t serve();

    /// Window thread: blocks until a step is queued, wake() is called or `limit` has passed,
    /// then runs what is queued. The event loop of headless mode is made of this.
    void serveOrWait(std::chrono::steady_clock::duration limit);
    /// The same without a time limit: an idle event loop then never wakes on its own.
    void serveOrWait();

    /// Window thread: as serveOrWait(), but once steps have run, the next posted ones are left to
    /// gather for `gather` before they are served, and posting them wakes nobody. A stream of
    /// posts (a trace per request) then wakes this thread once per `gather` rather than once per
    /// post. A step that is waited for (run()) and wake() end the gathering at once; once a
    /// gathering finds nothing, the thread waits without a limit again.
    void serveOrGather(std::chrono::steady_clock::duration gather);

    bool isCurrent() const override;
    void run(const std::function<void()>& step) override;
    void waitUntil(const std::function<bool()>& done) override;
    bool waitFor(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) override;
    void wake() override;

private:
    struct Step;

    bool waitImpl(const std::function<bool()>& done, const std::chrono::steady_clock::time_point* deadline);
    void enqueue(Step* item);
    std::size_t serveOrWaitUntil(const std::chrono::steady_clock::time_point* deadline);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Step*> queue_;
    std::uint64_t generation_ = 0;  // counts wake() and queued steps, so no wake-up is lost
    // wake() calls, and how many of them the event loop (serveOrWait(), serveOrGather()) has
    // taken: a wake() that comes while the loop is busy still ends its next wait.
    std::uint64_t wakes_ = 0;
    std::uint64_t wakesTaken_ = 0;
    std::size_t waitedForQueued_ = 0;  // queued steps whose senders wait: a gathering ends for them
    bool gathering_ = false;           // the window thread sits in serveOrGather()'s gathering
    bool servedLastTime_ = false;      // window thread only: serveOrGather() ran steps last time
    // Read at every log line, so not behind the queue's lock; set once, before other threads hand over.
    std::atomic<std::thread::id> owner_;
    std::function<void()> notifier_;
    std::function<void()> idleNotifier_;  // window thread only
};

}  // namespace roomcard
