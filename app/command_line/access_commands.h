#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line/command_line.h"
#include "app/settings/settings_key.h"

namespace roomcard {

/// The access settings given on the command line; each is stored, and the program ends without
/// starting the bridge.
struct AccessCommands {
    /// --listen ADDRESS: the local IPv4 address to listen on.
    std::optional<std::string> listen;
    /// --allow "LIST": addresses and CIDR ranges; empty clears the list.
    std::optional<std::string> allow;
    /// --allow-origin "LIST": web origins whose pages may use the service; empty clears the list.
    std::optional<std::string> allowOrigin;
    /// --allow-host "LIST": further names the service answers to; empty clears the list.
    std::optional<std::string> allowHost;
    /// --credentials USER: the password follows on standard input; empty clears the credentials.
    std::optional<std::string> credentials;
    /// --journal-days N: how many days the card journal keeps its records.
    std::optional<std::string> journalDays;
    /// --language zh-TW|en|auto: the language of the clerk's texts.
    std::optional<std::string> language;
    /// --show-access: prints the settings (never the password's hash).
    bool show = false;
    /// --com N next to them: the encoder's port, stored with them (alone, --com starts the bridge).
    std::optional<std::uint16_t> comNumber;
    /// Every value is checked as for storing, and nothing is stored: the installer's check
    /// before it copies anything. Its messages are the installer's.
    bool checkOnly = false;
};

/// The line that refuses `commands` for `reason`: the program's name, the reason as a sentence,
/// and that nothing was stored (with checkOnly: installed).
std::string accessRefusal(const AccessCommands& commands, std::string reason);

/// Checks every value, reads the password when credentials are set, then stores everything in
/// `key` and commits (with checkOnly: nothing, and `key` may be null); with a bad value nothing is
/// stored. Prints what it stored, and with --show-
/// access the settings, to `out`; errors go to `err`. Returns the exit code: 0 done, 2 a bad
/// value or password entry, 1 the settings could not be read or written.
int runAccessCommands(const AccessCommands& commands, SettingsKey* key, std::ostream& out, std::ostream& err);

/// Adds --listen, --allow, --credentials and --show-access to `commandLine`, as settings commands
/// that fill `commands`.
void addAccessCommands(CommandLine& commandLine, AccessCommands& commands);

/// Entry from main: when `args` (without the program name) hold settings commands, carries them
/// out on the main window's settings key (with --machine, the machine's) and returns the exit
/// code (2 for arguments that cannot be used); nullopt when they hold none, so the bridge starts.
/// `start` holds what the companions --com and --machine said.
std::optional<int> runAccessCommandLine(const CommandLine& commandLine, const std::vector<std::string>& args,
                                        AccessCommands& commands, const StartOptions& start);

}  // namespace roomcard
