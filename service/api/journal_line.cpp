#include "service/api/journal_line.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "service/api/journal_row.h"
#include "service/api/utc_time.h"

namespace roomcard {

namespace {

// Absent values stay in the object as null, so each record has the same members.
template <typename T>
nlohmann::json orNull(const std::optional<T>& value) {
    return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// A missing member and a null both read as no value. Another type makes get throw, which
// parseJournalLine catches.
std::optional<std::string> optionalText(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

/// A whole number of the line, when it is one an int64 holds: a damaged or tampered line's
/// 2.2e60 or -1.5 is no number of the journal's, and converting it would be undefined.
std::optional<std::int64_t> optionalNumber(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || found->is_null()) {
        return std::nullopt;
    }
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        return value <= static_cast<std::uint64_t>(INT64_MAX)
                   ? std::optional(static_cast<std::int64_t>(value))
                   : std::nullopt;
    }
    return found->is_number_integer() ? std::optional(found->get<std::int64_t>()) : std::nullopt;
}

// Takes both letter cases, though lowercaseHex writes only the small ones; -1 marks a character
// that is no hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

}  // namespace

// parseJournalLine compares against these same words, so a name changed here must change there
// too.
std::string_view sourceKindName(OperationSourceKind kind) {
    switch (kind) {
        case OperationSourceKind::Http:
            return "http";
        case OperationSourceKind::Api:
            return "api";
        case OperationSourceKind::Operator:
            return "operator";
    }
    return "operator";
}

std::string lowercaseHex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        // char may be signed, and a byte such as 0xE9 could then be negative and index outside
        // digits. As unsigned it splits into 14 and 9, giving "e9".
        const auto byte = static_cast<unsigned char>(c);
        hex += digits[byte >> 4];
        hex += digits[byte & 0xF];
    }
    return hex;
}

// Empty text gives empty bytes, not nothing, so an empty reply stays distinct from an absent one.
std::optional<std::string> bytesFromHex(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexValue(hex[i]);
        const int low = hexValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        // For "4f" this is 4 * 16 + 15 = 79, the letter O.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

nlohmann::json journalRecordJson(const CardOperationRecord& record) {
    return {
        {"time", formatUtcTime(record.time)},
        {"source",
         {{"kind", sourceKindName(record.source)},
          {"address", orNull(record.address)},
          {"user", orNull(record.user)}}},
        {"operation", record.operation},
        {"room", orNull(record.room)},
        {"checkin", orNull(record.checkIn)},
        {"checkout", orNull(record.checkOut)},
        {"outcome", record.outcome},
        {"reply_hex", record.reply ? nlohmann::json(lowercaseHex(*record.reply)) : nlohmann::json(nullptr)},
        {"reply_after_ms", orNull(record.replyAfterMs)},
        {"duration_ms", orNull(record.durationMs)},
        {"message", orNull(record.message)},
        {"request_id", orNull(record.requestId)},
        {"idempotency_key", orNull(record.idempotencyKey)},
    };
}

nlohmann::json journalSummaryJson(std::int64_t id, const JournalSummary& summary) {
    return {{"id", id},
            {"kind", "summary"},
            {"outcome", summary.outcome},
            {"client", summary.client},
            {"count", summary.count},
            {"first", formatUtcTime(summary.first)},
            {"last", formatUtcTime(summary.last)}};
}

// dump with -1 adds no line breaks, and JSON escapes those inside strings, so a record fills
// exactly one line.
std::string journalLine(const CardOperationRecord& record) {
    // A client's text that is not UTF-8 must not cost the record.
    return journalRecordJson(record).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

std::optional<CardOperationRecord> parseJournalLine(std::string_view line) {
    const nlohmann::json json = nlohmann::json::parse(line, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return std::nullopt;
    }
    try {
        CardOperationRecord record;
        const auto time = parseUtcTime(json.at("time").get<std::string>());
        // A time the journal could not have written (before 1970, say) is no record of its own.
        if (!time || !journalTime(journalTimeMs(*time))) {
            return std::nullopt;
        }
        record.time = *time;
        const nlohmann::json& source = json.at("source");
        const std::string kind = source.at("kind").get<std::string>();
        record.source = kind == "http"  ? OperationSourceKind::Http
                        : kind == "api" ? OperationSourceKind::Api
                                        : OperationSourceKind::Operator;
        record.address = optionalText(source, "address");
        record.user = optionalText(source, "user");
        record.operation = json.at("operation").get<std::string>();
        record.room = optionalText(json, "room");
        record.checkIn = optionalText(json, "checkin");
        record.checkOut = optionalText(json, "checkout");
        record.outcome = json.at("outcome").get<std::string>();
        if (const auto hex = optionalText(json, "reply_hex")) {
            record.reply = bytesFromHex(*hex);
            if (!record.reply) {
                return std::nullopt;
            }
        }
        record.replyAfterMs = checkedDurationMs(optionalNumber(json, "reply_after_ms"));
        record.durationMs = checkedDurationMs(optionalNumber(json, "duration_ms"));
        record.message = optionalText(json, "message");
        record.requestId = optionalText(json, "request_id");
        record.idempotencyKey = optionalText(json, "idempotency_key");
        return record;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace roomcard
