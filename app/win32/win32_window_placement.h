#pragma once

#include <windows.h>

#include "app/form/window_placement.h"

namespace roomcard::win32 {

/// The main window's placement for the stored settings, straight from the window system
/// (GetWindowPlacement, SetWindowPlacement): the same numbers the registry keeps.
///
/// Threads: window thread only.
class Win32WindowPlacement final : public WindowPlacement {
public:
    explicit Win32WindowPlacement(HWND window) : window_(window) {}

    WindowPlacementRecord current() const override;
    void apply(const WindowPlacementRecord& placement) override;
    void setShowState(StoredShowState state) override;
    int pixelsPerInch() const override;
    int screenWidth() const override;
    int screenHeight() const override;

    /// How the window is first shown: SW_SHOWNORMAL, or SW_SHOWMAXIMIZED after a stored maximised state.
    int firstShowCommand() const { return firstShow_; }

private:
    HWND window_;
    int firstShow_ = SW_SHOWNORMAL;
};

}  // namespace roomcard::win32
