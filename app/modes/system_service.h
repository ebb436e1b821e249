#pragma once

#include "app/command_line/command_line.h"

namespace roomcard {

/// The name the service control manager knows the bridge by.
inline constexpr const char* kServiceName = "RoomCardBridge";

/// Adds the options of the Windows service: --machine (the machine's settings, which the service
/// reads), --install-service and --remove-service (as administrator), and --service (the start by
/// the service control manager). Elsewhere they are listed too and say that they are Windows-only.
void addServiceOptions(CommandLine& commandLine, StartOptions& start);

/// With --machine and --com N: stores the port in the machine's settings and ends, since the
/// service, not this process, runs the bridge there. Returns the exit code.
int storeMachineStartOptions(const StartOptions& start);

}  // namespace roomcard
