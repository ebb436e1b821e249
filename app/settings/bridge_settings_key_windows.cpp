/*
 * Supplies the registry-backed settings keys on Windows: one for the user, and two separate ones
 * under the local machine root.
 */
#include "app/settings/all_users_settings.h"
#include "app/settings/registry_settings_key.h"
#include "app/settings/settings_names.h"

namespace roomcard {

std::unique_ptr<SettingsKey> bridgeSettingsKey() {
    return std::make_unique<RegistrySettingsKey>(kFormKeyName);
}

std::unique_ptr<SettingsKey> machineSettingsKey() {
    return std::make_unique<RegistrySettingsKey>("Software\\RoomCard Bridge",
                                                 RegistrySettingsKey::Root::localMachine);
}

// Never null here, so userSettingsKey() looks for install defaults on each call, whether or not an
// install stored some.
std::unique_ptr<SettingsKey> allUsersSettingsKey() {
    return std::make_unique<RegistrySettingsKey>("Software\\RoomCard Bridge Defaults",
                                                 RegistrySettingsKey::Root::localMachine);
}

}  // namespace roomcard
