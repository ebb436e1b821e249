/*
 * Handles the defaults an install sets for the users of a PC. One path writes them:
 * storeAllUsersStartOptions stores a port in the shared key. The other hands them out:
 * userSettingsKey opens the user's key and has takeAllUsersSettings fill its gaps, so later
 * changes to a default do not reach a user who already holds that value.
 */
#include "app/all_users_settings.h"

#include <array>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "app/form_storage.h"
#include "app/settings_names.h"

namespace roomcard {

namespace {

/// What an install may set for every user. The port choice goes with the number so that a port
/// of the first sixteen shows as its radio button.
constexpr std::array<std::string_view, 5> kAllUsersValues = {
    kPortChoiceValue, kComNumberValue, kListenAddressValue, kAllowedClientsValue, kAllowedOriginsValue};

}  // namespace

void takeAllUsersSettings(SettingsKey& allUsers, SettingsKey& user) {
    bool wrote = false;
    for (const std::string_view name : kAllUsersValues) {
        const std::string valueName(name);
        const auto given = allUsers.read(valueName);
        // Decided value by value: a user with a listen address but no allow-list keeps the address
        // and receives the list.
        if (given && !user.read(valueName)) {
            user.write(valueName, *given);
            wrote = true;
        }
    }
    // Once the gaps are filled, later starts find nothing to copy and skip the commit.
    if (wrote) {
        user.commit();
    }
}

std::unique_ptr<SettingsKey> userSettingsKey() {
    auto user = bridgeSettingsKey();
    // Where the platform has no shared key this is null, and the user's key is returned as it is.
    if (const auto allUsers = allUsersSettingsKey()) {
        takeAllUsersSettings(*allUsers, *user);
    }
    return user;
}

void addAllUsersOption(CommandLine& commandLine, StartOptions& start) {
    commandLine.add({.name = "--all-users",
                     .help = "with --com N, --listen, --allow or --allow-origin: store the settings\n"
                             "each user of this PC starts with when they have none of their own\n"
                             "(Windows only; as administrator), and exit",
                     .take = [&start](std::string_view) { start.allUsers = true; },
                     .settingsCompanion = true});
}

int storeAllUsersStartOptions(const StartOptions& start) {
    // Handles the port alone; the access options take the runAccessCommandLine path. Options that
    // start the bridge differently or name another key are refused with 2 before a key is opened.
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
        // Exit code 1 marks a failure to open or write the key, as opposed to 2 for unusable
        // arguments.
        std::cerr << "roomcard-bridge: " << e.what() << '\n';
        return 1;
    }
}

}  // namespace roomcard
