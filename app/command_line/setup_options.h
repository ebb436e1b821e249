#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/command_line/access_commands.h"
#include "app/command_line/command_line.h"

namespace roomcard {

/// The installer's command line, as Windows splits it into words (/S /COM=3 /LISTEN=0.0.0.0
/// /ALLOW=127.0.0.1,192.168.10.0/24 ...), turned into the settings commands that store what it
/// gives: "--show-access" with "--all-users", "--com", "--listen" and "--allow" as asked; empty
/// when it gives no setting. Throws UsageError for a word that is no installer option (a second
/// address after a blank, say), an option quoted as a whole, or an option given twice.
std::vector<std::string> settingsCommandsOfSetup(const std::vector<std::string>& words);

/// Entry from main for the installer: "--check-setup-options WORDS..." checks every setting the
/// words give by the same rules as storing them, and stores nothing; "--store-setup-options
/// WORDS..." stores them. An error goes to standard error and gives exit code 2. Returns
/// nullopt when `args` start with neither, so the program goes on as usual.
std::optional<int> runSetupOptionsCommand(const CommandLine& commandLine,
                                          const std::vector<std::string>& args, AccessCommands& commands,
                                          StartOptions& start);

}  // namespace roomcard
