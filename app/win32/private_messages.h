#pragma once

#include <windows.h>

namespace roomcard::win32 {

/// The main window's own messages. Posted ones may come from any thread: PostMessageW is the one
/// call other threads make on the window.
enum PrivateMessage : UINT {
    /// Posted by any thread: steps were handed over to the window thread; serve them.
    kServeHandOvers = WM_APP + 1,
    /// Posted on the window thread: lines were added to the activity log; show them.
    kLogGrew,
    /// The tray icon's notifications (Shell_NotifyIconW's callback message).
    kTrayNotify,
    /// Posted by the signal thread: end the program as Exit does.
    kTerminate,
    /// Posted to a card field by itself: report its error once the focus change has completed.
    kReportUnfilled,
};

}  // namespace roomcard::win32
