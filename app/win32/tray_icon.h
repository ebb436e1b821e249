#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "app/tray_state/tray_notices.h"
#include "app/tray_state/tray_picture.h"
#include "app/win32/tray_state_icons.h"

namespace roomcard::win32 {

/// The notification-area icon `trayIcon` (Shell_NotifyIconW) and the main window's life in the
/// tray. The main window is also the program's taskbar window: hiding it to the tray minimises and
/// hides it, which takes its taskbar button away; showing it restores it.
///
/// The icon tells the card desk's state in its picture and tooltip and shows balloons; it has no
/// menu, and a double click with any button is its only event.
///
/// Threads: window thread only.
class TrayIcon {
public:
    TrayIcon(HWND window, HICON icon);
    ~TrayIcon();

    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    /// Adds the icon (skipped while it is added).
    void activate();
    /// Removes the icon (skipped while it is not added): the end of the program.
    void deactivate();
    bool added() const { return added_; }
    bool active() const { return active_; }

    /// `HideToTray`: minimised and hidden, the taskbar button goes; the icon stays.
    void hideToTray();
    /// `ShowFromTray`: a window hidden to the tray (minimised) comes back to its last place and
    /// size; a window that is not minimised is left as it is, not even brought to the front.
    void showFromTray();

    /// The icon's callback message (kTrayNotify): true when it was a double click, which has then
    /// run the double-click handler.
    bool notify(LPARAM mouseMessage);

    /// The registered "TaskbarCreated" message: the shell's taskbar was re-created.
    UINT taskbarCreatedMessage() const { return taskbarCreated_; }
    void taskbarCreated();

    /// Draws the desk's state: the icon of its kind and the tooltip (Big5).
    void showPicture(const TrayPicture& picture);
    /// A balloon from the icon (Big5 texts); none while the icon is not in the tray.
    void showNotice(const TrayNotice& notice);

    /// `OnDblClick`.
    void setDoubleClicked(std::function<void()> handler) { doubleClicked_ = std::move(handler); }

private:
    bool shellRequest(DWORD request, bool retry = true, const TrayNotice* notice = nullptr);

    HWND window_;
    TrayStateIcons icons_;
    HICON icon_;
    std::wstring tooltip_;
    UINT taskbarCreated_;
    bool active_ = false;
    bool added_ = false;
    std::function<void()> doubleClicked_;
};

}  // namespace roomcard::win32
