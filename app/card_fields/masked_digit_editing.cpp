#include "app/card_fields/masked_digit_editing.h"

#include <algorithm>

#include "app/big5/big5_text.h"

namespace roomcard {
namespace {

bool isDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

}  // namespace

MaskedDigitEditing::MaskedDigitEditing(MaskedDigitField& field) : field_(field) {
    show(field_.shown());
    synced_ = bytes_;
    entered_ = bytes_;
}

void MaskedDigitEditing::show(std::string bytes) {
    bytes_ = std::move(bytes);
    charStarts_.clear();
    for (std::size_t at = 0; at < bytes_.size();) {
        charStarts_.push_back(at);
        at += big5CharLength(std::string_view(bytes_).substr(at));
    }
    charStarts_.push_back(bytes_.size());
}

std::size_t MaskedDigitEditing::byteAt(int character) const {
    const int last = static_cast<int>(charStarts_.size()) - 1;
    return charStarts_[static_cast<std::size_t>(std::clamp(character, 0, last))];
}

int MaskedDigitEditing::characterAt(std::size_t byte) const {
    const auto after = std::upper_bound(charStarts_.begin(), charStarts_.end(), byte);
    return std::max(0, static_cast<int>(after - charStarts_.begin()) - 1);
}

void MaskedDigitEditing::beep() const {
    if (beep_) {
        beep_();
    }
}

bool MaskedDigitEditing::takeProgramText() {
    if (field_.shown() == synced_) {
        return false;
    }
    show(field_.shown());
    synced_ = bytes_;
    entered_ = bytes_;
    changed_ = false;
    return true;
}

std::size_t MaskedDigitEditing::operatorEdit(std::string bytes, std::size_t caret) {
    show(std::move(bytes));
    field_.setShown(bytes_);
    synced_ = bytes_;
    changed_ = true;
    return caret;
}

std::size_t MaskedDigitEditing::typeDigits(std::u16string_view digits, Selection selection) {
    std::string bytes = bytes_;
    std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(selection.first),
              bytes.begin() + static_cast<std::ptrdiff_t>(selection.last), '_');
    std::size_t at = selection.first;
    for (const char16_t c : digits) {
        if (at >= field_.positions()) {
            // No position left to take the digit.
            beep();
            break;
        }
        bytes[at++] = static_cast<char>(c);
    }
    // Even a digit refused at the end counts as the operator's change of the field.
    return operatorEdit(std::move(bytes), at);
}

std::optional<std::size_t> MaskedDigitEditing::typeKey(std::u16string_view keyText, Selection selection) {
    if (keyText.size() != 1 || !isDigit(keyText.front())) {
        beep();
        return std::nullopt;
    }
    return typeDigits(keyText, selection);
}

std::optional<std::size_t> MaskedDigitEditing::paste(std::u16string_view pasted, Selection selection) {
    if (pasted.empty() || !std::all_of(pasted.begin(), pasted.end(), isDigit)) {
        beep();
        return std::nullopt;
    }
    return typeDigits(pasted, selection);
}

std::optional<std::size_t> MaskedDigitEditing::clearSelectionOrAt(std::size_t at, Selection selection) {
    std::string bytes = bytes_;
    if (!selection.empty()) {
        std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(selection.first),
                  bytes.begin() + static_cast<std::ptrdiff_t>(selection.last), '_');
        return operatorEdit(std::move(bytes), selection.first);
    }
    if (at >= bytes.size()) {
        return std::nullopt;
    }
    // A double-byte character goes as a whole: both its bytes become unfilled positions.
    const std::size_t length = big5CharLength(std::string_view(bytes).substr(at));
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, '_');
    return operatorEdit(std::move(bytes), at);
}

std::optional<std::size_t> MaskedDigitEditing::backspace(Selection selection) {
    if (selection.empty() && selection.first == 0) {
        return std::nullopt;
    }
    return clearSelectionOrAt(byteAt(characterAt(selection.first) - 1), selection);
}

std::optional<std::size_t> MaskedDigitEditing::erase(Selection selection) {
    return clearSelectionOrAt(selection.first, selection);
}

std::optional<std::size_t> MaskedDigitEditing::undo() {
    if (!changed_) {
        return std::nullopt;
    }
    show(entered_);
    field_.setShown(bytes_);
    synced_ = bytes_;
    changed_ = false;
    return 0;
}

void MaskedDigitEditing::enter() {
    if (!changed_) {
        entered_ = bytes_;
    }
}

bool MaskedDigitEditing::leaveNeedsReport() {
    if (!changed_) {
        return false;
    }
    if (field_.firstUnfilled() == std::string::npos) {
        changed_ = false;
        return false;
    }
    return true;
}

std::optional<std::size_t> MaskedDigitEditing::reportUnfilled() {
    const std::size_t unfilled = field_.firstUnfilled();
    if (!changed_ || unfilled == std::string::npos) {
        return std::nullopt;
    }
    beep();
    if (report_) {
        report_(kInvalidInput);
    }
    return unfilled;
}

}  // namespace roomcard
