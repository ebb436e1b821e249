#include "app/card_fields/numeric_editing.h"

namespace roomcard {
namespace {

/// The field's characters are digits and a sign: ASCII in any code page.
std::string ascii(std::u16string_view text) {
    std::string bytes;
    for (const char16_t c : text) {
        bytes.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return bytes;
}

}  // namespace

bool NumericEditing::acceptable(std::u16string_view text, std::size_t lengthBefore, std::size_t maxTyped) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool digit = c >= u'0' && c <= u'9';
        const bool sign = i == 0 && (c == u'+' || c == u'-');
        if (!digit && !sign) {
            return false;
        }
    }
    return text.size() <= maxTyped || text.size() < lengthBefore;
}

void NumericEditing::typed(std::u16string_view shown) {
    field_.setText(ascii(shown));
    synced_ = field_.text();
}

bool NumericEditing::takeProgramText() {
    if (field_.text() == synced_) {
        return false;
    }
    synced_ = field_.text();
    return true;
}

bool NumericEditing::leaveShowsModel(std::u16string_view shown) {
    if (ascii(shown) == field_.text()) {
        return false;
    }
    synced_ = field_.text();
    return true;
}

}  // namespace roomcard
