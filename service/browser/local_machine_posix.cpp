#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <climits>

#include "service/browser/local_machine.h"

namespace roomcard {

LocalMachineNames queryLocalMachineNames() {
    LocalMachineNames names;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
        for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
            if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
                const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
                names.addresses.push_back(ntohl(address->sin_addr.s_addr));
            }
        }
        freeifaddrs(list);
    }
    char hostName[HOST_NAME_MAX + 1] = {};
    if (gethostname(hostName, sizeof hostName - 1) == 0) {
        names.hostName = hostName;
    }
    // Finding the domain of a short name takes a DNS lookup, which would hold up the request
    // that asks; a name given whole is both.
    if (const std::size_t dot = names.hostName.find('.'); dot != std::string::npos) {
        names.fullName = names.hostName;
        names.hostName.resize(dot);
    }
    return names;
}

}  // namespace roomcard
