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

/// The main window's design as the Win32 view places it: the shared places and sizes with the
/// view's control ids.
namespace design {

using namespace ::roomcard::design;

/// The card fields by control id, in the order of the record.
struct FieldControl {
    int id;
    FieldPlace place;
};

constexpr FieldControl kFieldPlaces[] = {
    {kEdCustNo, kEdCustNoPlace},
    {kEdCardType, kEdCardTypePlace},
    {kEdAreaCode, kEdAreaCodePlace},
    {kEdRoomNo, kEdRoomNoPlace},
    {kEdSNo, kEdSNoPlace},
    {kEdCI, kEdCIPlace},
    {kEdCO, kEdCOPlace},
    {kEdHolder, kEdHolderPlace},
    {kEdDispatcher, kEdDispatcherPlace},
    {kEdReserved, kEdReservedPlace},
};

}  // namespace design
}  // namespace roomcard::win32
