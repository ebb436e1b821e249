#include <cstdlib>
#include <system_error>

#include "encoder/com_port_name.h"

namespace roomcard {

namespace {

std::filesystem::path fromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return {};
    }
    return std::filesystem::path(value);
}

}  // namespace

std::filesystem::path configDirectory() {
    auto base = fromEnvironment("XDG_CONFIG_HOME");
    if (base.empty()) {
        base = fromEnvironment("HOME") / ".config";
    }
    return base / "roomcard-bridge";
}

std::string devicePathForCom(std::uint16_t n) {
    const auto entry = configDirectory() / "ports" / ("COM" + std::to_string(n));
    // A link whose device has gone still names this port: opening it then reports the port as
    // missing, rather than falling through to an unrelated /dev/ttyS device.
    std::error_code ec;
    if (std::filesystem::symlink_status(entry, ec).type() != std::filesystem::file_type::not_found && !ec) {
        return entry.string();
    }
    return "/dev/ttyS" + std::to_string(static_cast<int>(n) - 1);
}

bool devicePresent(const std::string& path) {
    // Follows the port's link: a link left behind by an unplugged device is no device.
    std::error_code ec;
    return std::filesystem::exists(path, ec) && !ec;
}

}  // namespace roomcard
