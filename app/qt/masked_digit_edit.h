#pragma once

#include <QLineEdit>
#include <functional>
#include <string>
#include <vector>

#include "app/card_field.h"

namespace roomcard {

/// The widget of a masked digit field: N positions that take the digits 0 to 9 in overwrite mode.
///
/// The field model holds the text as Big5 bytes; the widget shows them decoded and writes every
/// change of the operator's back at once. Texts the program sets (requests, stored settings)
/// come in through refreshFromModel() and never raise the field's error.
///
/// Threads: window thread only.
class MaskedDigitEdit final : public QLineEdit {
public:
    /// The error of a changed field left with an unfilled position (two blanks after the stop).
    static constexpr const char* kInvalidInput = "Invalid input value.  Use escape key to abandon changes";

    MaskedDigitEdit(MaskedDigitField& field, QWidget* parent);

    /// Shows the model's text again when the program has set it since the last look; the
    /// operator's unfinished changes then end.
    void refreshFromModel();

    /// Where the field's error goes: the window's message box. It may run a modal loop.
    void setErrorReporter(std::function<void(const std::string&)> report) { report_ = std::move(report); }

    /// The sound of a refused key; QApplication::beep() unless replaced.
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }

    /// True when the operator has changed the text since entering the field.
    bool changedByOperator() const { return changed_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    /// Shows bytes_ with the cursor before byte `cursorByte`.
    void showBytes(std::size_t cursorByte);
    /// An edit of the operator's: the new bytes go to the model at once.
    void operatorEdit(std::string bytes, std::size_t cursorByte);
    /// Beeps, reports the field's error and puts the cursor at the first unfilled position, when
    /// the operator's changes left one.
    bool reportUnfilled();
    void typeDigits(const QString& digits);
    void clearSelectionOrAt(std::size_t at, std::size_t cursorAfter);
    std::size_t byteAt(int displayPosition) const;
    int displayAt(std::size_t bytePosition) const;
    /// The selected bytes as [first, last).
    std::pair<std::size_t, std::size_t> selectedBytes() const;

    MaskedDigitField& field_;
    std::string bytes_;    // what the widget shows, as Big5 bytes
    std::string synced_;   // the model's text when the widget last matched it
    std::string entered_;  // the text when the field was entered, for Esc
    bool changed_ = false;
    std::vector<int> charStarts_;  // byte index of each shown character, plus the end
    std::function<void(const std::string&)> report_;
    std::function<void()> beep_;
};

}  // namespace roomcard
