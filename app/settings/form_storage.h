#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/bridge.h"
#include "app/form/window_placement.h"
#include "app/settings/settings_key.h"

namespace roomcard {

/// The settings kept between runs: the main window's placement and six of its properties, read
/// once at the window's first show and written once at the orderly end.
///
/// Threads: window thread only. Errors go to the window's message box through Bridge::runGuarded.
class FormStorage {
public:
    /// `placement` is null in headless mode: there is no window to place, so only "FormVersion"
    /// and the six properties are read and written.
    FormStorage(Bridge& bridge, SettingsKey& key, WindowPlacement* placement);

    /// Applies the stored settings; runs once, later calls do nothing.
    void restore();

    /// Writes the settings; a completed save is not repeated. Without a restore (or after one that
    /// failed) only "FormVersion" is written.
    void save();

    bool restored() const { return restored_; }
    bool saved() const { return saved_; }

    /// Stores `number` as the encoder's port number in `key` at once, where the next restore
    /// finds it: what the "Select Port" dialog's choice becomes, for a machine without the
    /// window. Throws the key's error text.
    static void storeComNumber(SettingsKey& key, std::uint16_t number);

private:
    void restorePlacement();
    void restoreProperties();
    void restoreProperty(std::string_view name);
    void savePlacement();
    void saveProperties();
    std::string screenSuffix() const;
    /// A text value, or nullopt when it is missing or not a text.
    std::optional<std::string> readText(const std::string& name);
    /// A number value (see SettingsValue::number), or nullopt.
    std::optional<std::int64_t> readNumber(const std::string& name);

    Bridge& bridge_;
    SettingsKey& key_;
    WindowPlacement* placement_;
    bool restoreRan_ = false;
    bool restored_ = false;
    bool saved_ = false;
};

}  // namespace roomcard
