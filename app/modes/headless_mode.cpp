#include "app/modes/headless_mode.h"

#include "app/data_folder/data_folder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <optional>

#include "app/command_line/start_line.h"
#include "app/core/bridge.h"
#include "app/form/hand_over_queue.h"
#include "app/modes/termination_signals.h"
#include "app/settings/access_settings_store.h"
#include "app/settings/all_users_settings.h"
#include "app/settings/form_storage.h"
#include "app/settings/settings_key.h"
#include "base/console_text.h"
#include "base/setup_error_explanation.h"

namespace roomcard {
namespace {

// Long enough to gather the traces of many requests under load, short enough that a line shows at
// once to a reader of standard output.
constexpr auto kTraceGathering = std::chrono::milliseconds(2);

void tellStartFailure(const HeadlessHost& host, HeadlessStartFailure failure, const std::string& reason) {
    if (host.startFailed) {
        host.startFailed(failure, reason);
    }
}

}  // namespace

int runHeadlessMode(const StartOptions& start, const HeadlessHost& host) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    std::atomic<bool> terminate{false};
    const auto stop = [&] {
        terminate = true;
        queue.wake();
    };
    std::optional<TerminationSignals> terminationSignals;
    if (host.endOnConsoleSignals) {
        terminationSignals.emplace(stop);
    }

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

    Bridge bridge(queue);
    if (start.machine) {
        // The service has no user of its own: its journal lives in the machine's data folder.
        bridge.setJournalDirectory(dataFolder(DataScope::machine));
    }
    bridge.activityLog().addObserver({nullptr,
                                      [&outputPending](std::string_view line) {
                                          writeConsoleLine(stdout, line);
                                          outputPending = true;
                                      },
                                      nullptr, nullptr});
    Bridge::Hooks hooks;
    hooks.showError = [](const std::string& message) { printErrorLine("roomcard-bridge: " + message); };
    hooks.requestTerminate = [&] {
        terminate = true;
        queue.wake();
    };
    bridge.setHooks(hooks);

    std::unique_ptr<SettingsKey> settingsKey;
    try {
        settingsKey = start.machine ? machineSettingsKey() : userSettingsKey();
        bridge.setAccessSettings(readAccessSettings(*settingsKey));
        bridge.setJournalDays(readJournalDays(*settingsKey));
    } catch (const std::exception& e) {
        printErrorLine(std::string("roomcard-bridge: ") + e.what());
        tellStartFailure(host, HeadlessStartFailure::settings, e.what());
        return 1;
    }
    try {
        bridge.load();
    } catch (const ExplainedError& e) {
        printErrorLine(std::string("roomcard-bridge: ") + e.what());
        printErrorLine("roomcard-bridge: " + e.explanation());
        tellStartFailure(host, HeadlessStartFailure::listen, std::string(e.what()) + "\n" + e.explanation());
        return 1;
    } catch (const std::exception& e) {
        SetupErrorFacts facts;
        facts.kind = SetupErrorKind::listenFailed;
        facts.system = thisDeskSystem();
        facts.listenPort = 4444;
        printErrorLine(std::string("roomcard-bridge: ") + e.what());
        printErrorLine("roomcard-bridge: " + explainSetupError(facts));
        tellStartFailure(host, HeadlessStartFailure::listen,
                         std::string(e.what()) + "\n" + explainSetupError(facts));
        return 1;
    }

    // There is no window to place: only the component properties are kept between runs.
    if (start.comNumber) {
        bridge.runGuarded([&] { FormStorage::storeComNumber(*settingsKey, *start.comNumber); });
    }
    FormStorage storage(bridge, *settingsKey, nullptr);
    storage.restore();
    printErrorLine(startLine(bridge.listenAddress(), bridge.comNumber(), settingsKey->location()));

    if (host.setStop) {
        host.setStop(stop);
    }
    // Window thread: the event loop of headless mode. It sleeps until a step is handed over or
    // a signal wakes it; an idle bridge does not wake on its own. While requests come in, their
    // traces gather for a moment and go out together, so a request costs the listener no wake-up
    // of this thread and standard output one write per batch.
    while (!terminate) {
        queue.serveOrGather(kTraceGathering);
    }
    if (host.setStop) {
        host.setStop(nullptr);
    }
    bridge.end();
    storage.save();
    std::fflush(stdout);
    return 0;
}

}  // namespace roomcard
