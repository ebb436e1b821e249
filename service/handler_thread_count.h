#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>

#include "encoder/window_thread.h"

namespace roomcard {

/// Counts the request threads that are running, so that stopping the listener can wait for them.
///
/// Any thread may call started() and ended(); the stopping thread (the window thread) waits in
/// waitUntilAllEnded() through WindowThread::waitFor, so that it keeps carrying out the steps the
/// running request threads hand over to it.
class HandlerThreadCount {
public:
    /// How often the stopping thread checks, and how long it waits in all.
    static constexpr std::chrono::milliseconds checkInterval{250};
    static constexpr std::chrono::milliseconds waitLimit{5000};

    explicit HandlerThreadCount(WindowThread& window) : window_(&window) {}

    /// Called before a request thread is created.
    void started();
    /// The last step of a request thread; tells the waiting window thread.
    void ended();
    std::size_t running() const;

    /// Window thread: waits until no request thread runs, checking every 250 ms for at most
    /// 5000 ms, and throws "Terminate Thread Timeout" when some still run then.
    void waitUntilAllEnded();

    /// The window is going away: request threads that end later no longer wake it.
    void forgetWindow();

private:
    mutable std::mutex mutex_;
    std::size_t running_ = 0;
    WindowThread* window_;
};

}  // namespace roomcard
