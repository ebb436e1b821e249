#pragma once

#include "app/command_line/command_line.h"

namespace roomcard {

/// The name of the window message that asks the user's running bridge window to end as Exit
/// does. Registered by name, so that no other program's message can be taken for it.
inline constexpr const wchar_t* kExitRunningMessageName = L"RoomCardBridge.ExitRunning";
/// What the bridge window answers that message with, so that the sender knows it reached one.
inline constexpr long kExitRunningAnswer = 0x52434258;  // "RCBX"

/// Adds --exit-running: the user's running bridge window ends in order (the installer's step
/// before it replaces the program); the command waits for its process to end.
void addExitRunningOption(CommandLine& commandLine);

}  // namespace roomcard
