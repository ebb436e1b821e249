#include <clocale>
#include <cstring>
#include <exception>
#include <iostream>

#include "app/access_commands.h"
#include "app/headless_mode.h"
#include "app/window_mode.h"

namespace {

void printHelp() {
    std::cout << "Usage: roomcard-bridge [--headless]\n"
                 "\n"
                 "Serves HTTP on port 4444 and drives the room-card encoder on the chosen COM port.\n"
                 "\n"
                 "  --headless  run without a window or tray icon; every activity-log line is also\n"
                 "              written to standard output; SIGINT or SIGTERM ends the program in order\n"
                 "  --help      show this text\n";
}

}  // namespace

int main(int argc, char** argv) {
    // The test page's timestamp follows the user's locale.
    std::setlocale(LC_ALL, "");
    // --listen, --allow, --credentials and --show-access store or show the access settings and end
    // the program without starting the bridge.
    if (const auto exitCode = roomcard::runAccessCommandLine(argc, argv)) {
        return *exitCode;
    }
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
    }
    // A start that fails outside the modes' own handling (no thread or descriptor to be had,
    // say) still ends with its message and a non-zero exit code, never in std::terminate.
    try {
        return headless ? roomcard::runHeadlessMode() : roomcard::runWindowMode(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "roomcard-bridge: " << e.what() << std::endl;
        return 1;
    }
}
