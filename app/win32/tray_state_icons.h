#pragma once

#include <windows.h>

#include "app/tray_state/tray_picture.h"

namespace roomcard::win32 {

/// The tray's icons, one per kind: the program's own icon when ready; otherwise the same key
/// card with a mark in its lower right corner, blue with a white dot while a card operation
/// runs, red with a white bar when the encoder needs the clerk. The marked ones are made once
/// and destroyed with this object.
///
/// Threads: window thread only.
class TrayStateIcons {
public:
    explicit TrayStateIcons(HICON programIcon);
    ~TrayStateIcons();

    TrayStateIcons(const TrayStateIcons&) = delete;
    TrayStateIcons& operator=(const TrayStateIcons&) = delete;

    HICON iconFor(TrayIconKind kind) const;

private:
    HICON program_;
    HICON running_;
    HICON trouble_;
};

}  // namespace roomcard::win32
