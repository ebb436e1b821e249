#include "app/modes/window_mode_driver.h"

#include <exception>

#include "app/modes/window_mode_load.h"
#include "app/settings/all_users_settings.h"
#include "app/settings/form_storage.h"
#include "app/settings/settings_key.h"

namespace roomcard {

int runWindowModeWith(Bridge& bridge, WindowModeView& view, const StartOptions& start) {
    Bridge::Hooks hooks;
    hooks.showError = [&view](const std::string& message) { view.showError(message); };
    hooks.promptForPort = [&view] { return view.promptForPort(); };
    hooks.requestTerminate = [&view] { view.requestTerminate(); };
    hooks.portChoiceChanged = [&view](int itemIndex) { view.portChoiceChanged(itemIndex); };
    bridge.setHooks(hooks);

    std::unique_ptr<SettingsKey> settingsKey;
    try {
        settingsKey = userSettingsKey();
        loadBridgeForWindow(bridge, *settingsKey, start);
    } catch (const std::exception& e) {
        view.showStartError(e.what());
        return 1;
    }
    FormStorage storage(bridge, *settingsKey, &view.placement());
    view.showAndRun([&storage] { storage.restore(); });

    view.hide();
    bridge.end();
    storage.save();
    view.removeTrayIcon();
    return 0;
}

}  // namespace roomcard
