#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <aclapi.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/data_folder/data_folder.h"
#include "app/modes/headless_mode.h"
#include "app/modes/system_service.h"
#include "app/modes/windows/service_events.h"
#include "app/settings/settings_key.h"
#include "base/system_error_text.h"

namespace roomcard {
namespace {

constexpr wchar_t kServiceNameW[] = L"RoomCardBridge";
constexpr wchar_t kDisplayName[] = L"RoomCard Bridge";
constexpr wchar_t kAccount[] = L"NT AUTHORITY\\LocalService";
/// The machine's settings, as the security functions name a registry key.
constexpr wchar_t kMachineKeyObject[] = L"MACHINE\\Software\\RoomCard Bridge";
constexpr wchar_t kMachineKeyPath[] = L"Software\\RoomCard Bridge";

std::string systemText(DWORD code) {
    std::string message = systemErrorText(code);
    return message.empty() ? "error " + std::to_string(code) : message;
}

/// A handle of the service control manager, closed when it goes.
class ServiceHandle {
public:
    explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
    ~ServiceHandle() {
        if (handle_ != nullptr) {
            ::CloseServiceHandle(handle_);
        }
    }
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    SC_HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    SC_HANDLE handle_;
};

std::wstring programPath() {
    std::vector<wchar_t> path(MAX_PATH);
    DWORD length = 0;
    while ((length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) ==
           path.size()) {
        path.resize(path.size() * 2);
    }
    return std::wstring(path.data(), length);
}

/// Adds read and write access for LocalService, the service's account, to what the object
/// (a registry key or a folder) already grants: an administrator installs, the service writes.
void grantLocalService(const std::wstring& object, SE_OBJECT_TYPE type, DWORD rights, DWORD inheritance) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    if (!::CreateWellKnownSid(WinLocalServiceSid, nullptr, sid, &sidSize)) {
        throw std::runtime_error("LocalService: " + systemText(::GetLastError()));
    }
    PACL current = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD status = ::GetNamedSecurityInfoW(object.c_str(), type, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                           &current, nullptr, &descriptor);
    PACL updated = nullptr;
    if (status == ERROR_SUCCESS) {
        EXPLICIT_ACCESSW access{};
        access.grfAccessPermissions = rights;
        access.grfAccessMode = GRANT_ACCESS;
        access.grfInheritance = inheritance;
        access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
        access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
        access.Trustee.ptstrName = reinterpret_cast<LPWSTR>(sid);
        status = ::SetEntriesInAclW(1, &access, current, &updated);
    }
    if (status == ERROR_SUCCESS) {
        status = ::SetNamedSecurityInfoW(const_cast<LPWSTR>(object.c_str()), type, DACL_SECURITY_INFORMATION,
                                         nullptr, nullptr, updated, nullptr);
    }
    ::LocalFree(updated);
    ::LocalFree(descriptor);
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error(std::string("cannot let LocalService write ") +
                                 (type == SE_REGISTRY_KEY ? "HKEY_LOCAL_MACHINE\\Software\\RoomCard Bridge"
                                                          : dataFolder(DataScope::machine).string()) +
                                 ": " + systemText(status));
    }
}

/// The machine's settings key and data folder, made and opened to the service's account.
void prepareMachineFiles() {
    HKEY key = nullptr;
    const LSTATUS created = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kMachineKeyPath, 0, nullptr,
                                              REG_OPTION_NON_VOLATILE, KEY_READ, nullptr, &key, nullptr);
    if (created != ERROR_SUCCESS) {
        throw std::runtime_error("cannot make HKEY_LOCAL_MACHINE\\Software\\RoomCard Bridge: " +
                                 systemText(created));
    }
    ::RegCloseKey(key);
    grantLocalService(kMachineKeyObject, SE_REGISTRY_KEY, KEY_READ | KEY_WRITE,
                      SUB_CONTAINERS_AND_OBJECTS_INHERIT);
    const auto folder = makeDataFolder(DataScope::machine);
    grantLocalService(folder.wstring(), SE_FILE_OBJECT, FILE_GENERIC_READ | FILE_GENERIC_WRITE | DELETE,
                      SUB_CONTAINERS_AND_OBJECTS_INHERIT);
}

