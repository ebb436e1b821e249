#pragma once

#include <windows.h>

#include <string>

#include "app/card_field.h"
#include "app/win32/subclassed_control.h"

namespace roomcard::win32 {

/// A numeric card field as a subclassed EDIT control: right-aligned, takes digits with a sign in
/// front up to the field's typed length and drops anything else without a sound; shown again as
/// the model's integer when the focus leaves it.
///
/// Threads: window thread only.
class NumericEdit final : public SubclassedControl {
public:
    explicit NumericEdit(NumericField& field) : field_(field) {}

    void create(HWND parent, int id);

    /// Shows the model's text when the program has set it since the last look.
    void refreshFromModel();

    /// Whether `text` may stand in the field after a key or a paste, given the text before it.
    static bool acceptable(std::wstring_view text, std::wstring_view before, std::size_t maxTyped);

protected:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::wstring shownText() const;
    /// The text with the selection replaced by `inserted`.
    std::wstring withSelectionReplaced(std::wstring_view inserted) const;
    /// Passes the control's own edit on and writes the result to the model.
    LRESULT edit(UINT message, WPARAM wParam, LPARAM lParam);
    void showModel();

    NumericField& field_;
    std::string synced_;  // the model's text when the control last matched it
};

}  // namespace roomcard::win32
