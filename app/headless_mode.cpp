#include "app/headless_mode.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>

#include "app/access_settings.h"
#include "app/form1.h"
#include "app/form_storage.h"
#include "app/hand_over_queue.h"
#include "app/settings_key.h"
#include "app/start_line.h"
#include "app/termination_signals.h"
#include "encoder/console_text.h"

namespace roomcard {

int runHeadlessMode(const StartOptions& start) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    std::atomic<bool> terminate{false};
    TerminationSignals terminationSignals([&] {
        terminate = true;
        queue.wake();
    });

    // Every log line goes to standard output as one line (consoleText), in batches: the buffer goes out once
    // the hand-over queue has nothing more to run, so a line never waits behind an idle program, and a busy
    // one costs one write per batch rather than one per line.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    bool outputPending = false;  // window thread only
    queue.setIdleNotifier([&outputPending] {
        if (outputPending) {
            outputPending = false;
            std::fflush(stdout);
        }
    });

    TForm1 form(queue);
    form.listBox1().addObserver({nullptr,
                                 [&outputPending](std::string_view line) {
                                     writeConsoleLine(stdout, line);
                                     outputPending = true;
                                 },
                                 nullptr, nullptr});
    TForm1::Hooks hooks;
    hooks.showError = [](const std::string& message) { printErrorLine("roomcard-bridge: " + message); };
    hooks.requestTerminate = [&] {
        terminate = true;
        queue.wake();
    };
    form.setHooks(hooks);

    const auto settingsKey = form1SettingsKey();
    try {
        form.setAccessSettings(readAccessSettings(*settingsKey));
    } catch (const std::exception& e) {
        printErrorLine(std::string("roomcard-bridge: ") + e.what());
        return 1;
    }
    try {
        form.load();
    } catch (const std::exception& e) {
        printErrorLine(std::string("roomcard-bridge: ") + e.what());
        printErrorLine(
            "roomcard-bridge: HTTP port 4444 could not be served; another bridge or program may hold it "
            "(ss -ltnp 'sport = :4444' names it)");
        return 1;
    }

    // There is no window to place: only the component properties are kept between runs.
    if (start.comNumber) {
        form.runGuarded([&] { FormStorage::storeComNumber(*settingsKey, *start.comNumber); });
    }
    FormStorage storage(form, *settingsKey, nullptr);
    storage.restore();
    printErrorLine(startLine(form.listenAddress(), form.comNumber(), settingsKey->location()));

    // Window thread: the event loop of headless mode. It sleeps until a step is handed over or
    // a signal wakes it; an idle bridge does not wake on its own.
    while (!terminate) {
        queue.serveOrWait();
    }
    form.end();
    storage.save();
    std::fflush(stdout);
    return 0;
}

}  // namespace roomcard
