#pragma once

#include "app/command_line/command_line.h"

namespace roomcard {

/// Adds --all-users: with --com N, --listen, --allow or --allow-origin, the settings commands
/// store into allUsersSettingsKey() instead of the user's key.
void addAllUsersOption(CommandLine& commandLine, StartOptions& start);

/// With --all-users and --com N alone: stores the port for every user and ends. Returns the exit
/// code.
int storeAllUsersStartOptions(const StartOptions& start);

}  // namespace roomcard
