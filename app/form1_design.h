#pragma once

namespace roomcard::design {

// The main window's design, shared by its views: places and sizes in pixels at 96 dots per
// inch (they scale with the screen's setting), and the captions. Controls on the panel are
// placed relative to the panel's top left corner.

constexpr int kLeft = 192;
constexpr int kTop = 138;
constexpr int kClientWidth = 975;
constexpr int kClientHeight = 509;
constexpr int kPanelHeight = 82;
constexpr int kFieldTop = 40;
constexpr int kFieldHeight = 21;
/// The activity log's line height: that of the window's font.
constexpr int kLineHeight = 13;
constexpr int kFontPoints = 8;

/// The captions of the card buttons, Big5: 讀卡 (read card) and 寫卡 (write card).
constexpr const char* kReadCaption = "\xC5\xAA\xA5\x64";
constexpr const char* kWriteCaption = "\xBC\x67\xA5\x64";

}  // namespace roomcard::design