int installService() {
    const ServiceHandle manager(
        ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_CREATE_SERVICE));
    if (!manager) {
        std::cerr << "roomcard-bridge: the service control manager refuses: " << systemText(::GetLastError())
                  << "; run it as administrator\n";
        return 1;
    }
    const std::wstring command = L"\"" + programPath() + L"\" --service";
    SC_HANDLE handle = ::CreateServiceW(manager.get(), kServiceNameW, kDisplayName, SERVICE_CHANGE_CONFIG,
                                        SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                                        command.c_str(), nullptr, nullptr, nullptr, kAccount, nullptr);
    DWORD error = handle == nullptr ? ::GetLastError() : NO_ERROR;
    if (error == ERROR_SERVICE_EXISTS) {
        // Installed before (an upgrade, or another folder): it now runs this program.
        handle = ::OpenServiceW(manager.get(), kServiceNameW, SERVICE_CHANGE_CONFIG);
        error = handle == nullptr ? ::GetLastError() : NO_ERROR;
        if (handle != nullptr &&
            !::ChangeServiceConfigW(handle, SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START,
                                    SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr, nullptr,
                                    kAccount, L"", kDisplayName)) {
            error = ::GetLastError();
        }
    }
    const ServiceHandle service(handle);
    if (error != NO_ERROR) {
        std::cerr << "roomcard-bridge: the service could not be installed: " << systemText(error)
                  << "; run it as administrator\n";
        return 1;
    }
    SERVICE_DESCRIPTIONW description{
        const_cast<LPWSTR>(L"Serves the front-desk software on HTTP port 4444 and writes room cards on the "
                           L"encoder's COM port.")};
    ::ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
    try {
        prepareMachineFiles();
        registerServiceEventSource(programPath());
    } catch (const std::exception& e) {
        std::cerr << "roomcard-bridge: " << e.what() << '\n';
        return 1;
    }
    std::cout
        << "Service " << kServiceName << " installed: it runs as LocalService and starts with Windows.\n"
        << "Settings: " << machineSettingsKey()->location()
        << " (roomcard-bridge-console.exe --machine with --com N, --listen, --allow or --credentials).\n"
        << "Files: " << dataFolder(DataScope::machine).string() << ".\n"
        << "Start it now with: net start " << kServiceName << '\n';
    return 0;
}

