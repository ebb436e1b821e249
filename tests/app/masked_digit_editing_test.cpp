/*
 * Drives the editing of two kinds of card field without a window and checks text, caret, beeps and
 * reports. A masked field has a fixed number of byte positions, with an underscore for an unfilled
 * one; the editing object changes the field it is bound to and returns the new caret, or nothing
 * when an edit is refused or has no effect. Entering, leaving and program texts decide what undo
 * goes back to and whether an unfilled field is an error. The numeric tests cover which typed
 * texts are acceptable and when the field must be rewritten from its model.
 */
#include "app/card_fields/masked_digit_editing.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/card_fields/numeric_editing.h"

namespace roomcard {
namespace {

using Selection = MaskedDigitEditing::Selection;

/// A masked digit field in editing, with the beeps and reports it made.
struct EditedField {
    // The start text is set first and then taken as the program's, so it counts as no change by
    // the operator and a later takeProgramText finds nothing new. The beep and report callbacks
    // capture this, so an EditedField must stay where it was built.
    explicit EditedField(std::string_view start, std::size_t positions = 4) : field(positions, "") {
        field.setText(start);
        editing.takeProgramText();
        editing.setBeep([this] { ++beeps; });
        editing.setErrorReporter([this](const std::string& message) { reports.push_back(message); });
    }

