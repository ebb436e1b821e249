#pragma once

#include "app/form/window_design.h"

namespace roomcard::win32 {

/// Control ids of the main window's controls.
enum ControlId : int {
    kActivityLogList = 1000,
    kPortChoiceFirst = 1100,  // the sixteen items follow
    kReadButton = 1200,
    kExitButton,
    kWriteCardButton,
    kCardTypeField = 1300,
    kHiddenAreaCodeField,
    kCheckInField,
    kCheckOutField,
    kHolderField,
    kDispatcherField,
    kReservedField,
    kRoomNumberField,
    kCustomerNumberField,
    kSNumberField,
    kAreaCodeField,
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
    {kCustomerNumberField, kCustomerNumberFieldPlace},
    {kCardTypeField, kCardTypeFieldPlace},
    {kAreaCodeField, kAreaCodeFieldPlace},
    {kRoomNumberField, kRoomNumberFieldPlace},
    {kSNumberField, kSerialNumberFieldPlace},
    {kCheckInField, kCheckInFieldPlace},
    {kCheckOutField, kCheckOutFieldPlace},
    {kHolderField, kHolderFieldPlace},
    {kDispatcherField, kDispatcherFieldPlace},
    {kReservedField, kReservedFieldPlace},
};

}  // namespace design
}  // namespace roomcard::win32
