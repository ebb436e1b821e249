/*
 * Words the warning for a service open to the whole network, or returns nothing when a narrower
 * client list, a user name or a loopback listen address restricts it.
 */
#include "service/access/access_settings.h"

namespace roomcard {

std::optional<std::string> openAccessWarning(const AccessSettings& settings) {
    if (!settings.allowedClients.admitsEveryAddress() || !settings.userName.empty() ||
        settings.listenAddress.starts_with("127.")) {
        return std::nullopt;
    }
    if (!settings.allowedClients.empty()) {
        return "Warning: any computer on the network, and any web page opened on one, can write room cards "
               "(the allowed clients \"" +
               settings.allowedClients.text() +
               "\" take in every address and no credentials are set); see \"Access control\" in README.md.";
    }
    return "Warning: any computer on the network, and any web page opened on one, can write room cards (no "
           "allowed clients and no credentials are set); see \"Access control\" in README.md.";
}

}  // namespace roomcard
