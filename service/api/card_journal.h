#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/api/card_operation_record.h"
#include "service/api/journal_entry.h"

namespace roomcard {

class SqliteConnection;

/// The journal of card operations: one SQLite database (journal.sqlite3) in WAL mode with full
/// synchronisation, so a record is on the disk before the answer that tells of it goes, and a
/// query never waits for the writer nor holds it up.
///
/// What it keeps: each card operation that reached the encoder is one record, written as
/// started before its first frame and completed with its outcome; attempts that never reached
/// the encoder are counted, per client and outcome, in at most one summary record a minute, so
/// a flood of cheap failures costs a few rows a minute. Records are kept `days` days; a size
/// cap, only a guard, removes the oldest first when reached but never a record younger than a
/// day (the idempotency keys' window). What goes is gone from the file: secure_delete and a
/// checkpoint of the WAL.
///
/// Threads: any. One lock serialises the writer connection and the summaries; each query runs
/// on a reader connection of its own, at most `readers` at once.
class CardJournal {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    struct Limits {
        int days = 400;
        std::uint64_t capBytes = std::uint64_t{1} << 30;
        std::chrono::seconds summaryPeriod{60};
        int readers = 2;
    };

    CardJournal(std::filesystem::path directory, Limits limits, WallClock clock);
    explicit CardJournal(std::filesystem::path directory);
    ~CardJournal();
    CardJournal(const CardJournal&) = delete;
    CardJournal& operator=(const CardJournal&) = delete;

    /// The operation reached the encoder's door: its record as started (outcome "started"),
    /// before its first frame. Its id, for complete(); nothing when it could not be written.
    std::optional<std::int64_t> begin(const CardOperationRecord& started);
    /// The started record `id` with its outcome. False when it could not be written.
    bool complete(std::int64_t id, const CardOperationRecord& finished);
    /// A whole record at once (an operation whose start could not be written).
    bool append(const CardOperationRecord& record);
    /// An attempt that never reached the encoder, counted in `client`'s summary of `outcome`;
    /// memory only, so the listener's io thread may count too. The summary's row is written
    /// once its period has ended, by the next write, query or health look that passes.
    void countUnreached(std::string_view client, std::string_view outcome);

    /// Writes the summaries still open, their periods cut short: the end of a run does, so that
    /// a later kill loses none of them.
    void writeOpenSummaries();

    /// Whether a record can be written now: the database is open, or opens.
    bool writable();
    /// The latest reason a write or the open failed; empty after a success.
    std::string lastFailure() const;
    /// What the status and the metrics tell of the journal.
    JournalHealth health();

    /// The records that match, newest first; nothing when `readers` queries run already.
    std::optional<std::vector<JournalEntry>> query(const JournalQuery& query);
    /// Every operation record with an idempotency key since `since`, oldest first: an earlier
    /// run's keys, taken in at start without reading the history.
    void forEachKeyedSince(std::chrono::system_clock::time_point since,
                           const std::function<void(const CardOperationRecord&)>& visit);

    /// Told with the reason when a record cannot be written, at most once a minute.
    void setFailureReporter(std::function<void(const std::string&)> report) { report_ = std::move(report); }
    /// Told what the start did with an older journal (its import, its removal).
    void setNoticeReporter(std::function<void(const std::string&)> notice) { notice_ = std::move(notice); }

    /// Opens the database now (else the first write does): imports an older journal.jsonl once,
    /// and applies the retention.
    void open();

    std::filesystem::path path() const { return directory_ / "journal.sqlite3"; }

private:
    struct Summary {
        std::uint64_t count = 0;
        std::chrono::system_clock::time_point first;
        std::chrono::system_clock::time_point last;
    };

    bool openLocked();
    void failLocked(const std::string& reason);
    void succeededLocked();
    void keepLocked();
    void flushSummariesLocked(bool all);
    void importOlderJournalLocked();
    void forgetImportedLocked();
    std::int64_t insertLocked(const CardOperationRecord& record);
    /// Runs `write` on the open writer: a failure is told, and with `countUnrecorded` counted as
    /// an operation this run could not record. False when the journal cannot be opened or the
    /// write failed.
    bool writeLocked(const std::function<void()>& write, bool countUnrecorded);

    std::filesystem::path directory_;
    Limits limits_;
    WallClock clock_;
    std::function<void(const std::string&)> report_;
    std::function<void(const std::string&)> notice_;

    mutable std::mutex mutex_;  // guards the members below and the writer connection
    std::unique_ptr<SqliteConnection> writer_;
    std::string failure_;
    std::optional<std::chrono::system_clock::time_point> reportedAt_;
    std::uint64_t unrecorded_ = 0;
    std::uint64_t removedByCap_ = 0;
    std::chrono::system_clock::time_point keptAt_{};

    std::mutex summariesMutex_;  // guards summaries_; never held while the disk is written
    std::map<std::pair<std::string, std::string>, Summary> summaries_;  // by client and outcome
    std::vector<std::pair<std::pair<std::string, std::string>, Summary>> endedSummaries_;  // to be written

    std::mutex countMutex_;  // guards counted_ and countedAt_, taken by health() alone
    std::uint64_t counted_ = 0;
    std::optional<std::chrono::steady_clock::time_point> countedAt_;

    std::mutex readersMutex_;  // guards readersBusy_
    int readersBusy_ = 0;
};

}  // namespace roomcard
