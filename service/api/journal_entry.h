#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "service/api/card_operation_record.h"

namespace roomcard {

/// Attempts of one client that never reached the encoder, with one outcome, in one period.
struct JournalSummary {
    std::string client;  ///< the client's address, or "operator"
    std::string outcome;
    std::uint64_t count = 0;
    std::chrono::system_clock::time_point first;
    std::chrono::system_clock::time_point last;
};

/// One row of the journal: a card operation or a summary.
struct JournalEntry {
    std::int64_t id = 0;  ///< grows with every record; a query pages back with `before`
    std::optional<CardOperationRecord> operation;
    std::optional<JournalSummary> summary;
};

/// Which rows a query wants; every bound is optional.
struct JournalQuery {
    std::optional<std::chrono::system_clock::time_point> since;
    std::optional<std::chrono::system_clock::time_point> until;
    std::optional<std::string> room;     ///< operations for this room only
    std::optional<std::int64_t> before;  ///< rows older than this id
    std::size_t limit = 100;
};

/// The journal as the status and the metrics show it.
struct JournalHealth {
    bool writable = false;
    std::string lastError;  ///< empty when the latest write succeeded
    std::optional<std::chrono::system_clock::time_point> oldest;
    std::uint64_t bytes = 0;  ///< the database with its WAL
    std::uint64_t records = 0;  ///< as counted within the last minute
    std::uint64_t unrecorded = 0;    ///< operations of this run whose record could not be written
    std::uint64_t removedByCap = 0;  ///< records of this run removed by the size cap
};

}  // namespace roomcard
