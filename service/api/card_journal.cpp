#include "service/api/card_journal.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <unordered_map>

#include "service/api/journal_folder.h"
#include "service/api/journal_line.h"
#include "service/api/journal_row.h"
#include "service/api/sqlite_connection.h"

namespace roomcard {

namespace {

constexpr std::int64_t schemaVersion = 1;
constexpr std::int64_t dayMs = 24 * 60 * 60 * 1000;
/// The idempotency keys' window: the size cap never removes a record this young.
constexpr std::int64_t keyWindowMs = dayMs;
/// How often a running journal applies its retention.
constexpr std::chrono::hours keepEvery{1};
/// Summaries kept open at once; a flood from more clients than this is counted as one.
constexpr std::size_t maxOpenSummaries = 4096;
constexpr std::string_view otherClients = "(other clients)";
/// Rows the size cap removes in one step.
constexpr int capBatch = 1000;
/// The journal files of old, oldest first: the rotated ones, then the current one.
constexpr const char* olderJournalFiles[] = {"journal.jsonl.4", "journal.jsonl.3", "journal.jsonl.2",
                                             "journal.jsonl.1", "journal.jsonl"};
constexpr std::string_view importedSuffix = ".imported";

constexpr std::string_view schema = R"sql(
CREATE TABLE records(
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    kind TEXT NOT NULL CHECK (kind IN ('operation', 'summary')),
    time_ms INTEGER NOT NULL,
    source TEXT, address TEXT, user TEXT, operation TEXT,
    room TEXT, check_in TEXT, check_out TEXT,
    outcome TEXT NOT NULL, reply BLOB, duration_ms INTEGER, reply_after_ms INTEGER,
    request_id TEXT, idempotency_key TEXT, message TEXT,
    client TEXT, count INTEGER, first_ms INTEGER);
CREATE INDEX records_by_time ON records(time_ms);
CREATE INDEX records_by_room ON records(room, time_ms) WHERE room IS NOT NULL;
CREATE INDEX records_with_key ON records(time_ms) WHERE idempotency_key IS NOT NULL;
CREATE TABLE facts(name TEXT PRIMARY KEY, value INTEGER NOT NULL);
)sql";

constexpr std::string_view rowColumns =
    "id, kind, time_ms, source, address, user, operation, room, check_in, check_out, outcome, reply, "
    "duration_ms, reply_after_ms, request_id, idempotency_key, message, client, count, first_ms";

JournalRow readRow(const SqliteStatement& s) {
    JournalRow row;
    row.id = s.integer(0);
    row.kind = s.text(1);
    row.timeMs = s.integer(2);
    row.source = s.optionalText(3);
    row.address = s.optionalText(4);
    row.user = s.optionalText(5);
    row.operation = s.optionalText(6);
    row.room = s.optionalText(7);
    row.checkIn = s.optionalText(8);
    row.checkOut = s.optionalText(9);
    row.outcome = s.text(10);
    row.reply = s.optionalText(11);
    row.durationMs = s.optionalInteger(12);
    row.replyAfterMs = s.optionalInteger(13);
    row.requestId = s.optionalText(14);
    row.idempotencyKey = s.optionalText(15);
    row.message = s.optionalText(16);
    row.client = s.optionalText(17);
    row.count = s.optionalInteger(18);
    row.firstMs = s.optionalInteger(19);
    return row;
}

/// Binds an operation record's columns 1 to 15, in the order of the insert and the update below.
void bindOperation(SqliteStatement& s, const CardOperationRecord& r) {
    s.bind(1, journalTimeMs(r.time));
    s.bind(2, sourceKindName(r.source));
    s.bind(3, r.address);
    s.bind(4, r.user);
    s.bind(5, std::string_view(r.operation));
    s.bind(6, r.room);
    s.bind(7, r.checkIn);
    s.bind(8, r.checkOut);
    s.bind(9, std::string_view(r.outcome));
    if (r.reply) {
        s.bindBlob(10, *r.reply);
    } else {
        s.bindNull(10);
    }
    s.bind(11, r.durationMs);
    s.bind(12, r.replyAfterMs);
    s.bind(13, r.requestId);
    s.bind(14, r.idempotencyKey);
    s.bind(15, r.message);
}

constexpr std::string_view insertOperation =
    "INSERT INTO records (kind, time_ms, source, address, user, operation, room, check_in, check_out, "
    "outcome, "
    "reply, duration_ms, reply_after_ms, request_id, idempotency_key, message) "
    "VALUES ('operation', ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)";

constexpr std::string_view updateOperation =
    "UPDATE records SET time_ms = ?1, source = ?2, address = ?3, user = ?4, operation = ?5, room = ?6, "
    "check_in = ?7, check_out = ?8, outcome = ?9, reply = ?10, duration_ms = ?11, reply_after_ms = ?12, "
    "request_id = ?13, idempotency_key = ?14, message = ?15 WHERE id = ?16 AND kind = 'operation'";

std::uint64_t fileSize(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? 0 : size;
}

}  // namespace

