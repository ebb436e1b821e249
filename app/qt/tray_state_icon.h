#pragma once

#include <QIcon>

#include "app/tray_state/tray_picture.h"

namespace roomcard {

/// The tray's icon for `kind`: the program's own icon when ready; otherwise the same key card
/// with a mark in its lower right corner, blue with a white dot while a card operation runs, red
/// with a white bar when the encoder needs the clerk.
QIcon trayStateIcon(TrayIconKind kind);

}  // namespace roomcard
