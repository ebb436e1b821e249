#include <stdexcept>

#include "app/settings/all_users_settings.h"
#include "app/settings/file_settings_key.h"
#include "app/settings/settings_names.h"

namespace roomcard {

std::unique_ptr<SettingsKey> bridgeSettingsKey() {
    return std::make_unique<FileSettingsKey>(FileSettingsKey::defaultFolder(), kFormKeyName);
}

std::unique_ptr<SettingsKey> machineSettingsKey() {
    throw std::runtime_error(kServicesAreWindowsOnly);
}

std::unique_ptr<SettingsKey> allUsersSettingsKey() {
    // A Linux package is installed for every user by its nature; each user's settings start
    // from the program's own defaults.
    return nullptr;
}

}  // namespace roomcard
