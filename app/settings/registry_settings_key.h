#pragma once

#include <string>

#include "app/settings/settings_key.h"

namespace roomcard {

/// A settings key in the registry: the current user's, HKEY_CURRENT_USER\<path>, or the machine's,
/// HKEY_LOCAL_MACHINE\<path>. Every write goes straight to the registry, so values written before
/// a failing one stay written. Windows only.
class RegistrySettingsKey final : public SettingsKey {
public:
    enum class Root { currentUser, localMachine };

    explicit RegistrySettingsKey(std::string path, Root root = Root::currentUser);

    std::string path() const override { return path_; }
    std::string location() const override;
    std::optional<SettingsValue> read(const std::string& name) override;
    void write(const std::string& name, const SettingsValue& value) override;
    void commit() override {}

private:
    std::string rootName() const;

    std::string path_;
    Root root_;
};

}  // namespace roomcard
