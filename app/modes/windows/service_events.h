#pragma once

#include <string>

namespace roomcard {

/// How a run of the service ended when it did not end on a stop: the service-specific exit code
/// of its status (its Win32 exit code is then ERROR_SERVICE_SPECIFIC_ERROR, 1066) and the ID of
/// the event it writes to the Application log. docs/windows.md lists them for whoever reads
/// `sc query`; the numbers are kept from one version to the next.
enum class ServiceExitCode : unsigned long {
    settingsUnreadable = 1,  ///< a value of the machine's settings is damaged
    httpNotServed = 2,       ///< port 4444 taken or refused, or the listen address not this computer's
    failed = 3,              ///< any other failure; service.log tells it
};

/// Makes the program named the source of the service's events in the Application log, so that
/// the Event Viewer finds their texts in its message table. Throws std::runtime_error.
void registerServiceEventSource(const std::wstring& program);

/// Takes the event source away again; one that is not there is no error.
void removeServiceEventSource();

/// Writes an error event of the service: its ID is the exit code, its text `reason` (UTF-8).
/// Returns false when the event log took nothing.
bool reportServiceError(ServiceExitCode code, const std::string& reason);

}  // namespace roomcard
