#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/access_commands.h"
#include "app/command_line.h"
#include "app/data_folder.h"
#include "app/headless_mode.h"
#include "app/running_bridge.h"
#include "app/system_service.h"
#include "app/window_mode.h"

namespace {

int runBridge(int argc, char** argv, const roomcard::StartOptions& start) {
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
    // --listen, --allow, --credentials and --show-access store or show the access settings and end
    // the program without starting the bridge; they take the whole command line when present.
    if (const auto exitCode = roomcard::runAccessCommandLine(argc, argv)) {
        return *exitCode;
    }
    roomcard::CommandLine commandLine("roomcard-bridge");
    roomcard::StartOptions start;
    roomcard::addStartOptions(commandLine, start);
    roomcard::addServiceOptions(commandLine, start);
    roomcard::addExitRunningOption(commandLine);
    roomcard::addAccessCommandsToUsage(commandLine);
    // A start that fails outside the modes' own handling (no thread or descriptor to be had,
    // say) still ends with its message and a non-zero exit code, never in std::terminate.
    try {
        return commandLine.run(std::vector<std::string>(argv + 1, argv + argc),
                               [&] { return runBridge(argc, argv, start); });
    } catch (const std::exception& e) {
        std::cerr << "roomcard-bridge: " << e.what() << std::endl;
        return 1;
    }
}
