#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace roomcard {

/// The values of a card write, each checked to its exact form.
struct CardWriteValues {
    std::string room;
    std::string checkIn;
    std::string checkOut;
};

/// One reason a body is refused; `field` is empty when the body as a whole is wrong.
struct FieldError {
    std::string field;
    std::string message;
};
using FieldErrors = std::vector<FieldError>;

/// A write body: a JSON object with exactly "room", "checkin" and "checkout", each a string of
/// its field's exact digits. Anything else is refused with every reason found, so a client mends
/// its request in one go.
std::variant<CardWriteValues, FieldErrors> parseCardWriteBody(std::string_view body);

/// A read body: empty, or an empty JSON object. A value the read would ignore is refused, so a
/// client that meant a write never gets a read.
FieldErrors checkCardReadBody(std::string_view body);

}  // namespace roomcard
