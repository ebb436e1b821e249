#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/settings/settings_file_format.h"
#include "app/settings/settings_key.h"

namespace roomcard {

/// A settings key kept in the file "<folder>/<key>.ini" (the format of settings_file_format.h).
///
/// Writes are collected and replace the file at commit(): a temporary file in the same folder is
/// written, flushed to disk and renamed over the old one, so a save that is cut short leaves the
/// previous file whole. Values that were not written in this run (other screen sizes) are kept.
class FileSettingsKey final : public SettingsKey {
public:
    FileSettingsKey(std::filesystem::path folder, std::string keyName);

    /// $XDG_CONFIG_HOME/roomcard-bridge, else $HOME/.config/roomcard-bridge.
    static std::filesystem::path defaultFolder();

    std::string path() const override { return keyName_; }
    std::string location() const override { return file_.string(); }
    std::optional<SettingsValue> read(const std::string& name) override;
    void write(const std::string& name, const SettingsValue& value) override;
    void commit() override;

    /// The settings file.
    const std::filesystem::path& file() const { return file_; }

    /// Runs after the temporary file is complete and before it replaces the file; a test ends the
    /// process here to interrupt a save.
    void setBeforeReplace(std::function<void()> hook) { beforeReplace_ = std::move(hook); }

private:
    /// The file's values; empty when it does not exist. False when it exists but cannot be read.
    bool load(std::vector<NamedSettingsValue>& values) const;
    void replaceFile(const std::string& text) const;

    std::filesystem::path folder_;
    std::string keyName_;
    std::filesystem::path file_;
    std::vector<NamedSettingsValue> pending_;
    std::function<void()> beforeReplace_;
};

}  // namespace roomcard
