#include "app/file_settings_key.h"

namespace roomcard {

std::unique_ptr<SettingsKey> form1SettingsKey() {
    return std::make_unique<FileSettingsKey>(FileSettingsKey::defaultFolder(), "Form1");
}

}  // namespace roomcard
