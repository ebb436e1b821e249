#include "app/form/hand_over_queue.h"
#include "base/console_text.h"

#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace roomcard {

/// One handed-over step; it lives on the stack of the thread that waits for it.
///
/// An error crosses back as its message text rather than as an exception_ptr: the system's
/// errors are all message texts, and an exception object shared by two threads is reference
/// counted inside the C++ runtime, where the thread sanitizer cannot follow it.
struct HandOverQueue::Step {
    const std::function<void()>* body = nullptr;
    /// A posted step owns its body and itself: serve() deletes it once it has run.
    std::function<void()> ownBody;
    bool posted = false;
    std::optional<std::string> error;
    bool done = false;
    // The sender waits on a condition of its own, so a finished step wakes only its sender
    // and not every thread that has a step queued.
    std::condition_variable finished;
};

HandOverQueue::HandOverQueue() : owner_(std::this_thread::get_id()) {}

HandOverQueue::~HandOverQueue() {
    for (Step* item : queue_) {
        if (item->posted) {
            delete item;
        }
    }
}

void HandOverQueue::bindToCurrentThread() {
    owner_.store(std::this_thread::get_id());
}

void HandOverQueue::setPostedNotifier(std::function<void()> notifier) {
    std::lock_guard lock(mutex_);
    notifier_ = std::move(notifier);
}

bool HandOverQueue::isCurrent() const {
    return owner_.load() == std::this_thread::get_id();
}

void HandOverQueue::setIdleNotifier(std::function<void()> notifier) {
    idleNotifier_ = std::move(notifier);
}

void HandOverQueue::enqueue(Step* item) {
    std::function<void()> notifier;
    bool notify = false;
    {
        std::lock_guard lock(mutex_);
        // A queue that already holds steps has had its window thread told, and the serving that
        // telling started runs everything queued behind. A posted step while the window thread
        // gathers wakes nobody; a step whose sender waits always ends the gathering.
        if (item->posted) {
            notify = queue_.empty() && !gathering_;
        } else {
            notify = queue_.empty() || gathering_;
            ++waitedForQueued_;
        }
        queue_.push_back(item);
        ++generation_;
        if (notify) {
            notifier = notifier_;
        }
    }
    if (notify) {
        changed_.notify_all();
        if (notifier) {
            notifier();
        }
    }
}

void HandOverQueue::post(std::function<void()> step) {
    auto item = std::make_unique<Step>();
    item->ownBody = std::move(step);
    item->body = &item->ownBody;
    item->posted = true;
    enqueue(item.release());
}

void HandOverQueue::run(const std::function<void()>& step) {
    if (isCurrent()) {
        step();
        return;
    }
    Step item;
    item.body = &step;
    enqueue(&item);
    // Handing-over thread: waits until the window thread has run the step.
    std::unique_lock lock(mutex_);
    item.finished.wait(lock, [&] { return item.done; });
    if (item.error) {
        throw std::runtime_error(*item.error);
    }
}

std::size_t HandOverQueue::serve() {
    std::size_t count = 0;
    for (;;) {
        Step* item = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.empty()) {
                item = queue_.front();
                queue_.pop_front();
                if (!item->posted) {
                    --waitedForQueued_;
                }
            }
        }
        if (item == nullptr) {
            if (count > 0 && idleNotifier_) {
                idleNotifier_();
            }
            return count;
        }
        // Window thread: the step runs without the lock, so it may hand over or wait itself.
        std::optional<std::string> error;
        try {
            (*item->body)();
        } catch (const std::exception& e) {
            error = e.what();
        } catch (...) {
            error = std::string();
        }
        if (item->posted) {
            delete item;
            if (error) {
                // A posted step has nobody to take its error, so the error is written out.
                printErrorLine("roomcard-bridge: " + *error);
            }
            {
                std::lock_guard lock(mutex_);
                ++generation_;
            }
            // What a posted step changed may be what another thread waits for.
            changed_.notify_all();
            ++count;
            continue;
        }
        {
            std::lock_guard lock(mutex_);
            item->error = std::move(error);
            item->done = true;
            ++generation_;
            // Under the lock: once done is seen, the sender may return and end the step's life.
            item->finished.notify_one();
        }
        changed_.notify_all();
        ++count;
    }
}

void HandOverQueue::serveOrWait(std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    serveOrWaitUntil(&deadline);
}

void HandOverQueue::serveOrWait() {
    serveOrWaitUntil(nullptr);
}

std::size_t HandOverQueue::serveOrWaitUntil(const std::chrono::steady_clock::time_point* deadline) {
    {
        std::unique_lock lock(mutex_);
        const auto seen = generation_;
        const auto changedSince = [&] {
            return generation_ != seen || !queue_.empty() || wakes_ != wakesTaken_;
        };
        if (deadline == nullptr) {
            changed_.wait(lock, changedSince);
        } else {
            changed_.wait_until(lock, *deadline, changedSince);
        }
        wakesTaken_ = wakes_;
    }
    return serve();
}

void HandOverQueue::serveOrGather(std::chrono::steady_clock::duration gather) {
    if (!servedLastTime_) {
        servedLastTime_ = serveOrWaitUntil(nullptr) > 0;
        return;
    }
    {
        std::unique_lock lock(mutex_);
        gathering_ = true;
        changed_.wait_until(lock, std::chrono::steady_clock::now() + gather,
                            [&] { return wakes_ != wakesTaken_ || waitedForQueued_ > 0; });
        gathering_ = false;
        wakesTaken_ = wakes_;
    }
    servedLastTime_ = serve() > 0;
}

void HandOverQueue::wake() {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        ++wakes_;
    }
    changed_.notify_all();
}

void HandOverQueue::waitUntil(const std::function<bool()>& done) {
    waitImpl(done, nullptr);
}

bool HandOverQueue::waitFor(const std::function<bool()>& done, std::chrono::steady_clock::duration limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    return waitImpl(done, &deadline);
}

bool HandOverQueue::waitImpl(const std::function<bool()>& done,
                             const std::chrono::steady_clock::time_point* deadline) {
    const bool serving = isCurrent();
    for (;;) {
        std::uint64_t seen = 0;
        {
            std::lock_guard lock(mutex_);
            seen = generation_;
        }
        // The generation is read before the condition, so a change made between the check and
        // the wait below still ends the wait.
        if (serving) {
            serve();
        }
        if (done()) {
            return true;
        }
        std::unique_lock lock(mutex_);
        auto changedSince = [&] { return generation_ != seen || (serving && !queue_.empty()); };
        if (deadline == nullptr) {
            changed_.wait(lock, changedSince);
        } else if (!changed_.wait_until(lock, *deadline, changedSince)) {
            lock.unlock();
            return done();
        }
    }
}

}  // namespace roomcard
