#include "service/request_threads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "service/thread_failure.h"

namespace roomcard {

/// Shared by the owner and every thread; guarded by `mutex`.
struct RequestThreads::State {
    std::mutex mutex;
    std::condition_variable workQueued;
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
        if (state->stopWaiting && state->window != nullptr) {
            state->window->wake();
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
    const auto noneRunning = [this] { return running() == 0; };
    bool ended = noneRunning();
    if (window != nullptr) {
        // Time is counted in the window thread's own waits, each of which gives up only after
        // its full interval.
        for (auto waited = std::chrono::milliseconds::zero(); !ended && waited < waitLimit;
             waited += checkInterval) {
            ended = window->waitFor(noneRunning, checkInterval);
        }
    }
    {
        std::lock_guard lock(state_->mutex);
        state_->stopWaiting = false;
    }
    if (!ended && !noneRunning()) {
        throw std::runtime_error("Terminate Thread Timeout");
    }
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