    // Declared before the editing object because members are built in this order and the editing
    // is bound to this field.
    MaskedDigitField field;
    MaskedDigitEditing editing{field};
    int beeps = 0;
    std::vector<std::string> reports;
};

// One step of the operator. The selection holds two byte positions, and equal ones are a plain
// caret; the text matters only to Key and Paste, and Undo uses neither.
struct Edit {
    enum Kind { Key, Paste, Backspace, Erase, Undo } kind;
    Selection selection{};
    std::u16string text{};
};

// A start text, the edits made on it in order, and what must hold after the last one. The beeps
// are the total over all edits, while the caret is the answer of the last edit alone.
struct EditCase {
    const char* name;
    std::string start;
    std::vector<Edit> edits;
    std::string shown;
    std::optional<std::size_t> caret;  // after the last edit; nothing when it changed no text
    int beeps;
    bool changed;
};

// Passes on the caret the editing method returns, so that a table row can mix different kinds of
// edit.
std::optional<std::size_t> apply(MaskedDigitEditing& editing, const Edit& edit) {
    switch (edit.kind) {
        case Edit::Key:
            return editing.typeKey(edit.text, edit.selection);
        case Edit::Paste:
            return editing.paste(edit.text, edit.selection);
        case Edit::Backspace:
            return editing.backspace(edit.selection);
        case Edit::Erase:
            return editing.erase(edit.selection);
        case Edit::Undo:
            return editing.undo();
    }
    // Every enumerator returns inside the switch; this gives a value for anything else.
    return std::nullopt;
}

// The second character ends in 0x5C, which alone would be a backslash, so an edit that looked at
// single bytes could leave half a character behind.
const std::string big5Pair = "\xA6\xA8\xA5\x5C";  // two double-byte characters

// Positions are bytes, from 0 to 4 in a field of four. Pasting 12345 at position 2 of "0000" puts
// 1 and 2 into the last two places, drops the rest with a single beep and gives "0012" with the
// caret at 4. A paste holding anything but digits, or nothing, is refused whole: "12a" does not
// even enter its 12.
const EditCase editCases[] = {
    {"digits overwrite and move the caret",
     "0000",
     {{Edit::Key, {0, 0}, u"1"}, {Edit::Key, {1, 1}, u"2"}},
     "1200",
     2,
     0,
     true},
    {"anything but one digit is refused with a beep",
     "0000",
     {{Edit::Key, {0, 0}, u"a"},
      {Edit::Key, {0, 0}, u" "},
      {Edit::Key, {0, 0}, u"-"},
      {Edit::Key, {0, 0}, u"_"},
      {Edit::Key, {0, 0}, u"\u8B80"},
      {Edit::Key, {0, 0}, u"\uFF11"},  // a full-width one
      {Edit::Key, {0, 0}, u"12"}},
     "0000",
     std::nullopt,
     7,
     false},
    {"a digit after the last position beeps yet counts as a change",
     "1234",
     {{Edit::Key, {4, 4}, u"5"}},
     "1234",
     4,
     1,
     true},
    {"typing over a selection clears it first", "0000", {{Edit::Key, {0, 4}, u"7"}}, "7___", 1, 0, true},
    {"backspace unfills the position before the caret",
     "0000",
     {{Edit::Backspace, {4, 4}}},
     "000_",
     3,
     0,
     true},
    {"backspace at the start changes nothing",
     "0000",
     {{Edit::Backspace, {0, 0}}},
     "0000",
     std::nullopt,
     0,
     false},
    {"backspace clears a selection", "0000", {{Edit::Backspace, {1, 3}}}, "0__0", 1, 0, true},
    {"delete unfills the position at the caret", "0000", {{Edit::Erase, {0, 0}}}, "_000", 0, 0, true},
    {"delete at the end changes nothing", "0000", {{Edit::Erase, {4, 4}}}, "0000", std::nullopt, 0, false},
    {"delete clears a selection", "1234", {{Edit::Erase, {1, 4}}}, "1___", 1, 0, true},
    {"backspace takes a double-byte character whole",
     big5Pair,
     {{Edit::Backspace, {4, 4}}},
     "\xA6\xA8__",
     2,
     0,
     true},
    {"delete takes a double-byte character whole",
     big5Pair,
     {{Edit::Erase, {0, 0}}},
     "__\xA5\x5C",
     0,
     0,
     true},
    {"a paste of digits overwrites", "0000", {{Edit::Paste, {0, 0}, u"987"}}, "9870", 3, 0, true},
    {"a paste beyond the last position stops there with a beep",
     "0000",
     {{Edit::Paste, {2, 2}, u"12345"}},
     "0012",
     4,
     1,
     true},
    {"a paste with anything but digits is refused",
     "0000",
     {{Edit::Paste, {0, 0}, u"12a"}, {Edit::Paste, {0, 0}, u""}, {Edit::Paste, {0, 0}, u" 1"}},
     "0000",
     std::nullopt,
     3,
     false},
    {"a paste over a selection clears it first", "1234", {{Edit::Paste, {0, 4}, u"9"}}, "9___", 1, 0, true},
    {"escape undoes every change since entering",
     "0000",
     {{Edit::Key, {0, 0}, u"9"}, {Edit::Erase, {1, 1}}, {Edit::Undo}},
     "0000",
     0,
     0,
     false},
    {"escape without a change does nothing", "0000", {{Edit::Undo}}, "0000", std::nullopt, 0, false},
};

TEST(MaskedDigitEditing, EditsOfTheOperator) {
    for (const EditCase& c : editCases) {
        SCOPED_TRACE(c.name);
        // No row calls enter, so undo goes back to the text taken in the constructor. In the
        // escape row "0000" becomes "9000", then "9_00", then "0000" again, with the caret at 0
        // and no change left.
        EditedField f(c.start);
        // Overwritten by each edit, so a refused last edit leaves it empty even if an earlier one
        // moved the caret.
        std::optional<std::size_t> caret;
        for (const Edit& edit : c.edits) {
            caret = apply(f.editing, edit);
        }
        EXPECT_EQ(f.editing.bytes(), c.shown);
        EXPECT_EQ(f.field.shown(), c.shown) << "every edit reaches the model at once";
        EXPECT_EQ(caret, c.caret);
        EXPECT_EQ(f.beeps, c.beeps);
        EXPECT_EQ(f.editing.changedByOperator(), c.changed);
        // Beeping is the only answer to a refused edit; a report comes from reportUnfilled alone.
        EXPECT_TRUE(f.reports.empty());
    }
}

// The text is one double-byte character and two digits: three characters over four bytes, starting
// at bytes 0, 2 and 3.
TEST(MaskedDigitEditing, CharactersAndBytesMapSoACaretNeverSplitsADoubleByteCharacter) {
    EditedField f(
        "\xA6\xA8"
        "12");
    // Characters outside the text are clamped: -1 gives byte 0, and 9 gives byte 4, the end.
    const std::pair<int, std::size_t> bytesOfCharacters[] = {{-1, 0}, {0, 0}, {1, 2}, {2, 3}, {3, 4}, {9, 4}};
    for (const auto& [character, byte] : bytesOfCharacters) {
        EXPECT_EQ(f.editing.byteAt(character), byte) << character;
    }
    // Byte 1 lies inside the double-byte character and maps back to character 0, its start.
    const std::pair<std::size_t, int> charactersOfBytes[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 3}};
    for (const auto& [byte, character] : charactersOfBytes) {
        EXPECT_EQ(f.editing.characterAt(byte), character) << byte;
    }
}

TEST(MaskedDigitEditing, AChangedFieldLeftUnfilledIsReportedUntilFilled) {
    EditedField f("0000");
    EXPECT_EQ(f.editing.reportUnfilled(), std::nullopt) << "an unchanged field is never an error";
    EXPECT_FALSE(f.editing.leaveNeedsReport());

    f.editing.enter();
    // Leaves "0__0", so position 1 is the first unfilled one and is the caret reportUnfilled
    // returns below.
    f.editing.erase({1, 3});
    EXPECT_TRUE(f.editing.leaveNeedsReport());
    EXPECT_EQ(f.editing.reportUnfilled(), std::optional<std::size_t>(1));
    EXPECT_EQ(f.reports, std::vector<std::string>{"Invalid input value.  Use escape key to abandon changes"});
    // The beep belongs to the report; erasing made none.
    EXPECT_EQ(f.beeps, 1);

    // Coming back after the error keeps the text to undo to; filling lets the operator leave.
    f.editing.enter();
    f.editing.paste(u"56", {1, 1});
    // Asking whether the leave needs a report also accepts a filled text, which is why no operator
    // change remains on the next line although the paste was one.
    EXPECT_FALSE(f.editing.leaveNeedsReport());
    EXPECT_FALSE(f.editing.changedByOperator());
    EXPECT_EQ(f.editing.reportUnfilled(), std::nullopt);
    EXPECT_EQ(f.field.text(), "0560");
    EXPECT_EQ(f.reports.size(), 1u);
}

// Entering again after a refused leave must not take the unfilled "_000" as the text to undo to;
// otherwise escape could no longer bring back "0000".
TEST(MaskedDigitEditing, EscapeUndoesToTheTextOnEnteringEvenAfterTheError) {
    EditedField f("0000");
    f.editing.enter();
    f.editing.erase({0, 0});
    ASSERT_TRUE(f.editing.leaveNeedsReport());
    f.editing.reportUnfilled();
    f.editing.enter();
    EXPECT_EQ(f.editing.undo(), std::optional<std::size_t>(0));
    EXPECT_EQ(f.field.shown(), "0000");
    EXPECT_FALSE(f.editing.leaveNeedsReport());

    // What was accepted on leaving is what the next visit undoes to.
    f.editing.typeKey(u"5", {0, 0});
    EXPECT_FALSE(f.editing.leaveNeedsReport());
    f.editing.enter();
    f.editing.typeKey(u"8", {0, 0});
    f.editing.undo();
    EXPECT_EQ(f.field.shown(), "5000");
    EXPECT_EQ(f.reports.size(), 1u);
}

// A program text replaces both the operator's edits and the text to undo to. "12" is shown as
// "12__", which is unfilled yet no error, because the operator did not make it.
TEST(MaskedDigitEditing, TextsSetByTheProgramEndTheOperatorsChangesAndNeverRaiseTheError) {
    EditedField f("0000");
    EXPECT_FALSE(f.editing.takeProgramText()) << "nothing new from the program";
    f.editing.enter();
    f.editing.erase({0, 0});
    f.field.setText("12");
    EXPECT_TRUE(f.editing.takeProgramText());
    EXPECT_EQ(f.editing.bytes(), "12__");
    EXPECT_FALSE(f.editing.changedByOperator());
    EXPECT_EQ(f.editing.reportUnfilled(), std::nullopt);
    EXPECT_FALSE(f.editing.leaveNeedsReport());
    EXPECT_EQ(f.editing.undo(), std::nullopt);
    EXPECT_FALSE(f.editing.takeProgramText());
    EXPECT_TRUE(f.reports.empty());
    EXPECT_EQ(f.beeps, 0);
}

// A text longer than maxTyped may still stand if it got shorter: "12" passes with a limit of 1
// when five characters stood there before. Growing past the limit fails, as "-425" does with four
// characters against three, so a sign uses up a place. A sign may stand only in front, and a
// full-width digit is no digit.
TEST(NumericEditing, WhatMayStandInTheField) {
    struct Case {
        std::u16string text;
        std::size_t lengthBefore;
        std::size_t maxTyped;
        bool acceptable;
    };
    const Case cases[] = {
        {u"7", 0, 1, true},   {u"78", 1, 1, false},   {u"a", 0, 1, false},    {u"-", 0, 1, true},
        {u"+", 0, 1, true},   {u"-12", 2, 3, true},   {u"1-", 1, 3, false},   {u"1+", 0, 3, false},
        {u"", 1, 1, true},    {u"0042", 3, 3, false}, {u"12", 5, 1, true},    {u"\uFF11", 0, 3, false},
        {u"-x", 1, 3, false}, {u"-42", 2, 3, true},   {u"-425", 3, 3, false},
    };
    for (const Case& c : cases) {
        // Each char16_t is narrowed to a char here, which only affects the failure message.
        EXPECT_EQ(NumericEditing::acceptable(c.text, c.lengthBefore, c.maxTyped), c.acceptable)
            << std::string(c.text.begin(), c.text.end()) << " after " << c.lengthBefore;
    }
}

// Half-typed texts such as "-" or an empty field count as 0 in the model, while the field keeps
// what was typed until it is left.
TEST(NumericEditing, TheModelTakesTheTypedIntegerAndLeavingShowsIt) {
    struct Case {
        std::u16string typed;
        const char* model;
        bool leavingShowsTheModel;
    };
    const Case cases[] = {
        {u"7", "7", false},  {u"-", "0", true},  {u"", "0", true},       {u"-12", "-12", false},
        {u"004", "4", true}, {u"+5", "5", true}, {u"\u00e9", "0", true},
    };
    for (const Case& c : cases) {
        // The start value differs from every expected one, so a typed text that never reached the
        // model would show.
        NumericField field(3, "735");
        NumericEditing editing(field);
        editing.typed(c.typed);
        EXPECT_EQ(field.text(), c.model) << std::string(c.typed.begin(), c.typed.end());
        EXPECT_FALSE(editing.takeProgramText()) << "the operator's own text is not the program's";
        // The field is rewritten on leaving only when its text differs from the model's: "004"
        // against "4" is, "-12" against "-12" is not.
        EXPECT_EQ(editing.leaveShowsModel(c.typed), c.leavingShowsTheModel);
        EXPECT_FALSE(editing.leaveShowsModel(std::u16string(field.text().begin(), field.text().end())));
    }
}

// The program's "x9" comes out as "9", and taking it once uses it up, so a second call has nothing
// to show.
TEST(NumericEditing, TextsSetByTheProgramAreShownOnce) {
    NumericField field(1, "1");
    NumericEditing editing(field);
    EXPECT_FALSE(editing.takeProgramText());
    field.setText("x9");
    EXPECT_TRUE(editing.takeProgramText());
    EXPECT_EQ(editing.text(), "9");
    EXPECT_FALSE(editing.takeProgramText());
}

}  // namespace
}  // namespace roomcard
