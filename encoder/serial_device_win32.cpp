#include "encoder/serial_device.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdexcept>
#include <string>

#include "base/setup_error_explanation.h"
#include "base/system_error_text.h"

namespace roomcard {

namespace {

/// The device does not exist.
const char* const badIdMessage = "ie_BadId - Specified comport doesn't exist";
/// Another program holds the device.
const char* const busyMessage = "ie_Open - device already open";
/// A system error outside the range the port has texts for.
const char* const unknownErrorMessage = "Apro exception";

SetupErrorKind portErrorKind(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_BAD_UNIT:
            return SetupErrorKind::portMissing;
        case ERROR_ACCESS_DENIED:
            return SetupErrorKind::portDenied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_BUSY:
        case ERROR_SEM_TIMEOUT:
            return SetupErrorKind::portBusy;
        default:
            return SetupErrorKind::portFailed;
    }
}

/// The port's message for a system error: the text callers pass on, HTTP bodies included.
std::string portMessage(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return badIdMessage;
        case ERROR_ACCESS_DENIED:
            return busyMessage;
        case ERROR_TOO_MANY_OPEN_FILES:
            return "Too many open files";
        case ERROR_INVALID_HANDLE:
            return "Invalid file handle";
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return "Insufficient memory";
        case ERROR_GEN_FAILURE:
            return "General failure";
        default:
            break;
    }
    if (code >= 2 && code <= 162) {
        return systemErrorText(code);
    }
    return unknownErrorMessage;
}

[[noreturn]] void throwOpenError(DWORD code, const std::string& path) {
    SetupErrorFacts facts;
    facts.kind = portErrorKind(code);
    facts.system = DeskSystem::windows;
    facts.path = path;
    // "\\.\COM3" names the port COM3 for a desk.
    const auto slash = path.find_last_of('\\');
    facts.device = slash == std::string::npos ? path : path.substr(slash + 1);
    facts.reason = systemErrorText(code);
    throw DeviceOpenError(portMessage(code), std::move(facts));
}

/// The handle of a device being opened; closed again unless the open completes.
class PendingDevice {
public:
    explicit PendingDevice(HANDLE handle) : handle_(handle) {}
    ~PendingDevice() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(handle_);
        }
    }
    PendingDevice(const PendingDevice&) = delete;
    PendingDevice& operator=(const PendingDevice&) = delete;

    HANDLE get() const { return handle_; }
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }

private:
    HANDLE handle_;
};

void check(BOOL ok, const std::string& path) {
    if (!ok) {
        throwOpenError(::GetLastError(), path);
    }
}

/// Raises DTR and RTS. A line without modem lines refuses with ERROR_NOT_SUPPORTED (a
/// pseudo-terminal behind wine's COM port does); it carries the data all the same, so that
/// refusal is no failure of the open.
void raiseModemLines(HANDLE device, const std::string& path) {
    for (const DWORD function : {SETDTR, SETRTS}) {
        if (!::EscapeCommFunction(device, function) && ::GetLastError() != ERROR_NOT_SUPPORTED) {
            throwOpenError(::GetLastError(), path);
        }
    }
}

HANDLE openExclusive(const std::string& path) {
    // Share mode 0 is what makes the open exclusive; the handle is overlapped for asio.
    return ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                         FILE_FLAG_OVERLAPPED, nullptr);
}

}  // namespace

SerialHandle openEncoderDevice(const std::string& path) {
    PendingDevice device(openExclusive(path));
    if (device.get() == INVALID_HANDLE_VALUE) {
        throwOpenError(::GetLastError(), path);
    }
    check(::SetupComm(device.get(), 4096, 4096), path);
    raiseModemLines(device.get(), path);

    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    check(::GetCommState(device.get(), &dcb), path);
    dcb.BaudRate = CBR_9600;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fNull = FALSE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = FALSE;
    check(::SetCommState(device.get(), &dcb), path);

    // A read waits for the first byte, then returns with whatever has come, like a socket.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 1;
    check(::SetCommTimeouts(device.get(), &timeouts), path);

    raiseModemLines(device.get(), path);
    check(::PurgeComm(device.get(), PURGE_RXCLEAR | PURGE_RXABORT), path);
    return device.release();
}

DeviceAvailability probeDevice(const std::string& path) {
    HANDLE handle = openExclusive(path);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_ACCESS_DENIED ? DeviceAvailability::busy
                                                       : DeviceAvailability::missing;
    }
    ::CloseHandle(handle);
    return DeviceAvailability::free;
}

void discardDeviceOutput(SerialHandle handle) {
    ::PurgeComm(handle, PURGE_TXCLEAR | PURGE_TXABORT);
}

std::size_t writeWithoutWaiting(SerialHandle, std::string_view, std::error_code& error) {
    // The handle is opened for overlapped I/O, whose writes complete through the I/O object's
    // own completion port: every write goes there.
    error.clear();
    return 0;
}

std::size_t deviceOutputPending(SerialHandle handle) {
    DWORD errors = 0;
    COMSTAT status{};
    if (!::ClearCommError(handle, &errors, &status)) {
        return 0;
    }
    return status.cbOutQue;
}

void discardDeviceInput(SerialHandle handle) {
    ::PurgeComm(handle, PURGE_RXCLEAR | PURGE_RXABORT);
}

void releaseDevice(SerialHandle) {}

void closeDevice(SerialHandle handle) {
    ::CloseHandle(handle);
}

}  // namespace roomcard
