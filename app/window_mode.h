#pragma once

namespace roomcard {

/// Runs the bridge with its window and tray icon. Returns the process exit code.
int runWindowMode(int argc, char** argv);

}  // namespace roomcard
