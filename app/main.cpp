#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/command_line/access_commands.h"
#include "app/command_line/all_users_option.h"
#include "app/command_line/command_line.h"
#include "app/command_line/journal_command.h"
#include "app/command_line/running_bridge.h"
#include "app/command_line/setup_options.h"
#include "app/data_folder/data_folder.h"
#include "app/modes/headless_mode.h"
#include "app/modes/system_service.h"
#include "app/modes/window_mode.h"
#include "app/settings/all_users_settings.h"
#include "base/console_text.h"

namespace {

int runBridge(int argc, char** argv, const roomcard::StartOptions& start) {
    if (start.allUsers) {
        return roomcard::storeAllUsersStartOptions(start);
    }
    if (start.machine) {
        return roomcard::storeMachineStartOptions(start);
    }
    if (start.workInDataFolder) {
        // A logon start or a shortcut begins wherever Explorer is (often System32, where the
        // traffic log cannot be written); the bridge goes where a desk finds its files.
        if (const std::string problem = roomcard::workInDataFolder(roomcard::DataScope::user);
            !problem.empty()) {
            std::cerr << "roomcard-bridge: " << problem << std::endl;
        }
    }
    return start.headless ? roomcard::runHeadlessMode(start) : roomcard::runWindowMode(argc, argv, start);
}

}  // namespace

int main(int argc, char** argv) {
    // The test page's timestamp follows the user's locale.
    std::setlocale(LC_ALL, "");
    roomcard::CommandLine commandLine("roomcard-bridge");
    roomcard::StartOptions start;
    roomcard::AccessCommands access;
    roomcard::addStartOptions(commandLine, start);
    roomcard::addServiceOptions(commandLine, start);
    roomcard::addAllUsersOption(commandLine, start);
    roomcard::addExitRunningOption(commandLine);
    roomcard::addAccessCommands(commandLine, access);
    roomcard::addJournalCommand(commandLine, start);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The installer's options, checked before it copies anything and stored once it has.
    if (const auto exitCode = roomcard::runSetupOptionsCommand(commandLine, args, access, start)) {
        return *exitCode;
    }
    // The settings commands store or show the access settings and end the program without
    // starting the bridge; they take the whole command line when present.
    if (const auto exitCode = roomcard::runAccessCommandLine(commandLine, args, access, start)) {
        return *exitCode;
    }
    // A start that fails outside the modes' own handling (no thread or descriptor to be had,
    // say) still ends with its message and a non-zero exit code, never in std::terminate.
    try {
        return commandLine.run(args, [&] { return runBridge(argc, argv, start); });
    } catch (const std::exception& e) {
        roomcard::printErrorLine(std::string("roomcard-bridge: ") + e.what());
        return 1;
    }
}
