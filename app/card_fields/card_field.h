#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace roomcard {

/// Text of a masked digit field: N required digit positions, no literals, "_" for an unfilled
/// position. Texts are Big5 bytes; a double-byte character counts as two positions.
class MaskedDigitField {
public:
    MaskedDigitField(std::size_t positions, std::string_view defaultText);

    /// Sets the text as the program does (request value, stored value): cut or padded with "_"
    /// to N positions, blanks shown as "_", nothing else checked, never an error.
    void setText(std::string_view value);

    /// Replaces the shown text as it stands (the operator's edit); it is not normalised here.
    void setShown(std::string shown) { shown_ = std::move(shown); }

    /// The text as shown, "_" for unfilled positions; always N bytes after setText().
    const std::string& shown() const { return shown_; }

    /// The text as read for the card record and the stored settings: "_" read as a space,
    /// padded with spaces to exactly N bytes.
    std::string text() const;

    std::size_t positions() const { return positions_; }

    /// Index of the first unfilled position ("_" or a space), or npos when every one is filled.
    std::size_t firstUnfilled() const;

    /// The shown form of `value` in a field of `positions` positions.
    static std::string shownFor(std::string_view value, std::size_t positions);

private:
    std::size_t positions_;
    std::string shown_;
};

/// Text of a numeric field: an integer shown in decimal digits, a sign only when negative.
class NumericField {
public:
    NumericField(std::size_t maxTyped, std::string_view defaultText);

    /// Sets the text; it is reduced to an integer at once.
    void setText(std::string_view value);

    /// The shown text; in normal use for the card type exactly one digit.
    const std::string& text() const { return text_; }

    /// How many characters the operator may type.
    std::size_t maxTyped() const { return maxTyped_; }

    /// Reduces a text to what the field shows: its acceptable characters (digits, a sign in
    /// front) read as a 32-bit integer, 0 when empty, no number or out of range.
    static std::string reduce(std::string_view value);

private:
    std::size_t maxTyped_;
    std::string text_;
};

/// The card fields of the main window with their design defaults, in the order of the record
/// (hiddenAreaCodeField is hidden and only stored).
struct CardFields {
    MaskedDigitField customerNumberField{3, "000"};
    NumericField cardTypeField{1, "1"};
    MaskedDigitField areaCodeField{3, "735"};
    MaskedDigitField roomNumberField{4, "0000"};
    MaskedDigitField serialNumberField{3, "001"};
    MaskedDigitField checkInField{10, "0000000000"};
    MaskedDigitField checkOutField{10, "0000000000"};
    MaskedDigitField holderField{2, "01"};
    MaskedDigitField dispatcherField{2, "01"};
    MaskedDigitField reservedField{4, "0000"};
    NumericField hiddenAreaCodeField{3, "735"};

    /// The card record, made here alone: the ten visible fields' texts joined in record order,
    /// not checked, cut or padded. With every field full that is customer number 3, card type 1,
    /// area code 3, room 4, serial 3, check-in 10, check-out 10, holder 2, dispatcher 2 and
    /// reserved 4: 42 bytes. Typing stops the card type at one digit, but a stored one may hold
    /// more, and a two-digit card type makes the record 43 bytes.
    std::string cardRecord() const;
};

}  // namespace roomcard
