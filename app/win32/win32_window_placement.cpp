#include "app/win32/win32_window_placement.h"

namespace roomcard::win32 {

WindowPlacementRecord Win32WindowPlacement::current() const {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    GetWindowPlacement(window_, &wp);
    WindowPlacementRecord placement;
    // Hidden to the tray is minimised: the window system reports 2 then.
    placement.showCmd = static_cast<int>(wp.showCmd);
    placement.flags = wp.flags;
    placement.minX = wp.ptMinPosition.x;
    placement.minY = wp.ptMinPosition.y;
    placement.maxX = wp.ptMaxPosition.x;
    placement.maxY = wp.ptMaxPosition.y;
    placement.left = wp.rcNormalPosition.left;
    placement.top = wp.rcNormalPosition.top;
    placement.right = wp.rcNormalPosition.right;
    placement.bottom = wp.rcNormalPosition.bottom;
    return placement;
}

void Win32WindowPlacement::apply(const WindowPlacementRecord& placement) {
    WINDOWPLACEMENT wp{};
    wp.length = sizeof wp;
    // The window is not on the screen yet; a hidden show command places it without showing it.
    wp.showCmd = static_cast<UINT>(placement.showCmd);
    wp.flags = placement.flags;
    wp.ptMinPosition = {placement.minX, placement.minY};
    wp.ptMaxPosition = {placement.maxX, placement.maxY};
    wp.rcNormalPosition = {placement.left, placement.top, placement.right, placement.bottom};
    SetWindowPlacement(window_, &wp);
}

void Win32WindowPlacement::setShowState(StoredShowState state) {
    switch (state) {
        case StoredShowState::Normal:
            firstShow_ = SW_SHOWNORMAL;
            break;
        case StoredShowState::Maximised:
            firstShow_ = SW_SHOWMAXIMIZED;
            break;
        case StoredShowState::Minimised:
            // Shown normal first; the minimise command hides it to the tray as soon as the loop runs.
            firstShow_ = SW_SHOWNORMAL;
            PostMessageW(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
            break;
    }
}

int Win32WindowPlacement::pixelsPerInch() const {
    const HDC screen = GetDC(nullptr);
    const int ppi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return ppi;
}

int Win32WindowPlacement::screenWidth() const {
    return GetSystemMetrics(SM_CXSCREEN);
}

int Win32WindowPlacement::screenHeight() const {
    return GetSystemMetrics(SM_CYSCREEN);
}

}  // namespace roomcard::win32
