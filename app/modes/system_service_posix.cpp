#include <iostream>

#include "app/modes/system_service.h"
#include "app/settings/settings_key.h"

namespace roomcard {

void addServiceOptions(CommandLine& commandLine, StartOptions& start) {
    // Listed, so that a command line copied from a Windows desk gets a clear answer here.
    const auto windowsOnly = [] {
        std::cerr << "roomcard-bridge: " << kServicesAreWindowsOnly << '\n';
        return 2;
    };
    commandLine.add({.name = "--machine",
                     .help = "Windows only: the machine's settings, which the service reads",
                     .take = [&start](std::string_view) { start.machine = true; },
                     .settingsCompanion = true});
    commandLine.add({"--install-service", "", "Windows only: install the service", nullptr, windowsOnly});
    commandLine.add({"--remove-service", "", "Windows only: remove the service", nullptr, windowsOnly});
    commandLine.add(
        {"--service", "", "Windows only: the service control manager's start", nullptr, windowsOnly});
}

}  // namespace roomcard
