#pragma once

#include <QLineEdit>

#include "app/card_fields/card_field.h"
#include "app/card_fields/numeric_editing.h"

namespace roomcard {

/// The widget of a numeric field: an integer shown right-aligned. The typing rules live in
/// NumericEditing; this widget checks each change against them through its validator and shows
/// the model's text when told to. Texts the program sets come in through refreshFromModel().
///
/// Threads: window thread only.
class NumericEdit final : public QLineEdit {
public:
    NumericEdit(NumericField& field, QWidget* parent);

    /// Shows the model's text again when the program has set it since the last look.
    void refreshFromModel();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void showModel();

    NumericEditing editing_;
};

}  // namespace roomcard
