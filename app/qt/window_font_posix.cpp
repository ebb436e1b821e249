#include "app/qt/window_font.h"

namespace roomcard {

// A face that holds the Big5 captions and fits ten digits into the widest card field. A face that
// is missing falls back to the system's; one family is set, as Qt 6.4 passes a list of families
// on to the child widgets only in part.
QFont windowFont() {
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(11);
    return font;
}

}  // namespace roomcard
