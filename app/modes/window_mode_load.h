#pragma once

#include "app/command_line/command_line.h"
#include "app/core/bridge.h"
#include "app/settings/settings_key.h"

namespace roomcard {

/// Completes the loading of `form` for window mode, either view, before the window first shows:
/// the stored access settings (this PC alone when they cannot be read, said on standard error
/// and in the activity log, since the window comes up all the same), the HTTP listener, and a
/// port choice given on the command line. Window thread. Throws the listener's start error, its
/// explanation below its text, which ends window mode.
void loadBridgeForWindow(Bridge& bridge, SettingsKey& settingsKey, const StartOptions& start);

}  // namespace roomcard
