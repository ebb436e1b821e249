#include "service/handler_thread_count.h"

#include <stdexcept>

namespace roomcard {

void HandlerThreadCount::started() {
    std::lock_guard lock(mutex_);
    ++running_;
}

void HandlerThreadCount::ended() {
    std::lock_guard lock(mutex_);
    --running_;
    // Under the lock, so that forgetWindow() cannot return while a wake is on its way.
    if (window_ != nullptr) {
        window_->wake();
    }
}

std::size_t HandlerThreadCount::running() const {
    std::lock_guard lock(mutex_);
    return running_;
}

void HandlerThreadCount::waitUntilAllEnded() {
    WindowThread* window = nullptr;
    {
        std::lock_guard lock(mutex_);
        window = window_;
    }
    const auto noneRunning = [this] { return running() == 0; };
    if (window != nullptr) {
        // Time is counted in the window thread's own waits, each of which gives up only after
        // its full interval.
        for (auto waited = std::chrono::milliseconds::zero(); waited < waitLimit; waited += checkInterval) {
            if (window->waitFor(noneRunning, checkInterval)) {
                return;
            }
        }
    }
    if (!noneRunning()) {
        throw std::runtime_error("Terminate Thread Timeout");
    }
}

void HandlerThreadCount::forgetWindow() {
    std::lock_guard lock(mutex_);
    window_ = nullptr;
}

}  // namespace roomcard
