#include "app/qt/numeric_edit.h"

#include <QValidator>

namespace roomcard {
namespace {

/// Lets through what the field's rules let stand after a key or a paste.
class TypedNumberValidator final : public QValidator {
public:
    TypedNumberValidator(const QLineEdit& edit, const NumericEditing& editing)
        : QValidator(nullptr), edit_(edit), editing_(editing) {}

    State validate(QString& input, int&) const override {
        const bool fits =
            editing_.acceptable(input.toStdU16String(), static_cast<std::size_t>(edit_.text().size()));
        return fits ? Acceptable : Invalid;
    }

private:
    const QLineEdit& edit_;
    const NumericEditing& editing_;
};

}  // namespace

NumericEdit::NumericEdit(NumericField& field, QWidget* parent) : QLineEdit(parent), editing_(field) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* validator = new TypedNumberValidator(*this, editing_);
    validator->setParent(this);
    setValidator(validator);
    showModel();
    connect(this, &QLineEdit::textEdited, this,
            [this](const QString& text) { editing_.typed(text.toStdU16String()); });
}

void NumericEdit::showModel() {
    // The model's text is digits and a sign, ASCII in any code page.
    setText(QString::fromStdString(editing_.text()));
}

void NumericEdit::refreshFromModel() {
    if (editing_.takeProgramText()) {
        showModel();
    }
}

void NumericEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (editing_.leaveShowsModel(text().toStdU16String())) {
        showModel();
    }
}

}  // namespace roomcard
