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

/// A control's place on the panel (left, top, width, height, design pixels).
struct PanelRect {
    int left;
    int top;
    int width;
    int height;
};

constexpr PanelRect kPortChoiceRect{24, 8, 193, 66};
constexpr PanelRect kExitButtonRect{224, 33, 75, 25};
constexpr PanelRect kReadButtonRect{312, 17, 75, 25};
constexpr PanelRect kWriteCardButtonRect{312, 48, 75, 25};
/// The hidden, stored-only field, should a view ever show it.
constexpr PanelRect kHiddenAreaCodeFieldRect{496, 16, 32, kFieldHeight};

/// A card field's left edge and width on the panel; every card field lies at kFieldTop with
/// kFieldHeight.
struct FieldPlace {
    int left;
    int width;
};

constexpr FieldPlace kCustomerNumberFieldPlace{424, 28};
constexpr FieldPlace kCardTypeFieldPlace{456, 15};
constexpr FieldPlace kAreaCodeFieldPlace{496, 27};
constexpr FieldPlace kRoomNumberFieldPlace{536, 41};
constexpr FieldPlace kSerialNumberFieldPlace{584, 41};
constexpr FieldPlace kCheckInFieldPlace{640, 73};
constexpr FieldPlace kCheckOutFieldPlace{720, 73};
constexpr FieldPlace kHolderFieldPlace{800, 17};
constexpr FieldPlace kDispatcherFieldPlace{824, 17};
constexpr FieldPlace kReservedFieldPlace{848, 41};

/// The captions of the card buttons, Big5: 讀卡 (read card) and 寫卡 (write card).
constexpr const char* kReadCaption = "\xC5\xAA\xA5\x64";
constexpr const char* kWriteCaption = "\xBC\x67\xA5\x64";

}  // namespace roomcard::design
