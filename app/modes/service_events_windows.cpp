#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <stdexcept>
#include <string>

#include "app/modes/windows/service_events.h"
#include "base/system_error_text.h"

namespace roomcard {
namespace {

constexpr wchar_t kSourceName[] = L"RoomCardBridge";
constexpr wchar_t kSourceKey[] =
    L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\RoomCardBridge";

std::wstring fromUtf8(const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

}  // namespace

void registerServiceEventSource(const std::wstring& program) {
    HKEY key = nullptr;
    LSTATUS status = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSourceKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                       KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status == ERROR_SUCCESS) {
        // Every event's text is one insert of the message table in the program's resources.
        status = ::RegSetValueExW(key, L"EventMessageFile", 0, REG_EXPAND_SZ,
                                  reinterpret_cast<const BYTE*>(program.c_str()),
                                  static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
    }
    if (status == ERROR_SUCCESS) {
        const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
        status = ::RegSetValueExW(key, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                                  sizeof types);
    }
    if (key != nullptr) {
        ::RegCloseKey(key);
    }
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error(
            "cannot register the service's events in "
            "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\"
            "EventLog\\Application\\RoomCardBridge: " +
            systemErrorText(static_cast<unsigned long>(status)));
    }
}

void removeServiceEventSource() {
    ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSourceKey);
}

bool reportServiceError(ServiceExitCode code, const std::string& reason) {
    HANDLE source = ::RegisterEventSourceW(nullptr, kSourceName);
    if (source == nullptr) {
        return false;
    }
    const std::wstring text = fromUtf8(reason);
    LPCWSTR strings[] = {text.c_str()};
    const BOOL written = ::ReportEventW(source, EVENTLOG_ERROR_TYPE, 0, static_cast<DWORD>(code), nullptr, 1,
                                        0, strings, nullptr);
    ::DeregisterEventSource(source);
    return written != FALSE;
}

}  // namespace roomcard
