#pragma once

#include <QLineEdit>
#include <string>

#include "app/card_field.h"

namespace roomcard {

/// The widget of a numeric field: an integer shown right-aligned. Typing takes digits and a sign
/// in front, up to the field's number of characters; anything else is dropped without a sound.
/// Leaving the field shows its text reduced to an integer, so an emptied field shows "0".
///
/// The model is kept at the reduced value of what is typed; texts the program sets come in
/// through refreshFromModel(). Threads: window thread only.
class NumericEdit final : public QLineEdit {
public:
    NumericEdit(NumericField& field, QWidget* parent);

    /// Shows the model's text again when the program has set it since the last look.
    void refreshFromModel();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showModel();

    NumericField& field_;
    std::string synced_;  // the model's text when the widget last matched it
};

}  // namespace roomcard
