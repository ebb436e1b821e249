#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "app/card_fields/card_field.h"

namespace roomcard {

/// The operator's editing of a numeric field, apart from any toolkit: typing takes digits and a
/// sign in front, up to the field's number of characters, and drops anything else without a
/// sound; the model takes the reduced value of what is typed at once; leaving the field shows
/// that value, so an emptied field shows "0".
///
/// Threads: window thread only.
class NumericEditing {
public:
    explicit NumericEditing(NumericField& field) : field_(field), synced_(field.text()) {}

    /// Whether `text` may stand in the field after a key or a paste, given the length of the text
    /// before it: deleting from a longer text that the program set is always allowed.
    static bool acceptable(std::u16string_view text, std::size_t lengthBefore, std::size_t maxTyped);
    bool acceptable(std::u16string_view text, std::size_t lengthBefore) const {
        return acceptable(text, lengthBefore, field_.maxTyped());
    }

    std::size_t maxTyped() const { return field_.maxTyped(); }

    /// The model's text, which the view shows when told to.
    const std::string& text() const { return field_.text(); }

    /// The operator's text as the view now shows it ("-" stays shown until the field is left).
    void typed(std::u16string_view shown);
    /// True when the program has set the model since the view last matched it; the view then
    /// shows text().
    bool takeProgramText();
    /// Leaving the field: true when the view must show text() instead of what was typed.
    bool leaveShowsModel(std::u16string_view shown);

private:
    NumericField& field_;
    std::string synced_;  // the model's text when the view last matched it
};

}  // namespace roomcard