CardJournal::CardJournal(std::filesystem::path directory, Limits limits, WallClock clock)
    : directory_(std::move(directory)), limits_(limits), clock_(std::move(clock)) {}

CardJournal::CardJournal(std::filesystem::path directory)
    : CardJournal(std::move(directory), Limits{}, [] { return std::chrono::system_clock::now(); }) {}

CardJournal::~CardJournal() {
    std::lock_guard lock(mutex_);
    if (writer_) {
        try {
            flushSummariesLocked(true);
        } catch (const std::exception&) {
            // The counts of the last minute are lost; the records are not.
        }
    }
}

void CardJournal::open() {
    std::lock_guard lock(mutex_);
    openLocked();
}

bool CardJournal::openLocked() {
    if (writer_) {
        return true;
    }
    try {
        prepareJournalFolder(directory_, path());
        auto db = std::make_unique<SqliteConnection>(path(), true);
        // Every setting explicitly, whatever the library was built with.
        if (db->queryText("PRAGMA journal_mode=WAL") != "wal") {
            throw SqliteError("the database does not take WAL mode");
        }
        db->execute("PRAGMA synchronous=FULL; PRAGMA secure_delete=ON; PRAGMA foreign_keys=ON");
        const std::int64_t version = db->queryInteger("PRAGMA user_version");
        if (version > schemaVersion) {
            throw SqliteError("made by a newer program (schema " + std::to_string(version) + ")");
        }
        if (version == 0) {
            db->execute("BEGIN IMMEDIATE");
            db->execute(schema);
            db->execute("PRAGMA user_version=" + std::to_string(schemaVersion));
            db->execute("COMMIT");
        }
        writer_ = std::move(db);
        importOlderJournalLocked();
        keepLocked();
        succeededLocked();
        return true;
    } catch (const std::exception& e) {
        writer_.reset();
        failLocked(std::string("card journal ") + path().string() + ": " + e.what());
        return false;
    }
}

void CardJournal::failLocked(const std::string& reason) {
    failure_ = reason;
    const auto now = clock_();
    // Told once a minute at most: a desk whose disk is full fails every operation.
    if (report_ && (!reportedAt_ || now - *reportedAt_ >= std::chrono::minutes(1))) {
        reportedAt_ = now;
        report_(reason);
    }
}

void CardJournal::succeededLocked() {
    failure_.clear();
}

std::int64_t CardJournal::insertLocked(const CardOperationRecord& record) {
    SqliteStatement insert(writer_->handle(), insertOperation);
    bindOperation(insert, record);
    insert.run();
    return writer_->lastInsertId();
}

bool CardJournal::writeLocked(const std::function<void()>& write, bool countUnrecorded) {
    const auto failed = [&] {
        if (countUnrecorded) {
            ++unrecorded_;
        }
        return false;
    };
    if (!openLocked()) {
        return failed();
    }
    try {
        write();
        succeededLocked();
        return true;
    } catch (const std::exception& e) {
        failLocked("card journal " + path().string() + ": " + e.what());
        return failed();
    }
}

std::optional<std::int64_t> CardJournal::begin(const CardOperationRecord& started) {
    std::lock_guard lock(mutex_);
    std::int64_t id = 0;
    // Not counted as unrecorded here: the operation's end is written whole when its start
    // could not be (append()), and that is where it counts.
    const bool written = writeLocked(
        [&] {
            keepLocked();
            flushSummariesLocked(false);
            // A keyed write's start is the promise its retry rests on: on the disk before the
            // first frame. Any other start is made durable by its completion's sync a moment
            // later, so it costs no sync of its own: one per operation, as a line of the journal
            // of old did.
            const bool durableNow = started.idempotencyKey.has_value();
            if (!durableNow) {
                writer_->execute("PRAGMA synchronous=NORMAL");
            }
            try {
                id = insertLocked(started);
            } catch (...) {
                writer_->execute("PRAGMA synchronous=FULL");
                throw;
            }
            if (!durableNow) {
                writer_->execute("PRAGMA synchronous=FULL");
            }
        },
        false);
    return written ? std::optional(id) : std::nullopt;
}

