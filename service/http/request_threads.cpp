#include "service/http/request_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "service/http/thread_failure.h"

namespace roomcard {

/// Shared by the owner and every thread; guarded by `mutex`.
struct RequestThreads::State {
    std::mutex mutex;
    std::condition_variable workQueued;
    /// Told when work ends while a stop waits without a window thread.
    std::condition_variable workEnded;
    /// Work handed to idle threads; never longer than the number of idle threads.
    std::deque<std::function<void()>> queued;
    std::size_t idle = 0;
    std::size_t running = 0;
    std::size_t maxIdle = 0;
    bool ending = false;
    /// True while a stop waits for running work; only then is the window thread woken.
    bool stopWaiting = false;
    WindowThread* window = nullptr;
};

RequestThreads::RequestThreads(WindowThread& window, std::size_t maxIdle)
    : state_(std::make_shared<State>()) {
    state_->maxIdle = maxIdle;
    state_->window = &window;
}

RequestThreads::~RequestThreads() {
    endIdleThreads();
    forgetWindow();
}

void RequestThreads::run(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->running;
        if (state_->idle > state_->queued.size()) {
            state_->queued.push_back(std::move(work));
            state_->workQueued.notify_one();
            return;
        }
    }
    try {
        std::thread(threadBody, state_, std::move(work)).detach();
    } catch (...) {
        std::lock_guard lock(state_->mutex);
        --state_->running;
        throw;
    }
}

void RequestThreads::threadBody(std::shared_ptr<State> state, std::function<void()> work) {
    for (;;) {
        try {
            work();
        } catch (const std::exception& e) {
            reportThreadFailure("request thread", e.what());
        } catch (...) {
            reportThreadFailure("request thread", "unknown exception");
        }
        // What the work holds (its connection, say) goes before the thread waits or ends.
        work = nullptr;

        std::unique_lock lock(state->mutex);
        --state->running;
        // Under the lock, so that forgetWindow() cannot return while a wake is on its way. Only a
        // waiting stop needs it; waking the window thread for every request would cost a thread
        // switch each time.
        if (state->stopWaiting) {
            if (state->window != nullptr) {
                state->window->wake();
            }
            state->workEnded.notify_all();
        }
        if (state->ending || state->idle >= state->maxIdle) {
            return;
        }
        ++state->idle;
        state->workQueued.wait(lock, [&] { return !state->queued.empty() || state->ending; });
        --state->idle;
        if (state->queued.empty()) {
            return;
        }
        work = std::move(state->queued.front());
        state->queued.pop_front();
    }
}

std::size_t RequestThreads::running() const {
    std::lock_guard lock(state_->mutex);
    return state_->running;
}

void RequestThreads::waitUntilAllEnded() {
    WindowThread* window = nullptr;
    {
        std::lock_guard lock(state_->mutex);
        window = state_->window;
        state_->stopWaiting = true;
    }
    if (window != nullptr) {
        window->waitUntil([this] { return running() == 0; });
    } else {
        std::unique_lock lock(state_->mutex);
        state_->workEnded.wait(lock, [&] { return state_->running == 0; });
    }
    std::lock_guard lock(state_->mutex);
    state_->stopWaiting = false;
}

void RequestThreads::endIdleThreads() {
    {
        std::lock_guard lock(state_->mutex);
        state_->ending = true;
    }
    state_->workQueued.notify_all();
}

void RequestThreads::forgetWindow() {
    std::lock_guard lock(state_->mutex);
    state_->window = nullptr;
}

}  // namespace roomcard
