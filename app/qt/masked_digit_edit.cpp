#include "app/qt/masked_digit_edit.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <string>

#include "app/big5/big5_text.h"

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
    : QLineEdit(parent), editing_(field) {
    editing_.setBeep([] { QApplication::beep(); });
    // Every change goes through keyPressEvent; the line edit's own ways to change the text (its
    // menu, drops, input methods) are closed.
    setContextMenuPolicy(Qt::NoContextMenu);
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    showBytes(0);
    // Should anything still edit the text behind this class's back, the model's text comes back.
    connect(this, &QLineEdit::textEdited, this, [this] { showBytes(editing_.byteAt(cursorPosition())); });
}

void MaskedDigitEdit::refreshFromModel() {
    const std::size_t caret = editing_.byteAt(cursorPosition());
    if (editing_.takeProgramText()) {
        showBytes(std::min(caret, editing_.bytes().size()));
    }
}

void MaskedDigitEdit::showBytes(std::size_t cursorByte) {
    setText(QString::fromStdU16String(decodeBig5(editing_.bytes())));
    setCursorPosition(editing_.characterAt(cursorByte));
}

void MaskedDigitEdit::shown(std::optional<std::size_t> caret) {
    if (caret) {
        showBytes(*caret);
    }
}

MaskedDigitEditing::Selection MaskedDigitEdit::selection() const {
    if (!hasSelectedText()) {
        const std::size_t at = editing_.byteAt(cursorPosition());
        return {at, at};
    }
    const int start = selectionStart();
    return {editing_.byteAt(start), editing_.byteAt(start + selectionLength())};
}

void MaskedDigitEdit::reportUnfilled() {
    if (const auto unfilled = editing_.reportUnfilled()) {
        setFocus(Qt::OtherFocusReason);
        deselect();
        setCursorPosition(editing_.characterAt(*unfilled));
    }
}

void MaskedDigitEdit::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Escape && editing_.changedByOperator()) {
        shown(editing_.undo());
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        reportUnfilled();
        return;
    }
    if (key == Qt::Key_Backspace) {
        shown(editing_.backspace(selection()));
        return;
    }
    if (key == Qt::Key_Delete) {
        shown(editing_.erase(selection()));
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        shown(editing_.paste(QApplication::clipboard()->text().toStdU16String(), selection()));
        return;
    }
    if (event->matches(QKeySequence::Cut)) {
        if (hasSelectedText()) {
            copy();
            shown(editing_.erase(selection()));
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
    shown(editing_.typeKey(text.toStdU16String(), selection()));
}

void MaskedDigitEdit::focusInEvent(QFocusEvent* event) {
    editing_.enter();
    QLineEdit::focusInEvent(event);
}

void MaskedDigitEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // Another window taking the activation (the message box, the tray) is not leaving the field.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
        return;
    }
    if (!editing_.leaveNeedsReport()) {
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
