#include <clocale>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/headless_mode.h"
#include "app/window_mode.h"

int main(int argc, char** argv) {
    // The test page's timestamp follows the user's locale.
    std::setlocale(LC_ALL, "");
    roomcard::CommandLine commandLine("roomcard-bridge");
    roomcard::StartOptions start;
    roomcard::addStartOptions(commandLine, start);
    // Further commands of other parts are added to the table here.
    return commandLine.run(std::vector<std::string>(argv + 1, argv + argc), [&] {
        return start.headless ? roomcard::runHeadlessMode(start) : roomcard::runWindowMode(argc, argv, start);
    });
}
