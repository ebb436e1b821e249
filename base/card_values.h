#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace roomcard {

/// The card values that a client sets for a card operation.
enum class CardValue { CheckIn, CheckOut, RoomNumber };

/// Width of each value's field in the card record; a value never holds more.
constexpr std::size_t cardValueWidth(CardValue value) {
    return value == CardValue::RoomNumber ? 4 : 10;
}

/// True when every byte is printable ASCII (0x20 to 0x7E). Any other byte may be a frame's STX or
/// ETX, a line end in a log, or half of a character the encoder cannot store.
bool isPrintableAscii(std::string_view text);

/// What a value that goes into a card field must be, as the record takes it: printable ASCII and
/// at most its field's width (a shorter one is padded by the field). Gives the expected form when
/// `text` is not, for example "at most 4 characters"; nothing when it may go into its field.
std::optional<std::string> fieldValueError(CardValue value, std::string_view text);

/// The strict form: exactly the field's width in decimal digits (a room "0101", a time
/// "2405011200"). Gives the expected form when `text` is not, for example "exactly 4 digits".
std::optional<std::string> exactValueError(CardValue value, std::string_view text);

/// For a check-in or check-out already in the strict form: whether its ten digits `yyMMddHHmm`
/// name a real time of the hotel's clock, the year 20yy (a month 01 to 12, a day that month has,
/// 29 February only in a leap year, an hour 00 to 23, a minute 00 to 59). Gives what is wrong, for
/// example "month 01 to 12"; nothing for a real time. A rule of its own beside the strict form,
/// since the plain route takes any digits into the field, as it always did.
std::optional<std::string> cardTimeError(std::string_view digits);

/// Throws std::invalid_argument when `record` holds a byte outside printable ASCII: a card
/// record goes into a write frame as it stands, so such a byte would end or forge the frame.
void checkCardRecord(std::string_view record);

}  // namespace roomcard
