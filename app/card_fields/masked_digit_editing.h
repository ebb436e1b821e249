#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/card_fields/card_field.h"

namespace roomcard {

/// The operator's editing of a masked digit field, apart from any toolkit: overwrite typing of
/// the digits 0 to 9, clearing a selection or a whole Big5 character, the beep of a refused key,
/// Esc undoing to the text on entering, and the field's error when it is left unfilled.
///
/// Positions are byte indexes into the shown Big5 bytes; a view speaks in characters and maps
/// through byteAt() and characterAt(), so a caret never stands inside a double-byte character.
/// Every edit writes the new bytes to the field model at once. An edit returns the byte where the
/// caret goes, or nothing when the text stayed as it was.
///
/// Threads: window thread only.
class MaskedDigitEditing {
public:
    /// The error of a changed field left with an unfilled position (two blanks after the stop).
    static constexpr const char* kInvalidInput = "Invalid input value.  Use escape key to abandon changes";

    /// The selected bytes as [first, last); first == last is a caret with nothing selected.
    struct Selection {
        std::size_t first = 0;
        std::size_t last = 0;
        bool empty() const { return first == last; }
    };

    explicit MaskedDigitEditing(MaskedDigitField& field);

    /// The sound of a refused key and where the field's error goes (a modal message box).
    void setBeep(std::function<void()> beep) { beep_ = std::move(beep); }
    void setErrorReporter(std::function<void(const std::string&)> report) { report_ = std::move(report); }

    /// What the view shows, as Big5 bytes.
    const std::string& bytes() const { return bytes_; }
    bool changedByOperator() const { return changed_; }

    /// The byte where the `character`-th shown character starts (clamped to the text).
    std::size_t byteAt(int character) const;
    /// The shown character that holds byte `byte`.
    int characterAt(std::size_t byte) const;

    /// Takes the model's text when the program has set it since the last look; the operator's
    /// unfinished changes then end. True when the view must show the text again.
    bool takeProgramText();

    /// A key's text: one digit overwrites, anything else is refused with a beep.
    std::optional<std::size_t> typeKey(std::u16string_view keyText, Selection selection);
    /// A paste: digits only, else refused with a beep.
    std::optional<std::size_t> paste(std::u16string_view pasted, Selection selection);
    /// Backspace: the selection, else the character before the caret, becomes unfilled.
    std::optional<std::size_t> backspace(Selection selection);
    /// Delete, cut and clear: the selection, else the character at the caret, becomes unfilled.
    std::optional<std::size_t> erase(Selection selection);
    /// Esc: back to the text on entering, when the operator has changed it.
    std::optional<std::size_t> undo();

    /// Entering the field: the text to undo to, unless unfinished changes are still there (coming
    /// back after the field's error).
    void enter();
    /// Leaving the field for another of the window's controls: true when the field's error is due;
    /// a complete text is accepted here.
    bool leaveNeedsReport();
    /// Enter, or the report due after leaving: beeps and reports the error when the operator's
    /// changes left an unfilled position, and returns that position for the caret.
    std::optional<std::size_t> reportUnfilled();

private:
    std::size_t typeDigits(std::u16string_view digits, Selection selection);
    std::optional<std::size_t> clearSelectionOrAt(std::size_t at, Selection selection);
    void show(std::string bytes);
    std::size_t operatorEdit(std::string bytes, std::size_t caret);
    void beep() const;

    MaskedDigitField& field_;
    std::string bytes_;    // what the view shows
    std::string synced_;   // the model's text when the view last matched it
    std::string entered_;  // the text when the field was entered, for Esc
    bool changed_ = false;
    std::vector<std::size_t> charStarts_;  // byte index of each shown character, plus the end
    std::function<void()> beep_;
    std::function<void(const std::string&)> report_;
};

}  // namespace roomcard
