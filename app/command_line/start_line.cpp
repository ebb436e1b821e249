#include "app/command_line/start_line.h"

#include <filesystem>
#include <system_error>

#include "encoder/com_port_name.h"

namespace roomcard {

namespace {

/// "COM2 is /dev/ttyUSB0 (via <link>)", or "... : not found" when nothing is there to open.
std::string comPortText(std::uint16_t comNumber) {
    if (comNumber == 0) {
        return "no COM port chosen";
    }
    const std::string path = devicePathForCom(comNumber);
    std::string text = "COM" + std::to_string(comNumber) + " is ";
    std::error_code error;
    const auto device = std::filesystem::canonical(path, error);
    if (error) {
        return text + path + ": not found";
    }
    if (device != std::filesystem::path(path)) {
        return text + device.string() + " (via " + path + ")";
    }
    return text + path;
}

}  // namespace

std::string startLine(std::string_view listenAddress, std::uint16_t comNumber,
                      std::string_view settingsLocation) {
    return "roomcard-bridge: listening on " + std::string(listenAddress) + "; " + comPortText(comNumber) +
           "; settings in " + std::string(settingsLocation);
}

}  // namespace roomcard
