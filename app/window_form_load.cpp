/*
 * Loads the form under the stored access settings, then reports a problem in reading them on
 * standard error and in the form's log.
 */
#include "app/window_form_load.h"

#include <iostream>
#include <string>

#include "app/access_settings.h"
#include "app/form_storage.h"
#include "encoder/console_text.h"

namespace roomcard {

void loadFormForWindow(TForm1& form, SettingsKey& settingsKey, const StartOptions& start) {
    std::string accessProblem;
    form.setAccessSettings(readAccessSettingsOrThisPcOnly(settingsKey, accessProblem));
    form.load();
    if (!accessProblem.empty()) {
        printErrorLine("roomcard-bridge: " + accessProblem);
        form.AddLogLine(accessProblem);
    }
    // Without a number from the command line, the stored one stays untouched.
    if (start.comNumber) {
        form.runGuarded([&] { FormStorage::storeComNumber(settingsKey, *start.comNumber); });
    }
}

}  // namespace roomcard
