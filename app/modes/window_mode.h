#pragma once

#include "app/command_line/command_line.h"

namespace roomcard {

/// Runs the bridge with its window and tray icon. Returns the process exit code.
/// `start` may carry a port choice to store before the settings are applied. Without a
/// display it ends with "no display: use --headless" and exit code 2.
int runWindowMode(int argc, char** argv, const StartOptions& start);

}  // namespace roomcard