bool CardJournal::complete(std::int64_t id, const CardOperationRecord& finished) {
    std::lock_guard lock(mutex_);
    return writeLocked(
        [&] {
            SqliteStatement update(writer_->handle(), updateOperation);
            bindOperation(update, finished);
            update.bind(16, id);
            update.run();
            if (writer_->changes() == 0) {
                // Its start is gone (the size cap never takes one so young; a hand did): kept whole.
                insertLocked(finished);
            }
        },
        true);
}

bool CardJournal::append(const CardOperationRecord& record) {
    std::lock_guard lock(mutex_);
    return writeLocked(
        [&] {
            keepLocked();
            flushSummariesLocked(false);
            insertLocked(record);
        },
        true);
}

void CardJournal::countUnreached(std::string_view client, std::string_view outcome) {
    // Any thread, the listener's io thread too: memory only, never the disk. The rows are
    // written by the next writer that passes once a summary's period has ended.
    const auto now = clock_();
    std::lock_guard lock(summariesMutex_);
    std::pair<std::string, std::string> key{std::string(client), std::string(outcome)};
    if (summaries_.size() >= maxOpenSummaries && !summaries_.count(key)) {
        key.first = otherClients;
    }
    Summary& summary = summaries_[key];
    if (summary.count > 0 && now - summary.first >= limits_.summaryPeriod) {
        // Its period is over: it waits whole for the next writer, and a new one begins.
        if (endedSummaries_.size() < maxOpenSummaries) {
            endedSummaries_.emplace_back(key, summary);
        }
        summary = Summary{};
    }
    if (summary.count == 0) {
        summary.first = now;
    }
    ++summary.count;
    summary.last = now;
}

