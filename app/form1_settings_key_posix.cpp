/*
 * Keeps the form's settings in a file under the user's configuration folder; asking for the
 * machine-wide key throws instead.
 */
#include <stdexcept>

#include "app/file_settings_key.h"
#include "app/settings_names.h"

namespace roomcard {

std::unique_ptr<SettingsKey> form1SettingsKey() {
    return std::make_unique<FileSettingsKey>(FileSettingsKey::defaultFolder(), kFormKeyName);
}

std::unique_ptr<SettingsKey> machineSettingsKey() {
    throw std::runtime_error(kServicesAreWindowsOnly);
}

}  // namespace roomcard
