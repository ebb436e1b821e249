#pragma once

#include <functional>
#include <thread>

#ifndef _WIN32
#include <signal.h>
#endif

namespace roomcard {

/// Turns SIGINT and SIGTERM (on Windows: the console's Ctrl+C and close events) into a request
/// for the orderly end, the same as the Exit button.
///
/// Construct it before any other thread starts: the signals are blocked in every thread and
/// taken by one thread of its own with sigwait(), so no signal handler ever interrupts the
/// program's own code. `onSignal` runs on that thread and must not block: it only passes the
/// request on to the window thread's loop.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> onSignal_;
#ifndef _WIN32
    sigset_t set_{};
    std::thread waiter_;
#endif
};

}  // namespace roomcard
