#pragma once

#include <windows.h>

#include <string>

#include "app/card_fields/card_field.h"
#include "app/card_fields/numeric_editing.h"
#include "app/win32/subclassed_control.h"

namespace roomcard::win32 {

/// A numeric card field as a subclassed EDIT control, right-aligned. The typing rules live in
/// NumericEditing; this control checks each key and paste against them and shows the model's
/// text when told to.
///
/// Threads: window thread only.
class NumericEdit final : public SubclassedControl {
public:
    explicit NumericEdit(NumericField& field) : editing_(field) {}

    void create(HWND parent, int id);

    /// Shows the model's text when the program has set it since the last look.
    void refreshFromModel();

    /// Whether `text` may stand in the field after a key or a paste, given the text before it.
    static bool acceptable(std::wstring_view text, std::wstring_view before, std::size_t maxTyped) {
        return NumericEditing::acceptable(std::u16string(text.begin(), text.end()), before.size(), maxTyped);
    }

protected:
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    std::wstring shownText() const;
    /// The text with the selection replaced by `inserted`.
    std::wstring withSelectionReplaced(std::wstring_view inserted) const;
    /// Passes the control's own edit on and writes the result to the model.
    LRESULT edit(UINT message, WPARAM wParam, LPARAM lParam);
    void showModel();

    /// Tells the editing what the control now shows.
    void typed();

    NumericEditing editing_;
};

}  // namespace roomcard::win32
