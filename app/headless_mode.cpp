#include "app/headless_mode.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <thread>

#include "app/form1.h"
#include "app/form_storage.h"
#include "app/settings_key.h"
#include "app/hand_over_queue.h"

#ifndef _WIN32
#include <pthread.h>
#else
#include <windows.h>
#endif

namespace roomcard {
namespace {

std::atomic<bool> gTerminate{false};
HandOverQueue* gQueue = nullptr;

#ifdef _WIN32
BOOL WINAPI onConsoleControl(DWORD) {
    gTerminate = true;
    if (gQueue != nullptr) {
        gQueue->wake();
    }
    return TRUE;
}
#endif

/// Turns SIGINT and SIGTERM into a request to end, served by the window thread's loop.
/// The signals are blocked in every thread and taken by one thread with sigwait(), so no
/// handler ever runs inside the program's own code.
class TerminationSignals {
public:
    explicit TerminationSignals(HandOverQueue& queue) {
        gQueue = &queue;
#ifndef _WIN32
        sigemptyset(&set_);
        sigaddset(&set_, SIGINT);
        sigaddset(&set_, SIGTERM);
        sigaddset(&set_, SIGUSR1);
        pthread_sigmask(SIG_BLOCK, &set_, nullptr);
        waiter_ = std::thread([this] {
            int signal = 0;
            // Signal thread: waits for a signal, then tells the window thread's loop.
            while (sigwait(&set_, &signal) == 0 && signal != SIGUSR1) {
                gTerminate = true;
                gQueue->wake();
            }
        });
#else
        SetConsoleCtrlHandler(onConsoleControl, TRUE);
#endif
    }

    ~TerminationSignals() {
#ifndef _WIN32
        pthread_kill(waiter_.native_handle(), SIGUSR1);
        waiter_.join();
#endif
        gQueue = nullptr;
    }

private:
#ifndef _WIN32
    sigset_t set_{};
    std::thread waiter_;
#endif
};

}  // namespace

int runHeadlessMode() {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    // Blocked before any other thread starts, so every thread inherits the blocked set.
    TerminationSignals signals(queue);

    TForm1 form(queue);
    form.listBox1().addObserver({nullptr, [](std::string_view line) {
                                     std::fwrite(line.data(), 1, line.size(), stdout);
                                     std::fputc('\n', stdout);
                                     std::fflush(stdout);
                                 }});
    TForm1::Hooks hooks;
    hooks.showError = [](const std::string& message) { std::cerr << "roomcard-bridge: " << message << std::endl; };
    hooks.requestTerminate = [&queue] {
        gTerminate = true;
        queue.wake();
    };
    form.setHooks(hooks);

    try {
        form.load();
    } catch (const std::exception& e) {
        std::cerr << "roomcard-bridge: " << e.what() << std::endl;
        return 1;
    }

    // There is no window to place: only the component properties are kept between runs.
    const auto settingsKey = form1SettingsKey();
    FormStorage storage(form, *settingsKey, nullptr);
    storage.restore();

    // Window thread: the event loop of headless mode.
    while (!gTerminate) {
        queue.serveOrWait(std::chrono::milliseconds(500));
    }
    form.end();
    storage.save();
    return 0;
}

}  // namespace roomcard
