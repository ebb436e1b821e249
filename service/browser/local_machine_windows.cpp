// winsock2.h must come before windows.h, and the IP helper's header after both; the blank lines
// keep include sorting from reordering them.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <iphlpapi.h>

#include <vector>

#include "service/browser/local_machine.h"

namespace roomcard {

LocalMachineNames queryLocalMachineNames() {
    LocalMachineNames names;
    // The adapters' list grows between two calls when an adapter comes up; a few tries settle it.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        result = GetAdaptersAddresses(
            AF_INET, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER, nullptr,
            reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (result == NO_ERROR) {
        for (auto* adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()); adapter != nullptr;
             adapter = adapter->Next) {
            for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr; unicast = unicast->Next) {
                const SOCKADDR* address = unicast->Address.lpSockaddr;
                if (address != nullptr && address->sa_family == AF_INET) {
                    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
                    names.addresses.push_back(ntohl(ipv4->sin_addr.s_addr));
                }
            }
        }
    }
    char hostName[MAX_COMPUTERNAME_LENGTH + 256] = {};
    DWORD length = sizeof hostName;
    if (GetComputerNameExA(ComputerNameDnsHostname, hostName, &length)) {
        names.hostName.assign(hostName, length);
    }
    char fullName[MAX_COMPUTERNAME_LENGTH + 256] = {};
    length = sizeof fullName;
    if (GetComputerNameExA(ComputerNameDnsFullyQualified, fullName, &length)) {
        names.fullName.assign(fullName, length);
    }
    return names;
}

}  // namespace roomcard
