#pragma once

#include <functional>
#include <string>

#include "app/command_line/command_line.h"

namespace roomcard {

/// What stopped a run of headless mode before it served.
enum class HeadlessStartFailure {
    settings,  ///< the stored settings could not be read (a damaged value)
    listen,    ///< HTTP could not be served: the port taken or refused, the address not this computer's
};

/// How a host that runs headless mode for someone else (the Windows service) follows and ends it.
struct HeadlessHost {
    /// Window thread: called with a function that ends the bridge in order (from any thread, as
    /// often as wanted) once it serves, and with an empty function before the run ends; the
    /// function given before must not be called after that.
    std::function<void(std::function<void()> stop)> setStop;
    /// Whether console events (Ctrl+C, close, logoff) and SIGINT/SIGTERM end the bridge: a
    /// service must outlive a user's logoff and is ended by its control manager instead.
    bool endOnConsoleSignals = true;
    /// Window thread: called once, before the run ends, when it stops before it serves; with what
    /// stopped it and the lines standard error got about it, joined by a line end.
    std::function<void(HeadlessStartFailure, const std::string& reason)> startFailed;
};

/// Runs the bridge without a display: the main thread is the window thread and serves the
/// hand-over queue; every activity-log line is echoed to standard output as it is inserted.
/// SIGINT and SIGTERM end it in the same order as Exit. Returns the process exit code.
/// `start` may carry a port choice to store before the settings are applied, and says whose
/// settings to use (the user's, or the machine's for the service).
int runHeadlessMode(const StartOptions& start, const HeadlessHost& host = {});

}  // namespace roomcard
