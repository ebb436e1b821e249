#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"
#include "app/settings_key.h"

namespace roomcard {

/// The access settings given on the command line; each is stored, and the program ends without
/// starting the bridge.
struct AccessCommands {
    /// --listen ADDRESS: the local IPv4 address to listen on.
    std::optional<std::string> listen;
    /// --allow "LIST": addresses and CIDR ranges; empty clears the list.
    std::optional<std::string> allow;
    /// --credentials USER: the password follows on standard input; empty clears the credentials.
    std::optional<std::string> credentials;
    /// --show-access: prints the settings (never the password's hash).
    bool show = false;
    /// --com N next to them: the encoder's port, stored with them (alone, --com starts the bridge).
    std::optional<std::string> com;
    /// --machine: the machine's settings (the Windows service's) instead of the user's.
    bool machine = false;
};

/// Picks the access commands out of the program's arguments (without the program name), as
/// "--listen VALUE" or "--listen=VALUE". nullopt when there are none, so the bridge starts as
/// usual. --machine may go with them. Throws std::invalid_argument with the message for a missing
/// value, a command given twice, or any other argument next to them.
std::optional<AccessCommands> parseAccessCommands(const std::vector<std::string_view>& args);

/// Checks every value, reads the password when credentials are set, then stores everything in
/// `key` and commits; with a bad value nothing is stored. Prints what it stored, and with --show-
/// access the settings, to `out`; errors go to `err`. Returns the exit code: 0 done, 2 a bad
/// value or password entry, 1 the settings could not be read or written.
int runAccessCommands(const AccessCommands& commands, SettingsKey& key, std::ostream& out, std::ostream& err);

/// Entry from main: the access commands on the main window's settings key, or with --machine on
/// the machine's. nullopt when the
/// arguments hold none; otherwise the exit code (2 for arguments that cannot be used).
std::optional<int> runAccessCommandLine(int argc, char** argv);

/// Lists the access commands in the usage text of `commandLine`. They are carried out by
/// runAccessCommandLine() before the bridge's own options are read, so their entries only
/// document them.
void addAccessCommandsToUsage(CommandLine& commandLine);

}  // namespace roomcard
