#pragma once

#include "app/form1_design.h"

namespace roomcard::win32 {

/// Control ids of the main window's controls.
enum Form1ControlId : int {
    kListBox1 = 1000,
    kRgPortFirst = 1100,  // the sixteen items follow
    kBtnRead = 1200,
    kBtnExit,
    kBtnWriteCard,
    kEdCardType = 1300,
    kEdAreaCode1,
    kEdCI,
    kEdCO,
    kEdHolder,
    kEdDispatcher,
    kEdReserved,
    kEdRoomNo,
    kEdCustNo,
    kEdSNo,
    kEdAreaCode,
};

/// The main window's design: places and sizes in pixels at 96 dots per inch, the font, the
/// captions. Controls on the panel are placed relative to the panel's top left corner.
namespace design {

// The sizes and captions both views share.
using namespace ::roomcard::design;

/// A control's place on the panel (left, top, width, height, design pixels).
struct PanelRect {
    int left;
    int top;
    int width;
    int height;
};

constexpr PanelRect kRgPortRect{24, 8, 193, 66};
constexpr PanelRect kBtnExitRect{224, 33, 75, 25};
constexpr PanelRect kBtnReadRect{312, 17, 75, 25};
constexpr PanelRect kBtnWriteCardRect{312, 48, 75, 25};
constexpr PanelRect kEdAreaCode1Rect{496, 16, 32, kFieldHeight};

/// The card fields' left edges and widths on the panel, all at the same top and height.
struct FieldPlace {
    int id;
    int left;
    int width;
};

constexpr FieldPlace kFieldPlaces[] = {
    {kEdCustNo, 424, 28},     {kEdCardType, 456, 15}, {kEdAreaCode, 496, 27}, {kEdRoomNo, 536, 41},
    {kEdSNo, 584, 41},        {kEdCI, 640, 73},       {kEdCO, 720, 73},       {kEdHolder, 800, 17},
    {kEdDispatcher, 824, 17}, {kEdReserved, 848, 41},
};

}  // namespace design
}  // namespace roomcard::win32
