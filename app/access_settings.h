#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/settings_key.h"
#include "app/settings_names.h"
#include "service/client_allow_list.h"
#include "service/web_origins.h"

namespace roomcard {

/// Who may use the HTTP service, as the operator set it with the access commands. Kept in the
/// main window's settings key next to the values the window stores, read once at start.
struct AccessSettings {
    /// The local IPv4 address the listener binds; every local address by default.
    std::string listenAddress = "0.0.0.0";
    /// Empty: every client.
    ClientAllowList allowedClients;
    /// Empty: no credentials are needed.
    std::string userName;
    /// The salted slow hash of the password (password_hash.h); never the password.
    std::string passwordHash;
    /// Web pages whose origin is listed may use the service from the clerk's browser; empty: none.
    AllowedOrigins allowedOrigins;
};

/// Reads the settings; a missing value keeps its default, so a key written before these settings
/// existed gives the open service of old. Throws std::runtime_error naming the value and the
/// command that sets it again when a stored value is damaged: a damaged value never opens the
/// service wider than the operator set it.
AccessSettings readAccessSettings(SettingsKey& key);

/// The start-up warning when any computer that reaches the port can write room cards; nullopt
/// when an allow-list or credentials are set, or the listener takes only this computer's own
/// (loopback) connections.
std::optional<std::string> openAccessWarning(const AccessSettings& settings);

/// For the window, which comes up even when its stored settings cannot be read: the stored access
/// settings, or, when they cannot be read, a service for this PC alone (127.0.0.1), never a wider
/// one. `problem` receives the reason then, and a line for the operator to see.
AccessSettings readAccessSettingsOrThisPcOnly(SettingsKey& key, std::string& problem);

}  // namespace roomcard
