#include <cstdlib>

#include "encoder/com_port_name.h"

namespace roomcard {

std::filesystem::path configDirectory() {
    const char* appData = std::getenv("APPDATA");
    return std::filesystem::path(appData != nullptr ? appData : "") / "roomcard-bridge";
}

std::string devicePathForCom(std::uint16_t n) {
    return "\\\\.\\COM" + std::to_string(n);
}

}  // namespace roomcard