void CardJournal::flushSummariesLocked(bool all) {
    const auto now = clock_();
    std::vector<std::pair<std::pair<std::string, std::string>, Summary>> ended;
    {
        std::lock_guard lock(summariesMutex_);
        ended.swap(endedSummaries_);
        for (auto it = summaries_.begin(); it != summaries_.end();) {
            if (all || now - it->second.first >= limits_.summaryPeriod) {
                ended.emplace_back(it->first, it->second);
                it = summaries_.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (ended.empty()) {
        return;
    }
    SqliteStatement insert(writer_->handle(),
                           "INSERT INTO records (kind, time_ms, client, outcome, count, first_ms) "
                           "VALUES ('summary', ?1, ?2, ?3, ?4, ?5)");
    writer_->execute("BEGIN IMMEDIATE");
    try {
        for (const auto& [key, summary] : ended) {
            insert.reset();
            insert.bind(1, journalTimeMs(summary.last)).bind(2, std::string_view(key.first));
            insert.bind(3, std::string_view(key.second)).bind(4, static_cast<std::int64_t>(summary.count));
            insert.bind(5, journalTimeMs(summary.first));
            insert.run();
        }
        writer_->execute("COMMIT");
    } catch (...) {
        writer_->execute("ROLLBACK");
        throw;
    }
}

void CardJournal::keepLocked() {
    const auto now = clock_();
    if (keptAt_ != std::chrono::system_clock::time_point{} && now - keptAt_ < keepEvery) {
        return;
    }
    keptAt_ = now;
    const std::int64_t nowMs = journalTimeMs(now);
    SqliteStatement expire(writer_->handle(), "DELETE FROM records WHERE time_ms < ?1");
    expire.bind(1, nowMs - static_cast<std::int64_t>(limits_.days) * dayMs);
    expire.run();
    int removed = writer_->changes();

    // The cap is a guard, not the retention: the oldest go first, never a key's record.
    const auto used = [&] {
        return static_cast<std::uint64_t>(writer_->queryInteger(
            "SELECT (page_count - freelist_count) * page_size FROM pragma_page_count(), "
            "pragma_freelist_count(), pragma_page_size()"));
    };
    std::uint64_t byCap = 0;
    while (used() > limits_.capBytes) {
        SqliteStatement oldest(writer_->handle(),
                               "DELETE FROM records WHERE id IN (SELECT id FROM records WHERE time_ms < ?1 "
                               "ORDER BY id LIMIT ?2)");
        oldest.bind(1, nowMs - keyWindowMs).bind(2, std::int64_t{capBatch});
        oldest.run();
        const int gone = writer_->changes();
        if (gone == 0) {
            break;
        }
        byCap += static_cast<std::uint64_t>(gone);
        removed += gone;
    }
    if (byCap > 0) {
        removedByCap_ += byCap;
        if (notice_) {
            notice_("card journal at its size cap: the " + std::to_string(byCap) + " oldest records removed");
        }
    }
    if (removed > 0) {
        // What retention removed is overwritten in the database (secure_delete); the WAL's copies
        // of those pages go with the checkpoint.
        writer_->execute("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    forgetImportedLocked();
}

void CardJournal::importOlderJournalLocked() {
    bool any = false;
    for (const char* name : olderJournalFiles) {
        any = any || std::filesystem::exists(directory_ / name);
    }
    if (!any) {
        return;
    }
    std::uint64_t imported = 0;
    std::int64_t newestMs = 0;
    writer_->execute("BEGIN IMMEDIATE");
    try {
        // A write with a key left two lines, its start and its end: they become one record.
        std::unordered_map<std::string, std::int64_t> started;
        for (const char* name : olderJournalFiles) {
            std::ifstream in(directory_ / name, std::ios::binary);
            std::string line;
            while (std::getline(in, line)) {
                const auto record = parseJournalLine(line);
                if (!record) {
                    continue;
                }
                newestMs = std::max(newestMs, journalTimeMs(record->time));
                const auto start = record->requestId ? started.find(*record->requestId) : started.end();
                if (record->outcome != "started" && start != started.end()) {
                    SqliteStatement update(writer_->handle(), updateOperation);
                    bindOperation(update, *record);
                    update.bind(16, start->second);
                    update.run();
                    started.erase(start);
                    continue;
                }
                const std::int64_t id = insertLocked(*record);
                if (record->outcome == "started" && record->requestId) {
                    started[*record->requestId] = id;
                }
                ++imported;
            }
        }
        SqliteStatement fact(writer_->handle(),
                             "INSERT OR REPLACE INTO facts (name, value) VALUES ('imported_newest_ms', ?1)");
        fact.bind(1, newestMs);
        fact.run();
        writer_->execute("COMMIT");
    } catch (...) {
        writer_->execute("ROLLBACK");
        throw;
    }
    // Kept, renamed, until their records are past the retention too.
    for (const char* name : olderJournalFiles) {
        std::error_code ec;
        if (std::filesystem::exists(directory_ / name, ec)) {
            std::filesystem::rename(directory_ / name,
                                    directory_ / (std::string(name) + std::string(importedSuffix)), ec);
        }
    }
    if (notice_) {
        notice_("card journal: " + std::to_string(imported) + " records of journal.jsonl imported into " +
                path().filename().string() +
                "; the old files are kept as journal.jsonl*.imported until their "
                "records are past the retention");
    }
}

void CardJournal::forgetImportedLocked() {
    SqliteStatement fact(writer_->handle(), "SELECT value FROM facts WHERE name = 'imported_newest_ms'");
    if (!fact.step()) {
        return;
    }
    const std::int64_t newestMs = fact.integer(0);
    if (newestMs >= journalTimeMs(clock_()) - static_cast<std::int64_t>(limits_.days) * dayMs) {
        return;
    }
    for (const char* name : olderJournalFiles) {
        std::error_code ec;
        std::filesystem::remove(directory_ / (std::string(name) + std::string(importedSuffix)), ec);
    }
    writer_->execute("DELETE FROM facts WHERE name = 'imported_newest_ms'");
    if (notice_) {
        notice_("card journal: the imported journal.jsonl files are past the retention and were deleted");
    }
}

void CardJournal::writeOpenSummaries() {
    std::lock_guard lock(mutex_);
    if (!openLocked()) {
        return;
    }
    try {
        flushSummariesLocked(true);
    } catch (const std::exception& e) {
        failLocked("card journal " + path().string() + ": " + e.what());
    }
}

bool CardJournal::writable() {
    std::lock_guard lock(mutex_);
    return openLocked() && failure_.empty();
}

std::string CardJournal::lastFailure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

JournalHealth CardJournal::health() {
    JournalHealth health;
    {
        std::lock_guard lock(mutex_);
        health.writable = openLocked() && failure_.empty();
        health.lastError = failure_;
        health.unrecorded = unrecorded_;
        health.removedByCap = removedByCap_;
        if (writer_) {
            try {
                flushSummariesLocked(false);
            } catch (const std::exception& e) {
                failLocked("card journal " + path().string() + ": " + e.what());
            }
        }
    }
    // Read on a connection of its own, never under the writer's lock: a status a client asks
    // for in a loop must not hold up a card operation's record.
    try {
        if (std::filesystem::exists(path())) {
            SqliteConnection reader(path(), false);
            // The oldest from the time index, at once; the count walks an index, so it is taken
            // once a minute at most.
            SqliteStatement oldest(reader.handle(), "SELECT min(time_ms) FROM records");
            if (oldest.step() && !oldest.isNull(0)) {
                health.oldest = journalTime(oldest.integer(0));
            }
            std::lock_guard lock(countMutex_);
            const auto now = std::chrono::steady_clock::now();
            if (!countedAt_ || now - *countedAt_ >= std::chrono::minutes(1)) {
                counted_ = static_cast<std::uint64_t>(reader.queryInteger("SELECT count(*) FROM records"));
                countedAt_ = now;
            }
            health.records = counted_;
        }
    } catch (const std::exception&) {
        // The health tells what it can.
    }
    health.bytes = fileSize(path()) + fileSize(path().string() + "-wal");
    return health;
}

std::optional<std::vector<JournalEntry>> CardJournal::query(const JournalQuery& query) {
    {
        std::lock_guard lock(readersMutex_);
        if (readersBusy_ >= limits_.readers) {
            return std::nullopt;
        }
        ++readersBusy_;
    }
    struct Release {
        CardJournal& journal;
        ~Release() {
            std::lock_guard lock(journal.readersMutex_);
            --journal.readersBusy_;
        }
    } release{*this};

    std::vector<JournalEntry> entries;
    {
        // Summaries whose period has ended belong in the answer; a writer busy with its own
        // record is not waited for.
        std::unique_lock lock(mutex_, std::try_to_lock);
        if (lock.owns_lock() && writer_) {
            try {
                flushSummariesLocked(false);
            } catch (const std::exception& e) {
                failLocked("card journal " + path().string() + ": " + e.what());
            }
        }
    }
    if (!std::filesystem::exists(path())) {
        return entries;
    }
    // A reader of its own: in WAL mode it reads the last committed state while the writer goes on.
    SqliteConnection reader(path(), false);
    std::string sql = "SELECT " + std::string(rowColumns) + " FROM records WHERE 1";
    if (query.since) {
        sql += " AND time_ms >= ?1";
    }
    if (query.until) {
        sql += " AND time_ms <= ?2";
    }
    if (query.room) {
        sql += " AND room = ?3";
    }
    if (query.before) {
        sql += " AND id < ?4";
    }
    sql += " ORDER BY id DESC LIMIT ?5";
    SqliteStatement select(reader.handle(), sql);
    if (query.since) {
        select.bind(1, journalTimeMs(*query.since));
    }
    if (query.until) {
        select.bind(2, journalTimeMs(*query.until));
    }
    if (query.room) {
        select.bind(3, std::string_view(*query.room));
    }
    if (query.before) {
        select.bind(4, *query.before);
    }
    select.bind(5, static_cast<std::int64_t>(query.limit));
    while (select.step()) {
        if (auto entry = entryFromRow(readRow(select))) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

void CardJournal::forEachKeyedSince(std::chrono::system_clock::time_point since,
                                    const std::function<void(const CardOperationRecord&)>& visit) {
    {
        std::lock_guard lock(mutex_);
        if (!openLocked()) {
            return;
        }
    }
    SqliteConnection reader(path(), false);
    SqliteStatement select(reader.handle(),
                           "SELECT " + std::string(rowColumns) +
                               " FROM records WHERE idempotency_key IS NOT NULL AND time_ms >= ?1 "
                               "AND kind = 'operation' ORDER BY id");
    select.bind(1, journalTimeMs(since));
    while (select.step()) {
        if (const auto entry = entryFromRow(readRow(select)); entry && entry->operation) {
            visit(*entry->operation);
        }
    }
}

}  // namespace roomcard
