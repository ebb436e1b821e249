#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace roomcard {

/// The program's configuration folder: `$XDG_CONFIG_HOME/roomcard-bridge`, or
/// `$HOME/.config/roomcard-bridge` when XDG_CONFIG_HOME is unset or empty (on Windows
/// `%APPDATA%\roomcard-bridge`).
std::filesystem::path configDirectory();

/// The device opened for port number `n`. On Linux the entry `configDirectory()/ports/COM<n>`
/// when there is one (normally a link to a device, such as a /dev/serial/by-id name), else
/// `/dev/ttyS<n-1>`; on Windows `\\.\COM<n>`.
std::string devicePathForCom(std::uint16_t n);

/// True when the device at `path` (as devicePathForCom() gives it) exists now. Looks, never
/// opens: an open would take the port from whoever uses it.
bool devicePresent(const std::string& path);

}  // namespace roomcard
