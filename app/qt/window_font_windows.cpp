#include "app/qt/window_font.h"

namespace roomcard {

// Windows has the design's face itself.
QFont windowFont() {
    return QFont(QStringLiteral("MS Sans Serif"), 8);
}

}  // namespace roomcard
