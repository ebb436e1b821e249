#pragma once

#include <QFont>

namespace roomcard {

/// The window's font: 8 points, 11 pixels high, in this platform's face for the design's font.
QFont windowFont();

}  // namespace roomcard
