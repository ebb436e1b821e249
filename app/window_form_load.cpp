#include "app/window_form_load.h"

#include <iostream>
#include <string>

#include "app/access_settings.h"
#include "app/form_storage.h"

namespace roomcard {

void loadFormForWindow(TForm1& form, SettingsKey& settingsKey, const StartOptions& start) {
    std::string accessProblem;
    form.setAccessSettings(readAccessSettingsOrThisPcOnly(settingsKey, accessProblem));
    form.load();
    if (!accessProblem.empty()) {
        std::cerr << "roomcard-bridge: " << accessProblem << std::endl;
        form.AddLogLine(accessProblem);
    }
    if (start.comNumber) {
        form.runGuarded([&] { FormStorage::storeComNumber(settingsKey, *start.comNumber); });
    }
}

}  // namespace roomcard
