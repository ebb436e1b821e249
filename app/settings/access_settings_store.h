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

/// The days the card journal keeps its records: the stored JournalDays, 400 when none is stored.
/// Throws std::runtime_error naming the value and --journal-days when the stored one is damaged.
int readJournalDays(SettingsKey& key);

/// The days --journal-days takes, and what it stores.
inline constexpr int kDefaultJournalDays = 400;
inline constexpr int kMinJournalDays = 1;
inline constexpr int kMaxJournalDays = 3650;

/// For the window, which comes up even when its stored settings cannot be read: the stored access
/// settings, or, when they cannot be read, a service for this PC alone (127.0.0.1), never a wider
/// one. `problem` receives the reason then, and a line for the operator to see.
AccessSettings readAccessSettingsOrThisPcOnly(SettingsKey& key, std::string& problem);

}  // namespace roomcard
