#include "service/api/card_request_body.h"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/card_values.h"

namespace roomcard {

namespace {

struct WriteField {
    const char* name;
    CardValue value;
    std::string CardWriteValues::*member;
};

// The table's order is the order in which field errors are listed after the unknown names. The
// known names are also spelled out in parseCardWriteBody, so a new field has to be added in both
// places.
constexpr std::array<WriteField, 3> writeFields{{
    {"room", CardValue::RoomNumber, &CardWriteValues::room},
    {"checkin", CardValue::CheckIn, &CardWriteValues::checkIn},
    {"checkout", CardValue::CheckOut, &CardWriteValues::checkOut},
}};

/// The body as a JSON object, or the reason it is none. A key given twice in one object is
/// refused: the parser would keep the last, and a body that repeats "room" could then carry a
/// value another reader of it (a proxy, a log) took for the first. It also lets a form posted as
/// text/plain by a foreign page come out as valid JSON.
std::variant<nlohmann::json, FieldErrors> parseObject(std::string_view body) {
    // The keys of each object being read, the innermost last.
    std::vector<std::set<std::string>> openObjects;
    FieldErrors repeated;
    std::set<std::string> named;
    const nlohmann::json::parser_callback_t noteKeys = [&](int, nlohmann::json::parse_event_t event,
                                                           nlohmann::json& parsed) {
        using Event = nlohmann::json::parse_event_t;
        if (event == Event::object_start) {
            openObjects.emplace_back();
        } else if (event == Event::object_end && !openObjects.empty()) {
            openObjects.pop_back();
        } else if (event == Event::key && !openObjects.empty() && parsed.is_string()) {
            const std::string& key = parsed.get_ref<const std::string&>();
            // Each repeated key is named once; a set, so that a body of many repeats costs no
            // more than one of many keys.
            if (!openObjects.back().insert(key).second && named.insert(key).second) {
                repeated.push_back({key, "given more than once"});
            }
        }
        return true;
    };
    // No exceptions: a hostile body costs a refusal, never an unwound stack.
    nlohmann::json parsed = nlohmann::json::parse(body, noteKeys, false);
    if (parsed.is_discarded()) {
        return FieldErrors{{"", "the body is not valid JSON"}};
    }
    if (!repeated.empty()) {
        return repeated;
    }
    if (!parsed.is_object()) {
        return FieldErrors{{"", "the body must be a JSON object"}};
    }
    return parsed;
}

}  // namespace

std::variant<CardWriteValues, FieldErrors> parseCardWriteBody(std::string_view body) {
    auto object = parseObject(body);
    if (auto* errors = std::get_if<FieldErrors>(&object)) {
        return std::move(*errors);
    }
    const nlohmann::json& json = std::get<nlohmann::json>(object);
    FieldErrors errors;
    for (const auto& [name, value] : json.items()) {
        const bool known = name == "room" || name == "checkin" || name == "checkout";
        if (!known) {
            errors.push_back({name, "unknown field"});
        }
    }
    CardWriteValues values;
    for (const WriteField& field : writeFields) {
        const auto found = json.find(field.name);
        if (found == json.end()) {
            errors.push_back({field.name, "required"});
            continue;
        }
        if (!found->is_string()) {
            errors.push_back({field.name, "must be a string"});
            continue;
        }
        const std::string& text = found->get_ref<const std::string&>();
        if (const std::optional<std::string> error = exactValueError(field.value, text)) {
            errors.push_back({field.name, *error});
            continue;
        }
        if (field.value != CardValue::RoomNumber) {
            if (const std::optional<std::string> error = cardTimeError(text)) {
                errors.push_back({field.name, *error});
                continue;
            }
        }
        values.*field.member = text;
    }
    if (!errors.empty()) {
        return errors;
    }
    return values;
}

FieldErrors checkCardReadBody(std::string_view body) {
    // A blank text is not valid JSON, so it must be accepted before parseObject sees it.
    if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return {};
    }
    auto object = parseObject(body);
    if (auto* errors = std::get_if<FieldErrors>(&object)) {
        return std::move(*errors);
    }
    FieldErrors errors;
    for (const auto& [name, value] : std::get<nlohmann::json>(object).items()) {
        errors.push_back({name, "unknown field"});
    }
    return errors;
}

}  // namespace roomcard
