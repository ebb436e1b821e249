#include "service/api/journal_row.h"

#include <algorithm>

#include "service/api/journal_line.h"

namespace roomcard {

namespace {

// 9999-12-31T23:59:59.999Z: the last moment an RFC 3339 time of four digits can name.
constexpr std::int64_t lastJournalMs = 253402300799999;
constexpr std::int64_t longestOperationMs = 24 * 60 * 60 * 1000;

}  // namespace

std::int64_t journalTimeMs(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

std::optional<std::chrono::system_clock::time_point> journalTime(std::int64_t ms) {
    // The system clock may end before 9999 (in 2262 where it counts nanoseconds): a later
    // stored time would overflow it.
    static const std::int64_t lastClockMs =
        std::chrono::floor<std::chrono::milliseconds>(std::chrono::system_clock::time_point::max().time_since_epoch())
            .count();
    if (ms < 0 || ms > std::min(lastJournalMs, lastClockMs)) {
        return std::nullopt;
    }
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::milliseconds(ms)));
}

std::optional<std::int64_t> checkedDurationMs(std::optional<std::int64_t> ms) {
    if (!ms || *ms < 0 || *ms > longestOperationMs) {
        return std::nullopt;
    }
    return ms;
}

std::optional<OperationSourceKind> sourceKindNamed(std::string_view name) {
    for (const OperationSourceKind kind :
         {OperationSourceKind::Http, OperationSourceKind::Api, OperationSourceKind::Operator}) {
        if (sourceKindName(kind) == name) {
            return kind;
        }
    }
    return std::nullopt;
}

std::optional<JournalEntry> entryFromRow(const JournalRow& row) {
    const auto time = journalTime(row.timeMs);
    if (!time) {
        return std::nullopt;
    }
    JournalEntry entry;
    entry.id = row.id;
    if (row.kind == "summary") {
        const auto first = journalTime(row.firstMs.value_or(-1));
        if (!row.client || !row.count || *row.count < 1 || !first || *first > *time) {
            return std::nullopt;
        }
        entry.summary =
            JournalSummary{*row.client, row.outcome, static_cast<std::uint64_t>(*row.count), *first, *time};
        return entry;
    }
    if (row.kind != "operation" || !row.operation) {
        return std::nullopt;
    }
    const auto source = sourceKindNamed(row.source.value_or(""));
    if (!source) {
        return std::nullopt;
    }
    CardOperationRecord record;
    record.time = *time;
    record.source = *source;
    record.address = row.address;
    record.user = row.user;
    record.operation = *row.operation;
    record.room = row.room;
    record.checkIn = row.checkIn;
    record.checkOut = row.checkOut;
    record.outcome = row.outcome;
    record.reply = row.reply;
    record.durationMs = checkedDurationMs(row.durationMs);
    record.replyAfterMs = checkedDurationMs(row.replyAfterMs);
    record.requestId = row.requestId;
    record.idempotencyKey = row.idempotencyKey;
    record.message = row.message;
    entry.operation = std::move(record);
    return entry;
}

}  // namespace roomcard
