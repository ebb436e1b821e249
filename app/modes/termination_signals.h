#pragma once

#include <functional>
#include <memory>

namespace roomcard {

/// Turns the platform's requests to end a program into a request for the orderly end, the same
/// as the Exit button: SIGINT and SIGTERM on POSIX systems; the console's Ctrl+C, Ctrl+Break and
/// close events on Windows.
///
/// Construct it before any other thread starts. `onSignal` runs on a thread that is not the
/// window thread (the platform file says which) and must not block: it only passes the request
/// on to the window thread's loop.
class TerminationSignals {
public:
    explicit TerminationSignals(std::function<void()> onSignal);
    ~TerminationSignals();

    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    /// The platform's way of waiting for the requests.
    class Waiter;
    std::unique_ptr<Waiter> waiter_;
};

}  // namespace roomcard
