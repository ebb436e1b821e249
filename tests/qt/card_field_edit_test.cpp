#include <gtest/gtest.h>

#include <QTest>

#include "app/qt/masked_digit_edit.h"
#include "tests/qt/window_fixture.h"

namespace roomcard {
namespace {

using testing::WindowFixture;

/// Types `text` one character at a time, as a keyboard of any language does.
void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text) {
        // The key code says nothing and only the event's text carries the character, so the field
        // has to judge by the text. sendEvent delivers the event before it returns.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
    }
}

class MaskedDigitEditTest : public WindowFixture {
protected:
    void SetUp() override {
        showActive();
        focus(window.roomNumberField);
        QTest::keyClick(window.roomNumberField, Qt::Key_Home);
    }
    const MaskedDigitField& roomNo() { return bridge.cardFields().roomNumberField; }
};

TEST_F(MaskedDigitEditTest, AnythingButADigitIsRefusedWithABeep) {
    // The space and "_" are the signs for an unfilled position in text() and shown(); typed by the
    // operator they must not make one.
    const QString refused[] = {QStringLiteral("a"), QStringLiteral(" "), QStringLiteral("-"),
                               QStringLiteral("_"), QStringLiteral("\u8B80")};
    for (const QString& key : refused) {
        const int beepsBefore = beeps;
        typeText(window.roomNumberField, key);
        EXPECT_EQ(window.roomNumberField->text(), QStringLiteral("0000")) << key.toStdString();
        EXPECT_EQ(beeps, beepsBefore + 1) << key.toStdString();
    }
    EXPECT_EQ(roomNo().shown(), "0000");
    EXPECT_FALSE(window.roomNumberField->changedByOperator());
}

TEST_F(MaskedDigitEditTest, DigitsOverwritePositionsAndReachTheModelAtOnce) {
    QTest::keyClicks(window.roomNumberField, QStringLiteral("12"));
    EXPECT_EQ(window.roomNumberField->text(), QStringLiteral("1200"));
    EXPECT_EQ(window.roomNumberField->cursorPosition(), 2);
    EXPECT_EQ(roomNo().text(), "1200");
    EXPECT_EQ(bridge.cardFields().cardRecord().substr(7, 4), "1200");

    QTest::keyClicks(window.roomNumberField, QStringLiteral("345"));
    EXPECT_EQ(window.roomNumberField->text(), QStringLiteral("1234"));
    EXPECT_EQ(beeps, 1) << "the fifth digit has no position";
}

TEST_F(MaskedDigitEditTest, DeletingLeavesUnfilledPositions) {
    QTest::keyClick(window.roomNumberField, Qt::Key_End);
    QTest::keyClick(window.roomNumberField, Qt::Key_Backspace);
    EXPECT_EQ(window.roomNumberField->text(), QStringLiteral("000_"));
    QTest::keyClick(window.roomNumberField, Qt::Key_Home);
    QTest::keyClick(window.roomNumberField, Qt::Key_Delete);
    // Deleting never closes the gap: the digits behind stay in their positions and the length
    // stays four.
    EXPECT_EQ(window.roomNumberField->text(), QStringLiteral("_00_"));
    EXPECT_EQ(roomNo().text(), " 00 ");
    EXPECT_EQ(roomNo().shown(), "_00_");
}

TEST_F(MaskedDigitEditTest, TypingOverASelectionClearsItFirst) {
    window.roomNumberField->selectAll();
    QTest::keyClicks(window.roomNumberField, QStringLiteral("7"));
    EXPECT_EQ(window.roomNumberField->text(), QStringLiteral("7___"));
}

TEST_F(MaskedDigitEditTest, LeavingWithAnUnfilledPositionReportsAndComesBack) {
    // Delete leaves the cursor where it is, so each Right and Delete clears the next position:
    // first 1, then 2.
    QTest::keyClick(window.roomNumberField, Qt::Key_Right);
    QTest::keyClick(window.roomNumberField, Qt::Key_Delete);
    QTest::keyClick(window.roomNumberField, Qt::Key_Right);
    QTest::keyClick(window.roomNumberField, Qt::Key_Delete);
    ASSERT_EQ(window.roomNumberField->text(), QStringLiteral("0__0"));
    const int beepsBefore = beeps;

    QTest::keyClick(window.roomNumberField, Qt::Key_Tab);
    settle();
    EXPECT_EQ(errors, std::vector<std::string>{MaskedDigitEdit::kInvalidInput});
    EXPECT_EQ(errors.front(), "Invalid input value.  Use escape key to abandon changes");
    EXPECT_EQ(beeps, beepsBefore + 1);
    EXPECT_EQ(QApplication::focusWidget(), window.roomNumberField);
    // The cursor comes back on the first unfilled position, so typing can go on there at once.
    EXPECT_EQ(window.roomNumberField->cursorPosition(), 1);
    EXPECT_EQ(window.roomNumberField->text(), QStringLiteral("0__0"));

    // Filling the positions lets the operator leave.
    QTest::keyClicks(window.roomNumberField, QStringLiteral("56"));
    QTest::keyClick(window.roomNumberField, Qt::Key_Tab);
    settle();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_NE(QApplication::focusWidget(), window.roomNumberField);
    EXPECT_EQ(roomNo().text(), "0560");
}

