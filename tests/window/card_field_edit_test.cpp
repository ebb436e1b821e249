/*
 * Drives the card field editors with key and mouse events and compares the widget's text with the
 * model field behind it and with the errors and beeps the fixture counts. The masked tests work
 * mostly on the four-position room number, the numeric ones on the card type and area code. After
 * moving the focus out of a masked field a test calls settle() before it looks at errors or focus.
 * Texts set by the program reach the widgets through refreshFromModel().
 */
#include <gtest/gtest.h>

#include <QTest>

#include "app/qt/masked_digit_edit.h"
#include "tests/window/window_fixture.h"

namespace roomcard {
namespace {

using testing::WindowFixture;

/// Types `text` one character at a time, as a keyboard of any language does.
void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // The character travels only in the event's text, with an unknown key code, so one without
        // a Qt key, such as U+8B80, can be sent too.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

// Starts each test in the room number with the cursor before position 0. The Home key matters
// because digits overwrite from the cursor onwards.
class MaskedDigitEditTest : public WindowFixture {
protected:
    void SetUp() override {
        showActive();
        focus(window.edRoomNo);
        QTest::keyClick(window.edRoomNo, Qt::Key_Home);
    }
    // The model's side of the field. An unfilled position is a space in text() and an underscore
    // in shown(): " 00 " against "_00_".
    const MaskedDigitField& roomNo() { return form.cardFields().edRoomNo; }
};

TEST_F(MaskedDigitEditTest, AnythingButADigitIsRefusedWithABeep) {
    // The underscore is among the refused keys because it marks an unfilled position on the screen
    // but cannot be typed as one.
    const QString refused[] = {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("-"),
                               QStringLiteral("_"), QStringLiteral("\u8B80")};
    for (const QString& key : refused) {
        const int beepsBefore = beeps;
        typeText(window.edRoomNo, key);
        EXPECT_EQ(window.edRoomNo->text(), QStringLiteral("0000")) << key.toStdString();
        EXPECT_EQ(beeps, beepsBefore + 1) << key.toStdString();
    }
    EXPECT_EQ(roomNo().shown(), "0000");
    EXPECT_FALSE(window.edRoomNo->changedByOperator());
}

TEST_F(MaskedDigitEditTest, DigitsOverwritePositionsAndReachTheModelAtOnce) {
    QTest::keyClicks(window.edRoomNo, QStringLiteral("12"));
    EXPECT_EQ(window.edRoomNo->text(), QStringLiteral("1200"));
    EXPECT_EQ(window.edRoomNo->cursorPosition(), 2);
    EXPECT_EQ(roomNo().text(), "1200");
    // The room number fills four characters of the card record from offset 7, and a typed digit
    // must arrive there without the field being left.
    EXPECT_EQ(form.cardFields().cardRecord().substr(7, 4), "1200");

    // The cursor stands at 2, so 3 and 4 overwrite positions 2 and 3, and the 5 only beeps.
    QTest::keyClicks(window.edRoomNo, QStringLiteral("345"));
    EXPECT_EQ(window.edRoomNo->text(), QStringLiteral("1234"));
    EXPECT_EQ(beeps, 1) << "the fifth digit has no position";
}

// Deleting shifts nothing: Backspace at the end empties position 3, Delete at the start empties
// position 0, and the zeros between them stay in place.
TEST_F(MaskedDigitEditTest, DeletingLeavesUnfilledPositions) {
    QTest::keyClick(window.edRoomNo, Qt::Key_End);
    QTest::keyClick(window.edRoomNo, Qt::Key_Backspace);
    EXPECT_EQ(window.edRoomNo->text(), QStringLiteral("000_"));
    QTest::keyClick(window.edRoomNo, Qt::Key_Home);
    QTest::keyClick(window.edRoomNo, Qt::Key_Delete);
    EXPECT_EQ(window.edRoomNo->text(), QStringLiteral("_00_"));
    EXPECT_EQ(roomNo().text(), " 00 ");
    EXPECT_EQ(roomNo().shown(), "_00_");
}

// All four positions are emptied before the 7 lands in the first one; plain overwriting would give
// 7000 instead of 7___.
TEST_F(MaskedDigitEditTest, TypingOverASelectionClearsItFirst) {
    window.edRoomNo->selectAll();
    QTest::keyClicks(window.edRoomNo, QStringLiteral("7"));
    EXPECT_EQ(window.edRoomNo->text(), QStringLiteral("7___"));
}

TEST_F(MaskedDigitEditTest, LeavingWithAnUnfilledPositionReportsAndComesBack) {
    // Delete empties the position after the cursor without moving the cursor, so a Right is needed
    // between the two. Positions 1 and 2 end up unfilled.
    QTest::keyClick(window.edRoomNo, Qt::Key_Right);
    QTest::keyClick(window.edRoomNo, Qt::Key_Delete);
    QTest::keyClick(window.edRoomNo, Qt::Key_Right);
    QTest::keyClick(window.edRoomNo, Qt::Key_Delete);
    ASSERT_EQ(window.edRoomNo->text(), QStringLiteral("0__0"));
    const int beepsBefore = beeps;

    QTest::keyClick(window.edRoomNo, Qt::Key_Tab);
    settle();
    EXPECT_EQ(errors, std::vector<std::string>{MaskedDigitEdit::kInvalidInput});
    EXPECT_EQ(errors.front(), "Invalid input value.  Use escape key to abandon changes");
    EXPECT_EQ(beeps, beepsBefore + 1);
    EXPECT_EQ(QApplication::focusWidget(), window.edRoomNo);
    // The cursor comes back to the first unfilled position, so typing 56 below turns 0__0 into
    // 0560 without any cursor keys.
    EXPECT_EQ(window.edRoomNo->cursorPosition(), 1);
    EXPECT_EQ(window.edRoomNo->text(), QStringLiteral("0__0"));

    // Filling the positions lets the operator leave.
    QTest::keyClicks(window.edRoomNo, QStringLiteral("56"));
    QTest::keyClick(window.edRoomNo, Qt::Key_Tab);
    settle();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_NE(QApplication::focusWidget(), window.edRoomNo);
    EXPECT_EQ(roomNo().text(), "0560");
}

TEST_F(MaskedDigitEditTest, AClickThatLeavesAnUnfilledFieldReportsInsteadOfClicking) {
    QTest::keyClick(window.edRoomNo, Qt::Key_Delete);
    // Pressing the button would take the focus from the unfilled field. The error has to come
    // first, the button must neither run nor stay pressed, and the focus ends up in the field
    // again.
    QTest::mouseClick(window.btnExit, Qt::LeftButton);
    settle();
    EXPECT_EQ(errors, std::vector<std::string>{MaskedDigitEdit::kInvalidInput});
    EXPECT_EQ(terminateRequests, 0) << "the button ran although the field was left unfilled";
    EXPECT_FALSE(window.btnExit->isDown());
    EXPECT_EQ(QApplication::focusWidget(), window.edRoomNo);

    // Once the field is filled, the same click goes through.
    QTest::keyClicks(window.edRoomNo, QStringLiteral("5"));
    QTest::mouseClick(window.btnExit, Qt::LeftButton);
    settle();
    EXPECT_EQ(terminateRequests, 1);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(MaskedDigitEditTest, EnterWithAnUnfilledPositionReportsTheError) {
    QTest::keyClick(window.edRoomNo, Qt::Key_End);
    QTest::keyClick(window.edRoomNo, Qt::Key_Backspace);
    QTest::keyClick(window.edRoomNo, Qt::Key_Home);
    // Return checks the field without leaving it, so the error is there at once, and the cursor
    // jumps from position 0 to the unfilled position 3.
    QTest::keyClick(window.edRoomNo, Qt::Key_Return);
    EXPECT_EQ(errors, std::vector<std::string>{MaskedDigitEdit::kInvalidInput});
    EXPECT_EQ(window.edRoomNo->cursorPosition(), 3);
    EXPECT_EQ(QApplication::focusWidget(), window.edRoomNo);
}

TEST_F(MaskedDigitEditTest, EscapeUndoesTheChangesSinceTheFieldWasEntered) {
    // The 9 moves the cursor to 1, where Delete empties the position: 9_00. Escape must restore
    // the widget and the model alike and clear the mark of an operator's change.
    QTest::keyClicks(window.edRoomNo, QStringLiteral("9"));
    QTest::keyClick(window.edRoomNo, Qt::Key_Delete);
    ASSERT_EQ(window.edRoomNo->text(), QStringLiteral("9_00"));
    QTest::keyClick(window.edRoomNo, Qt::Key_Escape);
    EXPECT_EQ(window.edRoomNo->text(), QStringLiteral("0000"));
    EXPECT_EQ(roomNo().shown(), "0000");
    EXPECT_FALSE(window.edRoomNo->changedByOperator());

    // What was accepted on leaving is what the next visit undoes to.
    QTest::keyClicks(window.edRoomNo, QStringLiteral("5"));
    QTest::keyClick(window.edRoomNo, Qt::Key_Tab);
    settle();
    focus(window.edRoomNo);
    QTest::keyClick(window.edRoomNo, Qt::Key_Home);
    // The 8 makes 8000 out of the accepted 5000. Escape goes back to 5000, not to the 0000 of the
    // first visit.
    QTest::keyClicks(window.edRoomNo, QStringLiteral("8"));
    QTest::keyClick(window.edRoomNo, Qt::Key_Escape);
    EXPECT_EQ(window.edRoomNo->text(), QStringLiteral("5000"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(MaskedDigitEditTest, EscapeAfterTheErrorStillUndoesToTheTextOnEntering) {
    QTest::keyClick(window.edRoomNo, Qt::Key_Delete);
    QTest::keyClick(window.edRoomNo, Qt::Key_Tab);
    settle();
    ASSERT_EQ(errors.size(), 1u);
    // The focus that returned after the error must not count as a new entry. If it did, Escape
    // would restore _000 and the next Tab would report a second error.
    QTest::keyClick(window.edRoomNo, Qt::Key_Escape);
    EXPECT_EQ(window.edRoomNo->text(), QStringLiteral("0000"));
    QTest::keyClick(window.edRoomNo, Qt::Key_Tab);
    settle();
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(MaskedDigitEditTest, TextsSetByTheProgramNeverRaiseTheError) {
    // While the operator is in the field, with unfinished changes of the operator's own.
    QTest::keyClick(window.edRoomNo, Qt::Key_Delete);
    // The program's 12 replaces the operator's half-done change and is filled up to 12__. The
    // operator's mark goes with it, which is why Return and Tab pass although two positions are
    // unfilled.
    form.cardFields().edRoomNo.setText("12");
    window.refreshFromModel();
    EXPECT_EQ(window.edRoomNo->text(), QStringLiteral("12__"));
    EXPECT_FALSE(window.edRoomNo->changedByOperator());
    QTest::keyClick(window.edRoomNo, Qt::Key_Return);
    QTest::keyClick(window.edRoomNo, Qt::Key_Tab);
    settle();

    // And in a field the operator passes through without typing.
    form.cardFields().edCI.setText("");
    window.refreshFromModel();
    EXPECT_EQ(window.edCI->text(), QStringLiteral("__________"));
    focus(window.edCI);
    QTest::keyClick(window.edCI, Qt::Key_Tab);
    settle();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(form.cardFields().edCI.text(), std::string(10, ' '));
}

TEST_F(MaskedDigitEditTest, Big5TextsSetByTheProgramShowDecodedAndKeepTheirBytes) {
    form.cardFields().edRoomNo.setText("\xA6\xA8\xA5\x5C");  // two double-byte characters
    window.refreshFromModel();
    // The four positions hold four Big5 bytes, which the widget shows as two characters.
    EXPECT_EQ(window.edRoomNo->text(), QString::fromUtf8("\xE6\x88\x90\xE5\x8A\x9F"));
    QTest::keyClick(window.edRoomNo, Qt::Key_End);
    QTest::keyClick(window.edRoomNo, Qt::Key_Backspace);
    // The last character goes as a whole: both of its bytes become unfilled positions.
    EXPECT_EQ(roomNo().shown(), "\xA6\xA8__");
}

class NumericEditTest : public WindowFixture {
protected:
    void SetUp() override { showActive(); }
};

TEST_F(NumericEditTest, AnEmptiedCardTypeShowsZeroAfterLeaving) {
    focus(window.edCardType);
    window.edCardType->selectAll();
    QTest::keyClick(window.edCardType, Qt::Key_Backspace);
    EXPECT_EQ(window.edCardType->text(), QString());
    // The model reads the empty text as 0 at once, while the widget stays empty until the field is
    // left, so that the operator can go on typing.
    EXPECT_EQ(form.cardFields().edCardType.text(), "0");
    QTest::keyClick(window.edCardType, Qt::Key_Tab);
    settle();
    EXPECT_EQ(window.edCardType->text(), QStringLiteral("0"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(NumericEditTest, TypingTakesDigitsAndALeadingSignUpToTheLimitWithoutABeep) {
    // `shown` is the text while the focus is still in the field, `afterLeaving` the text once it
    // has moved on.
    struct Case {
        NumericEdit* edit;
        const char* typed;
        const char* shown;
        const char* afterLeaving;
    };
    // The card type takes one character and the area code three. So 0042 stops at 004 and becomes
    // 4 on leaving, 1-2+3 loses the signs that are not in front, and a lone sign or an empty text
    // becomes 0.
    const Case cases[] = {
        {window.edCardType, "7", "7", "7"},        {window.edCardType, "78", "7", "7"},
        {window.edCardType, "a5", "5", "5"},       {window.edCardType, "-", "-", "0"},
        {window.edAreaCode1, "-12", "-12", "-12"}, {window.edAreaCode1, "1-2+3", "123", "123"},
        {window.edAreaCode1, "0042", "004", "4"},  {window.edAreaCode1, "x y", "", "0"},
    };
    for (const auto& c : cases) {
        // edAreaCode1 is hidden in the window's first state and could not take the focus without
        // this.
        c.edit->show();
        focus(c.edit);
        c.edit->selectAll();
        QTest::keyClick(c.edit, Qt::Key_Backspace);
        QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.edit->text().toStdString(), c.shown) << c.typed;
        focus(window.edCI);
        EXPECT_EQ(c.edit->text().toStdString(), c.afterLeaving) << c.typed;
    }
    EXPECT_EQ(beeps, 0);
    // The last case, "x y", left the area code empty, which the model holds as 0.
    EXPECT_EQ(form.cardFields().edAreaCode1.text(), "0");
}

TEST_F(NumericEditTest, TextsSetByTheProgramAreShownReduced) {
    form.cardFields().edCardType.setText("x9");
    form.cardFields().edAreaCode1.setText("12345");
    window.refreshFromModel();
    EXPECT_EQ(window.edCardType->text(), QStringLiteral("9"));
    // Longer than can be typed, yet shown whole.
    EXPECT_EQ(window.edAreaCode1->text(), QStringLiteral("12345"));
}

}  // namespace
}  // namespace roomcard
