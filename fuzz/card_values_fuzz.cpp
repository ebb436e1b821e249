// The card values a client sends, fed any bytes: the check that admits them, the card record they
// go into and the write frame that carries it to the encoder.
//
// Input: two bytes giving the lengths (low four bits) of the check-in and check-out values, those
// values, then the room number (the rest, up to 15 bytes).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/card_fields/card_field.h"
#include "base/card_values.h"
#include "encoder/card_frames.h"
#include "fuzz/property.h"

using namespace roomcard;
using roomcard::fuzz::require;

namespace {

constexpr char stx = '\x02';
constexpr char etx = '\x03';

bool printable(char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
}

void checkValue(CardValue value, std::string_view text) {
    const std::size_t width = cardValueWidth(value);
    const bool allPrintable = std::all_of(text.begin(), text.end(), printable);
    const std::optional<std::string> error = fieldValueError(value, text);
    require(error.has_value() == (!allPrintable || text.size() > width),
            "a value is admitted exactly when it is printable ASCII within its field's width");
    if (error) {
        require(*error == (allPrintable ? "at most " + std::to_string(width) + " characters"
                                        : std::string("printable ASCII characters only")),
                "a refusal names the expected form, the bytes before the length");
    }
    const bool exactDigits = text.size() == width && std::all_of(text.begin(), text.end(),
                                                                 [](char c) { return c >= '0' && c <= '9'; });
    require(exactValueError(value, text).has_value() != exactDigits,
            "the strict form is exactly the field's width in digits");
}

void checkFrame(std::string_view record) {
    const bool allPrintable = std::all_of(record.begin(), record.end(), printable);
    std::optional<std::string> frame;
    try {
        frame = writeFrame(record);
    } catch (const std::invalid_argument&) {
    }
    require(frame.has_value() == allPrintable, "the write frame takes exactly the printable records");
    if (frame) {
        require(frame->size() == record.size() + 5 && frame->front() == stx && frame->back() == etx,
                "a write frame is STX, its head, the record and ETX");
        const std::string_view inside = std::string_view(*frame).substr(1, frame->size() - 2);
        require(std::all_of(inside.begin(), inside.end(), printable),
                "no STX, ETX or other control byte inside a write frame");
    }
}

/// What a field holds of an admitted value: "_" read as a blank, padded with blanks.
std::string asRecorded(std::string_view value, std::size_t width) {
    std::string text(value);
    std::replace(text.begin(), text.end(), '_', ' ');
    text.resize(width, ' ');
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view rest = input.substr(2);
    const auto take = [&rest](std::size_t length) {
        const std::string_view piece = rest.substr(0, std::min(length, rest.size()));
        rest.remove_prefix(piece.size());
        return piece;
    };
    const std::string_view checkIn = take(data[0] & 0x0F);
    const std::string_view checkOut = take(data[1] & 0x0F);
    const std::string_view roomNumber = take(15);

    checkValue(CardValue::CheckIn, checkIn);
    checkValue(CardValue::CheckOut, checkOut);
    checkValue(CardValue::RoomNumber, roomNumber);
    checkFrame(input);

    if (fieldValueError(CardValue::CheckIn, checkIn) || fieldValueError(CardValue::CheckOut, checkOut) ||
        fieldValueError(CardValue::RoomNumber, roomNumber)) {
        return 0;
    }
    // Admitted values go into the fields as a request sets them; the record they make always
    // goes into a frame, each value in its own place and no other.
    CardFields fields;
    fields.checkInField.setText(checkIn);
    fields.checkOutField.setText(checkOut);
    fields.roomNumberField.setText(roomNumber);
    const std::string record = fields.cardRecord();
    require(record.size() == 42, "a record of admitted values is 42 bytes");
    require(record.substr(7, 4) == asRecorded(roomNumber, 4), "the room number lies at its place");
    require(record.substr(14, 10) == asRecorded(checkIn, 10), "the check-in time lies at its place");
    require(record.substr(24, 10) == asRecorded(checkOut, 10), "the check-out time lies at its place");
    checkFrame(record);
    return 0;
}
