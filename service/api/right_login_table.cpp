/*
 * Keeps one row per client address with its latest time, in whole milliseconds since the epoch.
 * Both public calls take the mutex, then share one connection that the first of them opens. Each
 * also deletes the rows at or before the caller's cutoff, so the table is pruned as it is used.
 */
#include "service/api/right_login_table.h"

#include "service/api/sqlite_connection.h"

namespace roomcard {
namespace {

std::int64_t millisecondsOf(RightLoginTable::TimePoint time) {
    // Cuts to whole milliseconds: 1500.9 is stored as 1500, and a cutoff of 1500.2 then deletes
    // that row, since both compare as 1500.
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

RightLoginTable::TimePoint timeOf(std::int64_t milliseconds) {
    return RightLoginTable::TimePoint(std::chrono::duration_cast<RightLoginTable::TimePoint::duration>(
        std::chrono::milliseconds(milliseconds)));
}

}  // namespace

RightLoginTable::RightLoginTable(std::filesystem::path database) : database_(std::move(database)) {}

// Defined here because unique_ptr needs the complete SqliteConnection to delete it.
RightLoginTable::~RightLoginTable() = default;

SqliteConnection& RightLoginTable::connectionLocked() {
    if (!connection_) {
        // Never created here: a file of this table's making would lack the journal's mode and
        // its WAL, so without the journal the addresses are kept in memory only.
        auto connection = std::make_unique<SqliteConnection>(database_, false);
        connection->execute(
            "PRAGMA synchronous=FULL; PRAGMA secure_delete=ON;"
            "CREATE TABLE IF NOT EXISTS right_logins("
            "address TEXT PRIMARY KEY, latest_ms INTEGER NOT NULL) WITHOUT ROWID");
        // Stored only once the setup has succeeded; after an error the next call opens the file
        // afresh.
        connection_ = std::move(connection);
    }
    return *connection_;
}

std::vector<std::pair<std::string, RightLoginTable::TimePoint>> RightLoginTable::keptSince(
    TimePoint forgetBefore) {
    std::lock_guard lock(mutex_);
    SqliteConnection& db = connectionLocked();
    SqliteStatement forget(db.handle(), "DELETE FROM right_logins WHERE latest_ms <= ?1");
    forget.bind(1, millisecondsOf(forgetBefore)).run();
    SqliteStatement select(db.handle(), "SELECT address, latest_ms FROM right_logins");
    std::vector<std::pair<std::string, TimePoint>> kept;
    while (select.step()) {
        kept.emplace_back(select.text(0), timeOf(select.integer(1)));
    }
    return kept;
}

void RightLoginTable::keep(const std::string& address, TimePoint at, TimePoint forgetBefore) {
    std::lock_guard lock(mutex_);
    SqliteConnection& db = connectionLocked();
    // Takes the write lock at once, so waiting for another writer comes before any change. It
    // stands outside the try because a failed BEGIN leaves nothing to roll back.
    db.execute("BEGIN IMMEDIATE");
    try {
        // With 5000 stored, 3000 leaves it at 5000 and 7000 replaces it, so calls may arrive out
        // of order.
        SqliteStatement upsert(
            db.handle(),
            "INSERT INTO right_logins(address, latest_ms) VALUES(?1, ?2) "
            "ON CONFLICT(address) DO UPDATE SET latest_ms = max(latest_ms, excluded.latest_ms)");
        upsert.bind(1, std::string_view(address)).bind(2, millisecondsOf(at)).run();
        // Runs after the upsert, so an `at` no later than the cutoff is not kept either.
        SqliteStatement forget(db.handle(), "DELETE FROM right_logins WHERE latest_ms <= ?1");
        forget.bind(1, millisecondsOf(forgetBefore)).run();
        db.execute("COMMIT");
    } catch (...) {
        try {
            db.execute("ROLLBACK");
        } catch (const SqliteError&) {
            // SQLite rolled back already; the first error is the one to tell.
        }
        throw;
    }
}

}  // namespace roomcard
