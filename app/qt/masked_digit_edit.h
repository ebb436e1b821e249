#pragma once

#include <QLineEdit>
#include <functional>
#include <optional>
#include <string>

#include "app/card_fields/card_field.h"
#include "app/card_fields/masked_digit_editing.h"

namespace roomcard {

/// The widget of a masked digit field: N positions that take the digits 0 to 9 in overwrite mode.
///
/// The editing rules live in MaskedDigitEditing; this widget turns Qt's keys, focus changes and
/// clipboard into its steps and shows its Big5 bytes decoded. Texts the program sets (requests,
/// stored settings) come in through refreshFromModel() and never raise the field's error.
///
/// Threads: window thread only.
class MaskedDigitEdit final : public QLineEdit {
public:
    /// The error of a changed field left with an unfilled position (two blanks after the stop).
    static constexpr const char* kInvalidInput = MaskedDigitEditing::kInvalidInput;

    MaskedDigitEdit(MaskedDigitField& field, QWidget* parent);

    /// Shows the model's text again when the program has set it since the last look; the
    /// operator's unfinished changes then end.
    void refreshFromModel();

    /// Where the field's error goes: the window's message box. It may run a modal loop.
    void setErrorReporter(std::function<void(const std::string&)> report) {
        editing_.setErrorReporter(std::move(report));
    }

    /// The sound of a refused key; QApplication::beep() unless replaced.
    void setBeep(std::function<void()> beep) { editing_.setBeep(std::move(beep)); }

    /// True when the operator has changed the text since entering the field.
    bool changedByOperator() const { return editing_.changedByOperator(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    /// Shows the editing's bytes with the cursor before byte `cursorByte`.
    void showBytes(std::size_t cursorByte);
    /// Shows the result of an edit, when it changed the text.
    void shown(std::optional<std::size_t> caret);
    /// Puts the cursor at the unfilled position when the field's error was reported.
    void reportUnfilled();
    MaskedDigitEditing::Selection selection() const;

    MaskedDigitEditing editing_;
};

}  // namespace roomcard
