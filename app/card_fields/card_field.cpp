#include "app/card_fields/card_field.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace roomcard {

MaskedDigitField::MaskedDigitField(std::size_t positions, std::string_view defaultText)
    : positions_(positions), shown_(shownFor(defaultText, positions)) {}

std::string MaskedDigitField::shownFor(std::string_view value, std::size_t positions) {
    std::string shown(value.substr(0, positions));
    shown.resize(positions, '_');
    for (char& c : shown) {
        if (c == ' ') {
            c = '_';
        }
    }
    return shown;
}

void MaskedDigitField::setText(std::string_view value) {
    shown_ = shownFor(value, positions_);
}

std::string MaskedDigitField::text() const {
    std::string read = shown_;
    for (char& c : read) {
        if (c == '_') {
            c = ' ';
        }
    }
    if (read.size() < positions_) {
        read.resize(positions_, ' ');
    }
    return read;
}

std::size_t MaskedDigitField::firstUnfilled() const {
    for (std::size_t i = 0; i < positions_; ++i) {
        if (i >= shown_.size() || shown_[i] == '_' || shown_[i] == ' ') {
            return i;
        }
    }
    return std::string::npos;
}

NumericField::NumericField(std::size_t maxTyped, std::string_view defaultText)
    : maxTyped_(maxTyped), text_(reduce(defaultText)) {}

void NumericField::setText(std::string_view value) {
    text_ = reduce(value);
}

std::string NumericField::reduce(std::string_view value) {
    std::string kept;
    for (char c : value) {
        const bool digit = c >= '0' && c <= '9';
        const bool sign = (c == '+' || c == '-') && kept.empty();
        if (digit || sign) {
            kept.push_back(c);
        }
    }
    std::string_view digits = kept;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::int64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return "0";
    }
    const std::int64_t number = negative ? -magnitude : magnitude;
    if (number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max()) {
        return "0";
    }
    return std::to_string(number);
}

std::string CardFields::cardRecord() const {
    return customerNumberField.text() + cardTypeField.text() + areaCodeField.text() + roomNumberField.text() +
           serialNumberField.text() + checkInField.text() + checkOutField.text() + holderField.text() +
           dispatcherField.text() + reservedField.text();
}

}  // namespace roomcard
