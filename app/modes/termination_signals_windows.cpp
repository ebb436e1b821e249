#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <condition_variable>
#include <mutex>

#include "app/modes/termination_signals.h"

namespace roomcard {

/// Console control events (Ctrl+C, Ctrl+Break, the console's close, logoff, shutdown) come in on
/// a thread that the system starts for each event; that thread runs onSignal.
class TerminationSignals::Waiter {
public:
    explicit Waiter(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
        {
            std::lock_guard lock(liveMutex);
            live = this;
        }
        ::SetConsoleCtrlHandler(&Waiter::onControl, TRUE);
    }

    ~Waiter() {
        ::SetConsoleCtrlHandler(&Waiter::onControl, FALSE);
        std::unique_lock lock(liveMutex);
        live = nullptr;
        // A close event's thread may be waiting for the end, which is now; an event thread
        // still running onSignal is waited for, so that nothing here goes while it runs.
        ended.notify_all();
        ended.wait(lock, [this] { return running_ == 0; });
    }

private:
    /// How long a console close may wait for the orderly end: the system ends the process
    /// itself a few seconds after the close event.
    static constexpr auto closeGrace = std::chrono::milliseconds(4500);

    static BOOL WINAPI onControl(DWORD event) {
        std::unique_lock lock(liveMutex);
        Waiter* waiter = live;
        if (waiter == nullptr) {
            return FALSE;
        }
        ++waiter->running_;
        lock.unlock();
        waiter->onSignal_();
        lock.lock();
        // Once a close, logoff or shutdown handler returns, the system ends the process at
        // once; holding the event's thread until the end lets the settings be written first.
        if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
            ended.wait_for(lock, closeGrace, [] { return live == nullptr; });
        }
        --waiter->running_;
        ended.notify_all();
        return TRUE;
    }

    static inline std::mutex liveMutex;
    static inline std::condition_variable ended;
    static inline Waiter* live = nullptr;

    std::function<void()> onSignal_;
    int running_ = 0;
};

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : waiter_(std::make_unique<Waiter>(std::move(onSignal))) {}

TerminationSignals::~TerminationSignals() = default;

}  // namespace roomcard
