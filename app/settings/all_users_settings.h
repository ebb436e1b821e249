#pragma once

#include <memory>

#include "app/settings/settings_key.h"

namespace roomcard {

/// The settings a per-machine install gives every user of the PC: the registry key
/// HKEY_LOCAL_MACHINE\Software\RoomCard Bridge Defaults on Windows (apart from the service's key,
/// whose account may write there and must not set what users start with). Elsewhere there is no
/// such key: nullptr.
std::unique_ptr<SettingsKey> allUsersSettingsKey();

/// Copies each value `allUsers` holds for the port and the access settings into `user` where the
/// user has none of their own; a value the user has, even an empty one, stays. Credentials are
/// never among them: an install takes no password. Throws the keys' read and write errors.
void takeAllUsersSettings(SettingsKey& allUsers, SettingsKey& user);

/// The user's settings key (bridgeSettingsKey()), first given what the machine's install set for
/// every user that this user does not have yet: at the first start after a per-machine install,
/// the install's port and access settings become the user's own.
std::unique_ptr<SettingsKey> userSettingsKey();

}  // namespace roomcard
