/*
 * Checks text on its way into a card record. The two value checks return the expected form, or
 * nothing when the value fits; the record check throws instead and names the first bad byte.
 */
#include "base/card_values.h"

#include <algorithm>
#include <stdexcept>

namespace roomcard {

namespace {

bool isPrintable(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte <= 0x7E;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

bool isPrintableAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isPrintable);
}

std::optional<std::string> fieldValueError(CardValue value, std::string_view text) {
    // Characters are checked before width, so a room of "0101\t" is told about its characters, not
    // its length. Empty text passes.
    if (!isPrintableAscii(text)) {
        return "printable ASCII characters only";
    }
    const std::size_t width = cardValueWidth(value);
    if (text.size() > width) {
        return "at most " + std::to_string(width) + " characters";
    }
    return std::nullopt;
}

std::optional<std::string> exactValueError(CardValue value, std::string_view text) {
    const std::size_t width = cardValueWidth(value);
    // One message covers both cases: as a room, "101" and "01a1" each give "exactly 4 digits".
    if (text.size() != width || !std::all_of(text.begin(), text.end(), isDigit)) {
        return "exactly " + std::to_string(width) + " digits";
    }
    return std::nullopt;
}

void checkCardRecord(std::string_view record) {
    const auto bad = std::find_if_not(record.begin(), record.end(), isPrintable);
    if (bad != record.end()) {
        static constexpr char digits[] = "0123456789ABCDEF";
        // Unsigned, so that both halves index the table from 0 to 15: a line feed after "0101" is
        // reported as 0x0A at offset 4.
        const auto byte = static_cast<unsigned char>(*bad);
        throw std::invalid_argument("The card record holds the byte 0x" + std::string{digits[byte >> 4]} +
                                    digits[byte & 0xF] + " at offset " +
                                    std::to_string(bad - record.begin()) +
                                    "; only printable ASCII goes into a write frame");
    }
}

}  // namespace roomcard
