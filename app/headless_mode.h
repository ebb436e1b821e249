#pragma once

#include "app/command_line.h"

namespace roomcard {

/// Runs the bridge without a display: the main thread is the window thread and serves the
/// hand-over queue; every activity-log line is echoed to standard output as it is inserted.
/// SIGINT and SIGTERM end it in the same order as Exit. Returns the process exit code.
/// `start` may carry a port choice to store before the settings are applied.
int runHeadlessMode(const StartOptions& start);

}  // namespace roomcard
