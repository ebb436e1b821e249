#include <pthread.h>
#include <signal.h>

#include <thread>

#include "app/modes/termination_signals.h"

namespace roomcard {

/// SIGINT and SIGTERM are blocked in every thread and taken by one thread of its own with
/// sigwait(), so no signal handler ever interrupts the program's own code.
class TerminationSignals::Waiter {
public:
    explicit Waiter(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        // SIGUSR1 only ends the waiting thread when this object goes.
        sigaddset(&set_, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        thread_ = std::thread([this] {
            int signal = 0;
            // Signal thread: waits for a signal, then passes the request on.
            while (sigwait(&set_, &signal) == 0 && signal != SIGUSR1) {
                onSignal_();
            }
        });
    }

    ~Waiter() {
        pthread_kill(thread_.native_handle(), SIGUSR1);
        thread_.join();
    }

private:
    std::function<void()> onSignal_;
    sigset_t set_{};
    std::thread thread_;
};

TerminationSignals::TerminationSignals(std::function<void()> onSignal)
    : waiter_(std::make_unique<Waiter>(std::move(onSignal))) {}

TerminationSignals::~TerminationSignals() = default;

}  // namespace roomcard
