#pragma once

namespace roomcard {

/// Runs the bridge without a display: the main thread is the window thread and serves the
/// hand-over queue; every activity-log line is echoed to standard output as it is inserted.
/// SIGINT and SIGTERM end it in the same order as Exit. Returns the process exit code.
int runHeadlessMode();

}  // namespace roomcard
