#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/settings/settings_key.h"
#include "app/settings/settings_names.h"
#include "service/access/access_settings.h"

namespace roomcard {

/// Reads the settings; a missing value keeps its default, so a key written before these settings
/// existed gives the open service of old. Throws std::runtime_error naming the value and the
/// command that sets it again when a stored value is damaged: a damaged value never opens the
/// service wider than the operator set it.
AccessSettings readAccessSettings(SettingsKey& key);

/// For the window, which comes up even when its stored settings cannot be read: the stored access
/// settings, or, when they cannot be read, a service for this PC alone (127.0.0.1), never a wider
/// one. `problem` receives the reason then, and a line for the operator to see.
AccessSettings readAccessSettingsOrThisPcOnly(SettingsKey& key, std::string& problem);

}  // namespace roomcard
