/*
 * Checks the text that is to go into a card's fields or record before it is used. The value checks
 * return the expected form as text, or nothing when the value passes, so the caller decides what
 * to do with a refusal; the check of a whole record throws instead. Nothing is kept between calls.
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

// An empty text passes, and so does a short one: room "12" is accepted here, while exactValueError
// answers "exactly 4 digits". An unprintable byte is reported before a wrong length.
std::optional<std::string> fieldValueError(CardValue value, std::string_view text) {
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
    if (text.size() != width || !std::all_of(text.begin(), text.end(), isDigit)) {
        return "exactly " + std::to_string(width) + " digits";
    }
    return std::nullopt;
}

std::optional<std::string> cardTimeError(std::string_view digits) {
    // Must come first: the lambda below reads fixed positions up to index 9 and takes each
    // character for a digit.
    if (digits.size() != 10 || !std::all_of(digits.begin(), digits.end(), isDigit)) {
        return "exactly 10 digits";
    }
    // Reads the two digits at `at` as a number: in "2405011200", number(2) is 0 * 10 + 5 = 5, the
    // month.
    const auto number = [digits](std::size_t at) { return (digits[at] - '0') * 10 + (digits[at + 1] - '0'); };
    // Every year 20yy that is divisible by four is a leap year, 2000 included.
    const int year = number(0);
    const int month = number(2);
    const int day = number(4);
    // The month is settled before the day, since month 00 would index daysIn at -1.
    if (month < 1 || month > 12) {
        return "month 01 to 12";
    }
    static constexpr int daysIn[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int lastDay = month == 2 && year % 4 == 0 ? 29 : daysIn[month - 1];
    if (day < 1 || day > lastDay) {
        // 29 February 2023 gets this text; 30 February 2023 gets "day 01 to 28 in month 02".
        if (month == 2 && day == 29) {
            return "29 February only in a leap year";
        }
        return "day 01 to " + std::to_string(lastDay) + " in month " + std::string(digits.substr(2, 2));
    }
    if (number(6) > 23) {
        return "hour 00 to 23";
    }
    if (number(8) > 59) {
        return "minute 00 to 59";
    }
    return std::nullopt;
}

void checkCardRecord(std::string_view record) {
    const auto bad = std::find_if_not(record.begin(), record.end(), isPrintable);
    if (bad != record.end()) {
        static constexpr char digits[] = "0123456789ABCDEF";
        // Unsigned, so that a byte from 0x80 up cannot give a negative index into digits: 0xA4
        // splits into 10 and 4 and prints as "A4".
        const auto byte = static_cast<unsigned char>(*bad);
        throw std::invalid_argument("The card record holds the byte 0x" + std::string{digits[byte >> 4]} +
                                    digits[byte & 0xF] + " at offset " +
                                    std::to_string(bad - record.begin()) +
                                    "; only printable ASCII goes into a write frame");
    }
}

}  // namespace roomcard
