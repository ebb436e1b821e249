#include <cstdlib>

#include "encoder/com_port_name.h"

#include <windows.h>

namespace roomcard {

std::filesystem::path configDirectory() {
    const char* appData = std::getenv("APPDATA");
    return std::filesystem::path(appData != nullptr ? appData : "") / "roomcard-bridge";
}

std::string devicePathForCom(std::uint16_t n) {
    return "\\\\.\\COM" + std::to_string(n);
}

bool devicePresent(const std::string& path) {
    // "\\.\COM2" names the device "COM2" in the DOS device namespace, which lists a port only
    // while its driver has it: the look the port list of Device Manager takes.
    const std::string prefix = "\\\\.\\";
    const std::string name = path.rfind(prefix, 0) == 0 ? path.substr(prefix.size()) : path;
    char target[512];
    return QueryDosDeviceA(name.c_str(), target, sizeof target) != 0;
}

}  // namespace roomcard
