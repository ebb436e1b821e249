#include "app/modes/window_mode_load.h"

#include <iostream>
#include <stdexcept>
#include <string>

#include "app/settings/access_settings_store.h"
#include "app/settings/form_storage.h"
#include "app/settings/language_setting.h"
#include "base/clerk_language.h"
#include "base/console_text.h"
#include "base/setup_error_explanation.h"

namespace roomcard {

void loadBridgeForWindow(Bridge& bridge, SettingsKey& settingsKey, const StartOptions& start) {
    // Before any thread of the port or the listener: they read the language from here on.
    setClerkLanguage(languageOfChoice(readLanguageChoice(settingsKey)));
    std::string accessProblem;
    bridge.setAccessSettings(readAccessSettingsOrThisPcOnly(settingsKey, accessProblem));
    try {
        bridge.setJournalDays(readJournalDays(settingsKey));
    } catch (const std::exception& e) {
        // The window comes up all the same, its journal keeping the default days; an unreadable
        // settings key is told once, by the access settings' problem.
        if (accessProblem.empty()) {
            accessProblem = std::string("the card journal's days could not be read (") + e.what() +
                            "); it keeps its records " + std::to_string(kDefaultJournalDays) + " days";
        }
    }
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
