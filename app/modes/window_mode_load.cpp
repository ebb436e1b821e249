#include "app/modes/window_mode_load.h"

#include <iostream>
#include <stdexcept>
#include <string>

#include "app/settings/access_settings_store.h"
#include "app/settings/form_storage.h"
#include "base/console_text.h"
#include "base/setup_error_explanation.h"

namespace roomcard {

void loadBridgeForWindow(Bridge& bridge, SettingsKey& settingsKey, const StartOptions& start) {
    std::string accessProblem;
    bridge.setAccessSettings(readAccessSettingsOrThisPcOnly(settingsKey, accessProblem));
    try {
        bridge.load();
    } catch (const ExplainedError& e) {
        // The window's start error box shows the exception's text alone: the explanation joins it.
        throw std::runtime_error(messageWithExplanation(e.what(), e.explanation()));
    }
    if (!accessProblem.empty()) {
        printErrorLine("roomcard-bridge: " + accessProblem);
        bridge.addLogLine(accessProblem);
    }
    if (start.comNumber) {
        bridge.runGuarded([&] { FormStorage::storeComNumber(settingsKey, *start.comNumber); });
    }
}

}  // namespace roomcard
