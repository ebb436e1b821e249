#include "app/headless_mode.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>

#include "app/form1.h"
#include "app/form_storage.h"
#include "app/hand_over_queue.h"
#include "app/settings_key.h"
#include "app/start_line.h"
#include "app/termination_signals.h"

namespace roomcard {

int runHeadlessMode(const StartOptions& start) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    std::atomic<bool> terminate{false};
    TerminationSignals terminationSignals([&] {
        terminate = true;
        queue.wake();
    });

    TForm1 form(queue);
    form.listBox1().addObserver({nullptr, [](std::string_view line) {
                                     std::fwrite(line.data(), 1, line.size(), stdout);
                                     std::fputc('\n', stdout);
                                     std::fflush(stdout);
                                 }});
    TForm1::Hooks hooks;
    hooks.showError = [](const std::string& message) { std::cerr << "roomcard-bridge: " << message << std::endl; };
    hooks.requestTerminate = [&] {
        terminate = true;
        queue.wake();
    };
    form.setHooks(hooks);

    try {
        form.load();
    } catch (const std::exception& e) {
        std::cerr << "roomcard-bridge: " << e.what() << std::endl;
        std::cerr << "roomcard-bridge: HTTP port 4444 could not be served; another bridge or program may hold it "
                     "(ss -ltnp 'sport = :4444' names it)"
                  << std::endl;
        return 1;
    }

    // There is no window to place: only the component properties are kept between runs.
    const auto settingsKey = form1SettingsKey();
    if (start.comNumber) {
        form.runGuarded([&] { FormStorage::storeComNumber(*settingsKey, *start.comNumber); });
    }
    FormStorage storage(form, *settingsKey, nullptr);
    storage.restore();
    std::cerr << startLine(form.listenAddress(), form.comNumber(), settingsKey->location()) << std::endl;

    // Window thread: the event loop of headless mode.
    while (!terminate) {
        queue.serveOrWait(std::chrono::milliseconds(500));
    }
    form.end();
    storage.save();
    return 0;
}

}  // namespace roomcard
