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
#include "app/termination_signals.h"

namespace roomcard {

int runHeadlessMode() {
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

    const auto settingsKey = form1SettingsKey();
    try {
        form.setAccessSettings(readAccessSettings(*settingsKey));
        form.load();
    } catch (const std::exception& e) {
        std::cerr << "roomcard-bridge: " << e.what() << std::endl;
        return 1;
    }

    // There is no window to place: only the component properties are kept between runs.
    FormStorage storage(form, *settingsKey, nullptr);
    storage.restore();

    // Window thread: the event loop of headless mode.
    while (!terminate) {
        queue.serveOrWait(std::chrono::milliseconds(500));
    }
    form.end();
    storage.save();
    return 0;
}

}  // namespace roomcard
