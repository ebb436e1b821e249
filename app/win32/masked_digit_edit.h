#pragma once

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/card_fields/card_field.h"
#include "app/card_fields/masked_digit_editing.h"
#include "app/win32/subclassed_control.h"

namespace roomcard::win32 {

/// A masked digit card field as a subclassed EDIT control: N positions that take the digits 0 to 9
/// in overwrite mode, "_" for an unfilled position.
///
/// The editing rules live in MaskedDigitEditing; this control turns the keyboard's messages, focus
/// changes and clipboard into its steps and shows its Big5 bytes decoded. Texts the program sets
/// (requests, stored settings) come in through refreshFromModel() and never raise the field's error.
///
/// Threads: window thread only.
class MaskedDigitEdit final : public SubclassedControl {
public:
    /// The error of a changed field left with an unfilled position (two blanks after the stop).
    static constexpr const char* kInvalidInput = MaskedDigitEditing::kInvalidInput;

    explicit MaskedDigitEdit(MaskedDigitField& field);

    /// Creates the control as a child of `parent` with the control id `id`.
    void create(HWND parent, int id);

    /// Shows the model's text again when the program has set it since the last look; the
    /// operator's unfinished changes then end.
    void refreshFromModel();

    /// Where the field's error goes: the window's message box (a modal loop).
    void setErrorReporter(std::function<void(const std::string&)> report) {
        editing_.setErrorReporter(std::move(report));
    }

    /// The sound of a refused key; the system's default beep unless replaced.
    void setBeep(std::function<void()> beep) { editing_.setBeep(std::move(beep)); }

    bool changedByOperator() const { return editing_.changedByOperator(); }

    /// True from leaving the field unfilled until its error has been reported.
    bool reportPending() const { return reportPosted_; }

protected:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    LRESULT keyDown(WPARAM key, LPARAM lParam);
    LRESULT character(wchar_t c, WPARAM wParam, LPARAM lParam);
    void killFocus(HWND next);
    void paste();

    void showBytes(std::size_t cursorByte);
    /// Shows the result of an edit, when it changed the text.
    void shown(std::optional<std::size_t> caret);
    /// Puts the caret at the unfilled position when the field's error was reported.
    void reportUnfilled();
    /// The selection in bytes; first == last when nothing is selected.
    MaskedDigitEditing::Selection selection() const;

    MaskedDigitEditing editing_;
    bool reportPosted_ = false;
};

}  // namespace roomcard::win32
