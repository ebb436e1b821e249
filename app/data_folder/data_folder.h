#pragma once

#include <filesystem>
#include <string>

namespace roomcard {

/// Whose files: the user running the program, or the machine's (the Windows service's).
enum class DataScope { user, machine };

/// The folder where a desk finds the files the bridge writes for it (the traffic log when the
/// program works there, the journal of card operations):
///   Windows  user: %LOCALAPPDATA%\RoomCard Bridge      machine: %ProgramData%\RoomCard Bridge
///   Linux    user: $XDG_STATE_HOME/roomcard-bridge      machine: /var/lib/roomcard-bridge
///            ($HOME/.local/state when XDG_STATE_HOME is unset or empty)
/// Only names it; makeDataFolder() makes it.
std::filesystem::path dataFolder(DataScope scope);

/// dataFolder(scope), made (with its parents) when absent. Throws std::filesystem::filesystem_error
/// naming the folder when it cannot be made.
std::filesystem::path makeDataFolder(DataScope scope);

/// Makes the data folder and changes the working directory into it, so that files resolved
/// against the working directory (APRO.LOG) land where a desk finds them. Returns an empty
/// text when done, else what went wrong (the program then goes on where it is).
std::string workInDataFolder(DataScope scope);

}  // namespace roomcard
