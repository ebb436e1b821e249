#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/card_field.h"
#include "app/win32/subclassed_control.h"

namespace roomcard::win32 {

/// A masked digit card field as a subclassed EDIT control: N positions that take the digits 0 to 9
/// in overwrite mode, "_" for an unfilled position.
///
/// The field model holds the text as Big5 bytes; the control shows them decoded and writes every
/// change of the operator's back at once. Texts the program sets (requests, stored settings)
/// come in through refreshFromModel() and never raise the field's error.
///
/// Threads: window thread only.
class MaskedDigitEdit final : public SubclassedControl {
public:
    /// The error of a changed field left with an unfilled position (two blanks after the stop).
    static constexpr const char* kInvalidInput = "Invalid input value.  Use escape key to abandon changes";

    explicit MaskedDigitEdit(MaskedDigitField& field);

    /// Creates the control as a child of `parent` with the control id `id`.
    void create(HWND parent, int id);

    /// Shows the model's text again when the program has set it since the last look; the
    /// operator's unfinished changes then end.
    void refreshFromModel();

    /// Where the field's error goes: the window's message box (a modal loop).
    void setErrorReporter(std::function<void(const std::string&)> report) { report_ = std::move(report); }

    /// The sound of a refused key; the system's default beep unless replaced.
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

    bool changedByOperator() const { return changed_; }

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
    void operatorEdit(std::string bytes, std::size_t cursorByte);
    bool reportUnfilled();
    void typeDigits(std::string_view digits);
    /// Clears the selection, or the character at byte `at` when nothing is selected.
    void clearSelectionOrAt(std::size_t at, std::size_t cursorAfter);
    std::size_t byteAt(int displayPosition) const;
    int displayAt(std::size_t bytePosition) const;
    /// The selection in bytes as [first, last); first == last when nothing is selected.
    std::pair<std::size_t, std::size_t> selectedBytes() const;
    void beep() const;

    MaskedDigitField& field_;
    std::string bytes_;    // what the control shows, as Big5 bytes
    std::string synced_;   // the model's text when the control last matched it
    std::string entered_;  // the text when the field was entered, for Esc
    bool changed_ = false;
    bool reportPosted_ = false;
    std::vector<int> charStarts_;  // byte index of each shown character, plus the end
    std::function<void(const std::string&)> report_;
    std::function<void()> beep_;
};

}  // namespace roomcard::win32