int removeService() {
    const ServiceHandle manager(::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager) {
        std::cerr << "roomcard-bridge: the service control manager refuses: " << systemText(::GetLastError())
                  << "; run it as administrator\n";
        return 1;
    }
    const ServiceHandle service(
        ::OpenServiceW(manager.get(), kServiceNameW, SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
    if (!service) {
        const DWORD error = ::GetLastError();
        std::cerr << "roomcard-bridge: "
                  << (error == ERROR_SERVICE_DOES_NOT_EXIST
                          ? std::string("no service ") + kServiceName + " is installed"
                          : systemText(error) + "; run it as administrator")
                  << '\n';
        return 1;
    }
    // A running service ends in order first: a card being written is finished.
    SERVICE_STATUS status{};
    if (::QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED) {
        ::ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (::QueryServiceStatus(service.get(), &status) && status.dwCurrentState != SERVICE_STOPPED &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
    }
    if (!::DeleteService(service.get())) {
        std::cerr << "roomcard-bridge: the service could not be removed: " << systemText(::GetLastError())
                  << '\n';
        return 1;
    }
    removeServiceEventSource();
    std::cout << "Service " << kServiceName << " removed; its settings and files stay.\n";
    return 0;
}

/// One run of the service: its status for the control manager, and the stop of the bridge.
class ServiceRun {
public:
    void setHandle(SERVICE_STATUS_HANDLE handle) {
        std::lock_guard lock(statusMutex_);
        handle_ = handle;
    }

    /// Any thread. A stop on its own carries its exit code as the service's own (sc query shows
    /// WIN32_EXIT_CODE 1066 and the code as SERVICE_EXIT_CODE).
    void report(DWORD state, std::optional<ServiceExitCode> exitCode = std::nullopt, DWORD waitHint = 0) {
        std::lock_guard lock(statusMutex_);
        status_.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
        status_.dwCurrentState = state;
        status_.dwControlsAccepted =
            state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
        status_.dwWin32ExitCode = exitCode ? ERROR_SERVICE_SPECIFIC_ERROR : NO_ERROR;
        status_.dwServiceSpecificExitCode = exitCode ? static_cast<DWORD>(*exitCode) : 0;
        status_.dwWaitHint = waitHint;
        status_.dwCheckPoint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : ++checkPoint_;
        ::SetServiceStatus(handle_, &status_);
    }

    /// The bridge's window thread: the stop once it serves, empty when its run ends.
    void setStop(std::function<void()> stop) {
        std::lock_guard lock(stopMutex_);
        stop_ = std::move(stop);
        if (stop_) {
            report(SERVICE_RUNNING);
            if (stopRequested_) {
                stop_();
            }
        }
    }

    /// The control manager's thread: STOP or SHUTDOWN. The bridge ends as headless mode ends:
    /// card operations waiting are answered 503, the one running finishes.
    void requestStop() {
        report(SERVICE_STOP_PENDING, std::nullopt, 30000);
        std::lock_guard lock(stopMutex_);
        stopRequested_ = true;
        if (stop_) {
            stop_();
        }
    }

private:
    std::mutex statusMutex_;  // guards handle_, status_ and checkPoint_
    SERVICE_STATUS_HANDLE handle_ = nullptr;
    SERVICE_STATUS status_{};
    DWORD checkPoint_ = 0;
    std::mutex stopMutex_;  // guards stop_ and stopRequested_
    std::function<void()> stop_;
    bool stopRequested_ = false;
};

DWORD WINAPI onControl(DWORD control, DWORD, void*, void* context) {
    auto& run = *static_cast<ServiceRun*>(context);
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            run.requestStop();
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

/// A service outlives the logoff of any user; the control manager ends it.
BOOL WINAPI ignoreConsoleEvents(DWORD event) {
    return event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT ? TRUE : FALSE;
}

void WINAPI serviceMain(DWORD, LPWSTR*) {
    // The handler's context must outlive every control, and controls may come until the process
    // ends: the one run of this process lives as long as the process.
    static ServiceRun serviceRun;
    ServiceRun* const run = &serviceRun;
    const SERVICE_STATUS_HANDLE handle = ::RegisterServiceCtrlHandlerExW(kServiceNameW, &onControl, run);
    if (handle == nullptr) {
        return;
    }
    run->setHandle(handle);
    // No status until the bridge serves or has failed: the control manager shows the start as
    // pending meanwhile, and wine's answers StartService (and so net start) at the first status a
    // service reports, which is then the start's outcome rather than a pending one.
    ::SetConsoleCtrlHandler(&ignoreConsoleEvents, TRUE);

    // The traffic log and the journal go to the machine's data folder; what the bridge says on
    // standard error (its start line, explanations) to service.log there, begun afresh at each
    // start; the activity log's echo goes nowhere.
    const std::string problem = workInDataFolder(DataScope::machine);
    if (std::freopen("service.log", "w", stderr) == nullptr) {
        // The control manager starts a service without standard handles, and the C runtime
        // refuses to reopen a stream that never had a file: the C++ streams, which carry all the
        // bridge says, are pointed at the log instead.
        static std::ofstream serviceLog("service.log", std::ios::out | std::ios::trunc | std::ios::binary);
        std::cerr.rdbuf(serviceLog.rdbuf());
    }
    if (std::freopen("NUL", "w", stdout) == nullptr) {
        std::cout.rdbuf(nullptr);
    }
    if (!problem.empty()) {
        std::cerr << "roomcard-bridge: " << problem << std::endl;
    }

    StartOptions start;
    start.headless = true;
    start.machine = true;
    HeadlessHost host;
    host.endOnConsoleSignals = false;
    host.setStop = [run](std::function<void()> stop) { run->setStop(std::move(stop)); };
    // This thread alone: the run's failure, told by headless mode before it returns.
    ServiceExitCode failure = ServiceExitCode::failed;
    std::string reason;
    host.startFailed = [&](HeadlessStartFailure what, const std::string& text) {
        failure = what == HeadlessStartFailure::settings ? ServiceExitCode::settingsUnreadable
                                                         : ServiceExitCode::httpNotServed;
        reason = text;
    };
    int exitCode = 1;
    try {
        exitCode = runHeadlessMode(start, host);
    } catch (const std::exception& e) {
        std::cerr << "roomcard-bridge: " << e.what() << std::endl;
        reason = e.what();
    }
    if (exitCode == 0) {
        std::cerr.flush();
        std::fflush(stderr);
        run->report(SERVICE_STOPPED);
        return;
    }
    const std::string log = (dataFolder(DataScope::machine) / "service.log").string();
    std::cerr << "roomcard-bridge: the service stopped with its exit code " << static_cast<DWORD>(failure)
              << " (sc query " << kServiceName << "; docs/windows.md lists the codes)" << std::endl;
    std::cerr.flush();
    std::fflush(stderr);
    reportServiceError(failure, "RoomCard Bridge service could not run: " +
                                    (reason.empty() ? std::string("see the log") : reason) + "\n" + log +
                                    " has what it said.");
    run->report(SERVICE_STOPPED, failure);
}

int runService() {
    SERVICE_TABLE_ENTRYW table[] = {{const_cast<LPWSTR>(kServiceNameW), &serviceMain}, {nullptr, nullptr}};
    if (!::StartServiceCtrlDispatcherW(table)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FAILED_SERVICE_CONTROLLER_CONNECT) {
            std::cerr
                << "roomcard-bridge: --service is the start by the service control manager; install the "
                   "service with --install-service and start it with net start "
                << kServiceName << '\n';
            return 2;
        }
        std::cerr << "roomcard-bridge: the service could not start: " << systemText(error) << '\n';
        return 1;
    }
    return 0;
}

}  // namespace

void addServiceOptions(CommandLine& commandLine, StartOptions& start) {
    commandLine.add({.name = "--machine",
                     .help =
                         "with --com N, --listen, --allow or --credentials: store the machine's\n"
                         "settings (HKLM\\Software\\RoomCard Bridge), which the service reads, and exit;\n"
                         "as administrator",
                     .take = [&start](std::string_view) { start.machine = true; },
                     .settingsCompanion = true});
    commandLine.add({"--install-service", "",
                     "install the Windows service " + std::string(kServiceName) +
                         " (LocalService, started with Windows)\nand exit; as administrator",
                     nullptr, &installService});
    commandLine.add({"--remove-service", "", "stop and remove the service and exit; as administrator",
                     nullptr, &removeService});
    commandLine.add({"--service", "", "the start by the service control manager (not for a person)", nullptr,
                     &runService});
}

}  // namespace roomcard
