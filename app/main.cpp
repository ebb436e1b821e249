#include <clocale>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "app/access_commands.h"
#include "app/command_line.h"
#include "app/headless_mode.h"
#include "app/journal_command.h"
#include "app/window_mode.h"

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
    roomcard::addAccessCommandsToUsage(commandLine);
    roomcard::addJournalCommand(commandLine);
    // A start that fails outside the modes' own handling (no thread or descriptor to be had,
    // say) still ends with its message and a non-zero exit code, never in std::terminate.
    try {
        return commandLine.run(std::vector<std::string>(argv + 1, argv + argc), [&] {
            return start.headless ? roomcard::runHeadlessMode(start)
                                  : roomcard::runWindowMode(argc, argv, start);
        });
    } catch (const std::exception& e) {
        std::cerr << "roomcard-bridge: " << e.what() << std::endl;
        return 1;
    }
}
