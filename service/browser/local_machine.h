#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace roomcard {

/// The names under which this computer is reached: what a Host header may name.
struct LocalMachineNames {
    /// The IPv4 addresses of its network interfaces, host order. Loopback is always local.
    std::vector<std::uint32_t> addresses;
    /// The computer's own name as the system gives it; empty when it cannot be had.
    std::string hostName;
    /// Its fully qualified name ("desk-07.hotel.lan") when the system knows one without asking
    /// the network; else empty.
    std::string fullName;
};

/// Asks the system now: interfaces come and go (a laptop docks, DHCP renews), so the answer is
/// not kept. Never throws; what cannot be had is left empty.
LocalMachineNames queryLocalMachineNames();

}  // namespace roomcard
