#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/api/journal_entry.h"

namespace roomcard {

/// One row of the journal's table as SQLite gives it back. A row is the journal's own writing,
/// but the file can be damaged or tampered with: every value is checked before it becomes a
/// record.
struct JournalRow {
    std::int64_t id = 0;
    std::string kind;
    std::int64_t timeMs = 0;
    std::optional<std::string> source;
    std::optional<std::string> address;
    std::optional<std::string> user;
    std::optional<std::string> operation;
    std::optional<std::string> room;
    std::optional<std::string> checkIn;
    std::optional<std::string> checkOut;
    std::string outcome;
    std::optional<std::string> reply;
    std::optional<std::int64_t> durationMs;
    std::optional<std::int64_t> replyAfterMs;
    std::optional<std::string> requestId;
    std::optional<std::string> idempotencyKey;
    std::optional<std::string> message;
    std::optional<std::string> client;
    std::optional<std::int64_t> count;
    std::optional<std::int64_t> firstMs;
};

/// The entry a row holds; nothing for a row no journal writes (an unknown kind, a time outside
/// the years 1970 to 9999, a summary without its count). A duration outside what a card
/// operation can take is dropped from the record, not trusted.
std::optional<JournalEntry> entryFromRow(const JournalRow& row);

/// A time as the journal stores it, in milliseconds since 1970, and back; nothing for a stored
/// value outside the years 1970 to 9999, or beyond the system clock's last time.
std::int64_t journalTimeMs(std::chrono::system_clock::time_point time);
std::optional<std::chrono::system_clock::time_point> journalTime(std::int64_t ms);

/// A stored duration in milliseconds, when it is one a card operation can take (up to a day).
std::optional<std::int64_t> checkedDurationMs(std::optional<std::int64_t> ms);

/// The source kind a stored name stands for; nothing for a name no journal writes.
std::optional<OperationSourceKind> sourceKindNamed(std::string_view name);

}  // namespace roomcard
