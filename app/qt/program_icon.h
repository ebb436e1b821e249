#pragma once

#include <QIcon>

namespace roomcard {

/// The program's own icon, a key card: the window's icon and the tray icon.
QIcon programIcon();

}  // namespace roomcard
