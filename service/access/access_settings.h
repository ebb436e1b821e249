#pragma once

#include <optional>
#include <string>

#include "service/access/allowed_host_names.h"
#include "service/access/client_allow_list.h"
#include "service/access/web_origins.h"

namespace roomcard {

/// Who may use the HTTP service, as the operator set it with the access commands and the program
/// read it from its settings at start: what the listener, the access gate and the browser check
/// are made of.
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
    /// Names beyond this computer's own under which clients reach the service; empty: none.
    AllowedHostNames allowedHosts;
};

/// The start-up warning when any computer that reaches the port can write room cards; nullopt
/// when an allow-list or credentials are set, or the listener takes only this computer's own
/// (loopback) connections.
std::optional<std::string> openAccessWarning(const AccessSettings& settings);

}  // namespace roomcard
