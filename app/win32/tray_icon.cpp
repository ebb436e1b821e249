#include "app/win32/tray_icon.h"

#include <shellapi.h>

#include <algorithm>

#include "app/win32/big5_wide.h"
#include "app/win32/private_messages.h"

namespace roomcard::win32 {
namespace {
constexpr UINT kIconId = 1;
/// A shell that does not answer in time is asked again once a second, this many times.
constexpr int kShellRetries = 31;

/// Copies `text` into a fixed field of NOTIFYICONDATAW, cut to fit with its terminating zero.
template <std::size_t N>
void copyField(wchar_t (&field)[N], const std::wstring& text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), length, field);
    field[length] = L'\0';
}
}  // namespace

TrayIcon::TrayIcon(HWND window, HICON icon)
    : window_(window),
      icons_(icon),
      icon_(icon),
      taskbarCreated_(RegisterWindowMessageW(L"TaskbarCreated")) {}

TrayIcon::~TrayIcon() {
    deactivate();
}

bool TrayIcon::shellRequest(DWORD request, bool retry, const TrayNotice* notice) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = kIconId;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = kTrayNotify;
    data.hIcon = icon_;
    copyField(data.szTip, tooltip_);
    if (notice != nullptr) {
        data.uFlags |= NIF_INFO;
        data.dwInfoFlags = NIIF_WARNING;
        copyField(data.szInfoTitle, big5ToWide(notice->title));
        copyField(data.szInfo, big5ToWide(notice->text));
    }
    for (int attempt = 0;; ++attempt) {
        SetLastError(0);
        if (Shell_NotifyIconW(request, &data)) {
            return true;
        }
        const DWORD error = GetLastError();
        // Only a shell that was too slow (or told nothing) is worth another try; meanwhile this
        // thread does nothing else.
        if (!retry || (error != ERROR_TIMEOUT && error != 0) || attempt >= kShellRetries) {
            return false;
        }
        Sleep(1000);
    }
}

void TrayIcon::activate() {
    active_ = true;
    if (!added_) {
        added_ = shellRequest(NIM_ADD);
    }
}

void TrayIcon::deactivate() {
    active_ = false;
    if (added_) {
        shellRequest(NIM_DELETE);
        added_ = false;
    }
}

void TrayIcon::showPicture(const TrayPicture& picture) {
    icon_ = icons_.iconFor(picture.icon);
    tooltip_ = big5ToWide(picture.tooltip);
    if (added_) {
        shellRequest(NIM_MODIFY, false);
    }
}

void TrayIcon::showNotice(const TrayNotice& notice) {
    if (added_) {
        shellRequest(NIM_MODIFY, false, &notice);
    }
}

void TrayIcon::hideToTray() {
    if (!IsIconic(window_)) {
        ShowWindow(window_, SW_MINIMIZE);
    }
    ShowWindow(window_, SW_HIDE);
}

void TrayIcon::showFromTray() {
    if (IsIconic(window_)) {
        // Back to its normal or maximised place; the window's focus memory gives the control
        // that had the focus its focus again.
        ShowWindow(window_, SW_RESTORE);
        SetForegroundWindow(window_);
    } else if (!IsWindowVisible(window_)) {
        // Hidden without being minimised (it never is, but the taskbar button must not stay lost).
        ShowWindow(window_, SW_SHOW);
    }
}

bool TrayIcon::notify(LPARAM mouseMessage) {
    switch (static_cast<UINT>(mouseMessage)) {
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDBLCLK:
        case WM_MBUTTONDBLCLK:
            if (doubleClicked_) {
                doubleClicked_();
            }
            return true;
        default:
            // Single clicks, the context menu and mouse movement do nothing.
            return false;
    }
}

void TrayIcon::taskbarCreated() {
    // The old shell took its icons with it; removing ours is a formality not worth a wait.
    if (added_) {
        shellRequest(NIM_DELETE, false);
        added_ = false;
    }
    if (active_) {
        added_ = shellRequest(NIM_ADD);
    }
}

}  // namespace roomcard::win32
