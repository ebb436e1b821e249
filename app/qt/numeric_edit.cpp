#include "app/qt/numeric_edit.h"

#include <QValidator>

namespace roomcard {
namespace {

/// Lets through what may be typed: digits with a sign in front, no longer than the field allows,
/// or anything shorter than the text already there (deleting from a longer text set by the program).
class TypedNumberValidator final : public QValidator {
public:
    TypedNumberValidator(const QLineEdit& edit, std::size_t maxTyped)
        : QValidator(nullptr), edit_(edit), maxTyped_(maxTyped) {}

    State validate(QString& input, int&) const override {
        for (qsizetype i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            const bool digit = c >= u'0' && c <= u'9';
            const bool sign = i == 0 && (c == u'+' || c == u'-');
            if (!digit && !sign) {
                return Invalid;
            }
        }
        const bool fits =
            static_cast<std::size_t>(input.size()) <= maxTyped_ || input.size() < edit_.text().size();
        return fits ? Acceptable : Invalid;
    }

private:
    const QLineEdit& edit_;
    std::size_t maxTyped_;
};

}  // namespace

NumericEdit::NumericEdit(NumericField& field, QWidget* parent) : QLineEdit(parent), field_(field) {
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* validator = new TypedNumberValidator(*this, field_.maxTyped());
    validator->setParent(this);
    setValidator(validator);
    showModel();
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        field_.setText(text.toStdString());
        synced_ = field_.text();
    });
}

void NumericEdit::showModel() {
    synced_ = field_.text();
    // The model's text is digits and a sign, ASCII in any code page.
    setText(QString::fromStdString(synced_));
}

void NumericEdit::refreshFromModel() {
    if (field_.text() != synced_) {
        showModel();
    }
}

void NumericEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (text().toStdString() != field_.text()) {
        showModel();
    }
}

}  // namespace roomcard
