#include "app/modes/window_mode_driver.h"

#include <exception>
#include <optional>

#include "app/modes/window_mode_load.h"
#include "app/settings/all_users_settings.h"
#include "app/settings/form_storage.h"
#include "app/settings/settings_key.h"
#include "app/tray_state/tray_watch.h"
#include "base/clerk_language.h"
#include "base/monotonic_clock.h"
#include "encoder/local_time.h"

namespace roomcard {

int runWindowModeWith(Bridge& bridge, WindowModeView& view, const StartOptions& start) {
    SteadyMonotonicClock clock;
    // Made once the load has settled the clerk's language.
    std::optional<TrayWatch> tray;
    // Window thread, every time: the status is read (a look at the device node, never an open)
    // and the tray redrawn only when what it shows changed.
    const auto lookAtDesk = [&] {
        if (!tray) {
            return;
        }
        if (const auto picture = tray->look(bridge.deskStatus())) {
            view.showTray(*picture);
        }
    };

    Bridge::Hooks hooks;
    hooks.showError = [&view](const std::string& message) { view.showError(message); };
    hooks.promptForPort = [&view] { return view.promptForPort(); };
    hooks.requestTerminate = [&view] { view.requestTerminate(); };
    hooks.portChoiceChanged = [&view](int itemIndex) { view.portChoiceChanged(itemIndex); };
    hooks.cardOperationStarted = lookAtDesk;
    hooks.cardOperationEnded = [&](const CardOperationRecord& record) {
        lookAtDesk();
        if (const auto notice = tray ? tray->operationEnded(record) : std::nullopt) {
            view.showTrayNotice(*notice);
        }
    };
    bridge.setHooks(hooks);

    std::unique_ptr<SettingsKey> settingsKey;
    try {
        settingsKey = userSettingsKey();
        loadBridgeForWindow(bridge, *settingsKey, start);
        tray.emplace(clock, clerkLanguage(), localTime);
    } catch (const std::exception& e) {
        view.showStartError(e.what());
        return 1;
    }
    FormStorage storage(bridge, *settingsKey, &view.placement());
    lookAtDesk();
    view.repeatEvery(TrayWatch::lookIntervalMs, lookAtDesk);
    view.showAndRun([&storage] { storage.restore(); });

    view.hide();
    bridge.end();
    storage.save();
    view.removeTrayIcon();
    return 0;
}

}  // namespace roomcard
