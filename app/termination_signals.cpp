/*
 * Runs a callback when the platform asks the program to end: on POSIX from a thread that takes
 * blocked signals with sigwait(), on Windows from a console control handler that reaches it
 * through file-level pointers.
 */
#include "app/termination_signals.h"

#ifndef _WIN32
#include <pthread.h>
#else
#include <windows.h>
#endif

namespace roomcard {

#ifndef _WIN32

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    sigemptyset(&set_);
    sigaddset(&set_, SIGINT);
    sigaddset(&set_, SIGTERM);
    // SIGUSR1 only ends the waiting thread when this object goes.
    sigaddset(&set_, SIGUSR1);
    // Must precede the thread, which inherits this mask; an unblocked SIGTERM would by default end
    // the process.
    pthread_sigmask(SIG_BLOCK, &set_, nullptr);
    waiter_ = std::thread([this] {
        int signal = 0;
        // Signal thread: waits for a signal, then passes the request on.
        while (sigwait(&set_, &signal) == 0 && signal != SIGUSR1) {
            onSignal_();
        }
    });
}

TerminationSignals::~TerminationSignals() {
    // Stays pending while onSignal_ runs, so a later sigwait() still takes it and ends the loop.
    pthread_kill(waiter_.native_handle(), SIGUSR1);
    waiter_.join();
}

#else

namespace {

TerminationSignals* gSignals = nullptr;
std::function<void()>* gOnSignal = nullptr;

BOOL WINAPI onConsoleControl(DWORD) {
    if (gOnSignal != nullptr) {
        (*gOnSignal)();
    }
    // TRUE keeps the default handler, which ends the process, from running.
    return TRUE;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal) : onSignal_(std::move(onSignal)) {
    gSignals = this;
    gOnSignal = &onSignal_;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

TerminationSignals::~TerminationSignals() {
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    gOnSignal = nullptr;
    gSignals = nullptr;
}

#endif

}  // namespace roomcard
