/*
 * Gives the POSIX build an --exit-running that ends nothing: it names the systemctl command to use
 * instead and returns 2, the exit code of a wrong command line.
 */
#include <iostream>

#include "app/command_line/running_bridge.h"

namespace roomcard {

void addExitRunningOption(CommandLine& commandLine) {
    commandLine.add(
        {"--exit-running", "",
         "Windows only: end the running bridge window in order (systemctl --user stop\n"
         "roomcard-bridge ends the headless one here)",
         nullptr, [] {
             std::cerr << "roomcard-bridge: --exit-running is Windows-only; systemctl --user stop "
                          "roomcard-bridge ends the bridge here\n";
             return 2;
         }});
}

}  // namespace roomcard
