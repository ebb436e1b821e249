#pragma once

#include <string>

#include "app/settings_key.h"

namespace roomcard {

/// A settings key in the registry of the current user, HKEY_CURRENT_USER\<path>. Every write goes
/// straight to the registry, so values written before a failing one stay written. Windows only.
class RegistrySettingsKey final : public SettingsKey {
public:
    explicit RegistrySettingsKey(std::string path);

    std::string path() const override { return path_; }
    std::optional<SettingsValue> read(const std::string& name) override;
    void write(const std::string& name, const SettingsValue& value) override;
    void commit() override {}

private:
    std::string path_;
};

}  // namespace roomcard
