#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace roomcard {

/// The one line headless mode writes to standard error once it serves: where it listens, the
/// encoder's COM port and the device that port resolves to (or "not found"), and where the
/// settings are kept. A service's log (journalctl) then answers "which device, which file" at once.
std::string startLine(std::string_view listenAddress, std::uint16_t comNumber,
                      std::string_view settingsLocation);

}  // namespace roomcard
