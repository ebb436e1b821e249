/*
 * Hands out a registry-backed settings key for the form, named Form1.
 */
#include "app/registry_settings_key.h"

namespace roomcard {

std::unique_ptr<SettingsKey> form1SettingsKey() {
    return std::make_unique<RegistrySettingsKey>("Form1");
}

}  // namespace roomcard
