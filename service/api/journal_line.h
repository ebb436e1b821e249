#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "service/api/card_operation_record.h"
#include "service/api/journal_entry.h"

namespace roomcard {

/// A journal record's fields as a JSON object, the reply as the hex of its exact bytes: what a
/// journal line holds and what the API's journal query answers with.
nlohmann::json journalRecordJson(const CardOperationRecord& record);

/// A summary of attempts that never reached the encoder, as the journal's query answers it:
/// {"id", "kind": "summary", "outcome", "client", "count", "first", "last"}.
nlohmann::json journalSummaryJson(std::int64_t id, const JournalSummary& summary);

/// One journal record as one line of JSON, newline included. The reply is kept as the hex of its
/// exact bytes, so the line is UTF-8 whatever the encoder sent.
std::string journalLine(const CardOperationRecord& record);

/// The record a journal line holds; nothing for a line that is not a whole record (the torn end
/// of a file whose last write was cut short, say).
std::optional<CardOperationRecord> parseJournalLine(std::string_view line);

/// The kind's name in records: "http", "api" or "operator".
std::string_view sourceKindName(OperationSourceKind kind);

/// Lowercase hex of the bytes, and back; nothing for text that is not whole bytes of hex.
std::string lowercaseHex(std::string_view bytes);
std::optional<std::string> bytesFromHex(std::string_view hex);

}  // namespace roomcard