TEST_F(MaskedDigitEditTest, AClickThatLeavesAnUnfilledFieldReportsInsteadOfClicking) {
    QTest::keyClick(window.roomNumberField, Qt::Key_Delete);
    // The press takes the focus from the unfilled field, so the error arises in the middle of the
    // click.
    QTest::mouseClick(window.exitButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(errors, std::vector<std::string>{MaskedDigitEdit::kInvalidInput});
    EXPECT_EQ(terminateRequests, 0) << "the button ran although the field was left unfilled";
    // The press must be taken back too, or the button would stay drawn as pressed.
    EXPECT_FALSE(window.exitButton->isDown());
    EXPECT_EQ(QApplication::focusWidget(), window.roomNumberField);

    // Once the field is filled, the same click goes through.
    QTest::keyClicks(window.roomNumberField, QStringLiteral("5"));
    QTest::mouseClick(window.exitButton, Qt::LeftButton);
    settle();
    EXPECT_EQ(terminateRequests, 1);
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(MaskedDigitEditTest, EnterWithAnUnfilledPositionReportsTheError) {
    QTest::keyClick(window.roomNumberField, Qt::Key_End);
    QTest::keyClick(window.roomNumberField, Qt::Key_Backspace);
    // Moves the cursor away from the gap, so that finding it at 3 afterwards shows that Enter put
    // it there.
    QTest::keyClick(window.roomNumberField, Qt::Key_Home);
    QTest::keyClick(window.roomNumberField, Qt::Key_Return);
    EXPECT_EQ(errors, std::vector<std::string>{MaskedDigitEdit::kInvalidInput});
    EXPECT_EQ(window.roomNumberField->cursorPosition(), 3);
    EXPECT_EQ(QApplication::focusWidget(), window.roomNumberField);
}

TEST_F(MaskedDigitEditTest, EscapeUndoesTheChangesSinceTheFieldWasEntered) {
    QTest::keyClicks(window.roomNumberField, QStringLiteral("9"));
    QTest::keyClick(window.roomNumberField, Qt::Key_Delete);
    ASSERT_EQ(window.roomNumberField->text(), QStringLiteral("9_00"));
    QTest::keyClick(window.roomNumberField, Qt::Key_Escape);
    EXPECT_EQ(window.roomNumberField->text(), QStringLiteral("0000"));
    EXPECT_EQ(roomNo().shown(), "0000");
    // Undoing also clears the mark of an operator's change, so the field counts as untouched
    // again.
    EXPECT_FALSE(window.roomNumberField->changedByOperator());

    // What was accepted on leaving is what the next visit undoes to.
    QTest::keyClicks(window.roomNumberField, QStringLiteral("5"));
    // Leaving accepts "5000", which becomes the text to undo to on the next visit. The "5" landed
    // on position 0, so the undo before had also put the cursor back there.
    QTest::keyClick(window.roomNumberField, Qt::Key_Tab);
    settle();
    focus(window.roomNumberField);
    QTest::keyClick(window.roomNumberField, Qt::Key_Home);
    QTest::keyClicks(window.roomNumberField, QStringLiteral("8"));
    QTest::keyClick(window.roomNumberField, Qt::Key_Escape);
    EXPECT_EQ(window.roomNumberField->text(), QStringLiteral("5000"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(MaskedDigitEditTest, EscapeAfterTheErrorStillUndoesToTheTextOnEntering) {
    QTest::keyClick(window.roomNumberField, Qt::Key_Delete);
    QTest::keyClick(window.roomNumberField, Qt::Key_Tab);
    settle();
    ASSERT_EQ(errors.size(), 1u);
    // The return of the focus after the error must not count as entering anew, or Escape would
    // give back "_000" and the field could not be left.
    QTest::keyClick(window.roomNumberField, Qt::Key_Escape);
    EXPECT_EQ(window.roomNumberField->text(), QStringLiteral("0000"));
    QTest::keyClick(window.roomNumberField, Qt::Key_Tab);
    settle();
    EXPECT_EQ(errors.size(), 1u);
}

TEST_F(MaskedDigitEditTest, TextsSetByTheProgramNeverRaiseTheError) {
    // While the operator is in the field, with unfinished changes of the operator's own.
    QTest::keyClick(window.roomNumberField, Qt::Key_Delete);
    bridge.cardFields().roomNumberField.setText("12");
    window.refreshFromModel();
    EXPECT_EQ(window.roomNumberField->text(), QStringLiteral("12__"));
    EXPECT_FALSE(window.roomNumberField->changedByOperator());
    QTest::keyClick(window.roomNumberField, Qt::Key_Return);
    QTest::keyClick(window.roomNumberField, Qt::Key_Tab);
    settle();

    // And in a field the operator passes through without typing.
    bridge.cardFields().checkInField.setText("");
    window.refreshFromModel();
    EXPECT_EQ(window.checkInField->text(), QStringLiteral("__________"));
    focus(window.checkInField);
    QTest::keyClick(window.checkInField, Qt::Key_Tab);
    settle();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(bridge.cardFields().checkInField.text(), std::string(10, ' '));
}

TEST_F(MaskedDigitEditTest, Big5TextsSetByTheProgramShowDecodedAndKeepTheirBytes) {
    bridge.cardFields().roomNumberField.setText("\xA6\xA8\xA5\x5C");  // two double-byte characters
    window.refreshFromModel();
    EXPECT_EQ(window.roomNumberField->text(), QString::fromUtf8("\xE6\x88\x90\xE5\x8A\x9F"));
    QTest::keyClick(window.roomNumberField, Qt::Key_End);
    QTest::keyClick(window.roomNumberField, Qt::Key_Backspace);
    // The last character goes as a whole: both of its bytes become unfilled positions.
    EXPECT_EQ(roomNo().shown(), "\xA6\xA8__");
}

// Shows the window but focuses no field; each test that types chooses its own.
class NumericEditTest : public WindowFixture {
protected:
    void SetUp() override { showActive(); }
};

TEST_F(NumericEditTest, AnEmptiedCardTypeShowsZeroAfterLeaving) {
    focus(window.cardTypeField);
    window.cardTypeField->selectAll();
    QTest::keyClick(window.cardTypeField, Qt::Key_Backspace);
    EXPECT_EQ(window.cardTypeField->text(), QString());
    EXPECT_EQ(bridge.cardFields().cardTypeField.text(), "0");
    QTest::keyClick(window.cardTypeField, Qt::Key_Tab);
    settle();
    EXPECT_EQ(window.cardTypeField->text(), QStringLiteral("0"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(NumericEditTest, TypingTakesDigitsAndALeadingSignUpToTheLimitWithoutABeep) {
    struct Case {
        NumericEdit* edit;
        const char* typed;
        const char* shown;
        const char* afterLeaving;
    };
    const Case cases[] = {
        {window.cardTypeField, "7", "7", "7"},
        {window.cardTypeField, "78", "7", "7"},
        {window.cardTypeField, "a5", "5", "5"},
        {window.cardTypeField, "-", "-", "0"},
        {window.hiddenAreaCodeField, "-12", "-12", "-12"},
        {window.hiddenAreaCodeField, "1-2+3", "123", "123"},
        {window.hiddenAreaCodeField, "0042", "004", "4"},
        {window.hiddenAreaCodeField, "x y", "", "0"},
    };
    for (const auto& c : cases) {
        c.edit->show();
        focus(c.edit);
        c.edit->selectAll();
        QTest::keyClick(c.edit, Qt::Key_Backspace);
        QTest::keyClicks(c.edit, QString::fromLatin1(c.typed));
        EXPECT_EQ(c.edit->text().toStdString(), c.shown) << c.typed;
        focus(window.checkInField);
        EXPECT_EQ(c.edit->text().toStdString(), c.afterLeaving) << c.typed;
    }
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(bridge.cardFields().hiddenAreaCodeField.text(), "0");
}

TEST_F(NumericEditTest, TextsSetByTheProgramAreShownReduced) {
    bridge.cardFields().cardTypeField.setText("x9");
    bridge.cardFields().hiddenAreaCodeField.setText("12345");
    window.refreshFromModel();
    EXPECT_EQ(window.cardTypeField->text(), QStringLiteral("9"));
    // Longer than can be typed, yet shown whole.
    EXPECT_EQ(window.hiddenAreaCodeField->text(), QStringLiteral("12345"));
}

}  // namespace
}  // namespace roomcard
