/*
 * Lets one run store the COM port for all users of the PC. The option itself only sets a flag in
 * StartOptions; as a settings companion it is accepted by both readings of the command line.
 * storeAllUsersStartOptions then works from the parsed options and answers with an exit code: 0
 * when stored, 2 for a request that cannot be met as given, 1 when an exception is caught.
 */
#include "app/command_line/all_users_option.h"

#include <exception>
#include <iostream>
#include <string_view>

#include "app/settings/all_users_settings.h"
#include "app/settings/form_storage.h"

namespace roomcard {

void addAllUsersOption(CommandLine& commandLine, StartOptions& start) {
    commandLine.add({.name = "--all-users",
                     .help = "with --com N, --listen, --allow or --allow-origin: store the settings\n"
                             "each user of this PC starts with when they have none of their own\n"
                             "(Windows only; as administrator), and exit",
                     .take = [&start](std::string_view) { start.allUsers = true; },
                     .settingsCompanion = true});
}

int storeAllUsersStartOptions(const StartOptions& start) {
    // Tests whether --com was given, not its number, so --com 0 passes.
    if (!start.comNumber || start.headless || start.workInDataFolder || start.machine) {
        std::cerr << "roomcard-bridge: --all-users stores the settings every user starts with: give it with "
                     "--com N, --listen, --allow or --allow-origin alone\n";
        return 2;
    }
    try {
        const auto key = allUsersSettingsKey();
        if (!key) {
            std::cerr
                << "roomcard-bridge: --all-users: settings for every user are Windows-only; a Linux user's "
                   "settings are their own\n";
            return 2;
        }
        FormStorage::storeComNumber(*key, *start.comNumber);
        std::cout << "COM" << *start.comNumber << " stored in " << key->location()
                  << " for each user who has no port of their own.\n";
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "roomcard-bridge: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace roomcard
