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
#include "encoder/console_text.h"

int main(int argc, char** argv) {
    // The test page's timestamp follows the user's locale.
    std::setlocale(LC_ALL, "");
    roomcard::CommandLine commandLine("roomcard-bridge");
    roomcard::StartOptions start;
    roomcard::AccessCommands access;
    roomcard::addStartOptions(commandLine, start);
    roomcard::addAccessCommands(commandLine, access);
    roomcard::addJournalCommand(commandLine);
    const std::vector<std::string> args(argv + 1, argv + argc);
    // The settings commands store or show the access settings and end the program without
    // starting the bridge; they take the whole command line when present.
    if (const auto exitCode = roomcard::runAccessCommandLine(commandLine, args, access)) {
        return *exitCode;
    }
    // A start that fails outside the modes' own handling (no thread or descriptor to be had,
    // say) still ends with its message and a non-zero exit code, never in std::terminate.
    try {
        return commandLine.run(args, [&] {
            return start.headless ? roomcard::runHeadlessMode(start)
                                  : roomcard::runWindowMode(argc, argv, start);
        });
    } catch (const std::exception& e) {
        roomcard::printErrorLine(std::string("roomcard-bridge: ") + e.what());
        return 1;
    }
}
