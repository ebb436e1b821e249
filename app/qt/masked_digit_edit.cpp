#include "app/qt/masked_digit_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "app/big5_text.h"

namespace roomcard {
namespace {

/// Holds back mouse clicks while a field's error is on its way: the click that took the focus
/// away from the field must not reach its target (a button would run before the error shows).
class ClickBlocker final : public QObject {
public:
    ClickBlocker() { qApp->installEventFilter(this); }
    ~ClickBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const auto type = event->type();
        return type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
               type == QEvent::MouseButtonDblClick;
    }
};

}  // namespace

MaskedDigitEdit::MaskedDigitEdit(MaskedDigitField& field, QWidget* parent)
    : QLineEdit(parent), field_(field), beep_([] { QApplication::beep(); }) {
    // Every change goes through keyPressEvent; the line edit's own ways to change the text (its
    // menu, drops, input methods) are closed.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    bytes_ = field_.shown();
    synced_ = bytes_;
    entered_ = bytes_;
    showBytes(0);
    // Should anything still edit the text behind this class's back, the model's text comes back.
    connect(this, &QLineEdit::textEdited, this, [this] { showBytes(byteAt(cursorPosition())); });
}

void MaskedDigitEdit::refreshFromModel() {
    if (field_.shown() == synced_) {
        return;
    }
    bytes_ = field_.shown();
    synced_ = bytes_;
    entered_ = bytes_;
    changed_ = false;
    showBytes(std::min(byteAt(cursorPosition()), bytes_.size()));
}

void MaskedDigitEdit::showBytes(std::size_t cursorByte) {
    charStarts_.clear();
    for (std::size_t at = 0; at < bytes_.size();) {
        charStarts_.push_back(static_cast<int>(at));
        at += big5CharLength(std::string_view(bytes_).substr(at));
    }
    charStarts_.push_back(static_cast<int>(bytes_.size()));
    setText(QString::fromStdU16String(decodeBig5(bytes_)));
    setCursorPosition(displayAt(cursorByte));
}

std::size_t MaskedDigitEdit::byteAt(int displayPosition) const {
    const int last = static_cast<int>(charStarts_.size()) - 1;
    return static_cast<std::size_t>(charStarts_[std::clamp(displayPosition, 0, last)]);
}

int MaskedDigitEdit::displayAt(std::size_t bytePosition) const {
    // The character that holds the byte; a cursor never stands inside a double-byte character.
    const auto after =
        std::upper_bound(charStarts_.begin(), charStarts_.end(), static_cast<int>(bytePosition));
    return std::max(0, static_cast<int>(after - charStarts_.begin()) - 1);
}

std::pair<std::size_t, std::size_t> MaskedDigitEdit::selectedBytes() const {
    const int start = selectionStart();
    return {byteAt(start), byteAt(start + selectionLength())};
}

void MaskedDigitEdit::operatorEdit(std::string bytes, std::size_t cursorByte) {
    bytes_ = std::move(bytes);
    field_.setShown(bytes_);
    synced_ = bytes_;
    changed_ = true;
    showBytes(cursorByte);
}

void MaskedDigitEdit::typeDigits(const QString& digits) {
    std::string bytes = bytes_;
    std::size_t at = byteAt(cursorPosition());
    if (hasSelectedText()) {
        const auto [first, last] = selectedBytes();
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                  bytes.begin() + static_cast<std::ptrdiff_t>(last), '_');
        at = first;
    }
    for (const QChar c : digits) {
        if (at >= field_.positions()) {
            // No position left to take the digit.
            beep_();
            break;
        }
        bytes[at++] = static_cast<char>(c.toLatin1());
    }
    operatorEdit(std::move(bytes), at);
}

void MaskedDigitEdit::clearSelectionOrAt(std::size_t at, std::size_t cursorAfter) {
    std::string bytes = bytes_;
    if (hasSelectedText()) {
        const auto [first, last] = selectedBytes();
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(first),
                  bytes.begin() + static_cast<std::ptrdiff_t>(last), '_');
        operatorEdit(std::move(bytes), first);
        return;
    }
    if (at >= bytes.size()) {
        return;
    }
    // A double-byte character goes as a whole: both its bytes become unfilled positions.
    const std::size_t length = big5CharLength(std::string_view(bytes).substr(at));
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, '_');
    operatorEdit(std::move(bytes), cursorAfter);
}

bool MaskedDigitEdit::reportUnfilled() {
    const std::size_t unfilled = field_.firstUnfilled();
    if (!changed_ || unfilled == std::string::npos) {
        return false;
    }
    beep_();
    if (report_) {
        report_(kInvalidInput);
    }
    setFocus(Qt::OtherFocusReason);
    deselect();
    setCursorPosition(displayAt(unfilled));
    return true;
}

void MaskedDigitEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape && changed_) {
        bytes_ = entered_;
        field_.setShown(bytes_);
        synced_ = bytes_;
        changed_ = false;
        showBytes(0);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        reportUnfilled();
        return;
    }
    if (key == Qt::Key_Backspace) {
        const std::size_t at = byteAt(cursorPosition());
        if (hasSelectedText() || at > 0) {
            const std::size_t previous = byteAt(cursorPosition() - 1);
            clearSelectionOrAt(previous, previous);
        }
        return;
    }
    if (key == Qt::Key_Delete) {
        const std::size_t at = byteAt(cursorPosition());
        clearSelectionOrAt(at, at);
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        const QString pasted = QApplication::clipboard()->text();
        const bool digitsOnly = !pasted.isEmpty() && std::all_of(pasted.begin(), pasted.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
        if (!digitsOnly) {
            beep_();
            return;
        }
        typeDigits(pasted);
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        if (hasSelectedText()) {
            copy();
            clearSelectionOrAt(0, 0);
        }
        return;
    }
    // Moving the cursor, selecting and copying leave the text as it is.
    const bool leavesText = event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll) ||
                            key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Home ||
                            key == Qt::Key_End;
    if (leavesText) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QString text = event->text();
    const bool printable = !text.isEmpty() && text.front().isPrint() &&
                           !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier));
    if (!printable) {
        event->ignore();
        return;
    }
    if (text.size() == 1 && text.front() >= u'0' && text.front() <= u'9') {
        typeDigits(text);
    } else {
        beep_();
    }
}

void MaskedDigitEdit::focusInEvent(QFocusEvent* event) {
    // Coming back after the field's error keeps the text to undo to.
    if (!changed_) {
        entered_ = bytes_;
    }
    QLineEdit::focusInEvent(event);
}

void MaskedDigitEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another window taking the activation (the message box, the tray) is not leaving the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        return;
    }
    if (!changed_) {
        return;
    }
    if (field_.firstUnfilled() == std::string::npos) {
        changed_ = false;
        return;
    }
    // Qt gives the focus away before the mouse press that asked for it is delivered; the press
    // and its release are held back. The report runs a modal message box, so it waits until the
    // focus change has completed.
    auto blocker = std::make_shared<ClickBlocker>();
    QTimer::singleShot(0, this, [this, blocker]() mutable {
        blocker.reset();
        reportUnfilled();
    });
}

void MaskedDigitEdit::mouseReleaseEvent(QMouseEvent* event) {
    // The middle button would paste the X11 selection behind the field's back.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

}  // namespace roomcard
