#include "service/api/card_journal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <vector>

#include "service/api/idempotency_store.h"
#include "service/api/journal_line.h"
#include "service/api/scoped_idempotency_key.h"
#include "service/api/sqlite_connection.h"

namespace roomcard {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

/// A fresh folder for one test, removed afterwards.
class JournalFolder {
public:
    JournalFolder() {
        std::random_device random;
        path_ = fs::temp_directory_path() / ("roomcard-journal-" + std::to_string(random()));
    }
    ~JournalFolder() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

/// A wall clock the test moves.
struct TestClock {
    system_clock::time_point now = sys_days{year{2026} / 12 / 16} + hours{3};
    CardJournal::WallClock function() {
        return [this] { return now; };
    }
};

CardOperationRecord sample(system_clock::time_point time, int n) {
    CardOperationRecord r;
    r.time = time;
    r.source = OperationSourceKind::Http;
    r.address = "192.0.2.7";
    r.user = "desk";
    r.operation = "write";
    r.room = "0909";
    r.checkIn = "2612160312";
    r.checkOut = "2612171200";
    r.outcome = "replied";
    r.reply = std::string("OK\xA4\x00\xFF", 5);
    r.durationMs = 2004 + n;
    r.replyAfterMs = 31;
    r.requestId = "req-" + std::to_string(n);
    return r;
}

std::vector<JournalEntry> all(CardJournal& journal, JournalQuery query = {}) {
    query.limit = 1000;
    auto entries = journal.query(query);
    EXPECT_TRUE(entries.has_value());
    return entries.value_or(std::vector<JournalEntry>{});
}

std::string wholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An operation that reached the encoder is one record: started before its first frame, then
// completed in place with every field as it was, the reply's exact bytes included.
TEST(CardJournal, AnOperationIsOneRecordStartedThenCompleted) {
    JournalFolder folder;
    TestClock clock;
    CardJournal journal(folder.path(), {}, clock.function());
    CardOperationRecord started = sample(clock.now, 1);
    started.outcome = "started";
    started.reply.reset();
    const auto id = journal.begin(started);
    ASSERT_TRUE(id);
    ASSERT_EQ(all(journal).size(), 1u);
    EXPECT_EQ(all(journal)[0].operation->outcome, "started");

    const CardOperationRecord done = sample(clock.now + seconds(2), 1);
    ASSERT_TRUE(journal.complete(*id, done));
    const auto entries = all(journal);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].id, *id);
    const CardOperationRecord& r = *entries[0].operation;
    EXPECT_EQ(r.time, done.time);
    EXPECT_EQ(r.source, done.source);
    EXPECT_EQ(r.address, done.address);
    EXPECT_EQ(r.user, done.user);
    EXPECT_EQ(r.room, done.room);
    EXPECT_EQ(r.checkIn, done.checkIn);
    EXPECT_EQ(r.checkOut, done.checkOut);
    EXPECT_EQ(r.outcome, "replied");
    EXPECT_EQ(r.reply, std::string("OK\xA4\x00\xFF", 5));
    EXPECT_EQ(r.durationMs, 2005);
    EXPECT_EQ(r.replyAfterMs, 31);
    EXPECT_EQ(r.requestId, "req-1");
}

// Attempts that never reached the encoder cost no row each: per client and outcome one summary
// a period, with the count, the first and the last time.
TEST(CardJournal, AFloodOfUnreachedAttemptsIsAFewSummaries) {
    JournalFolder folder;
    TestClock clock;
    CardJournal journal(folder.path(), {}, clock.function());
    journal.open();
    const auto start = clock.now;
    for (int i = 0; i < 3000; ++i) {
        clock.now = start + milliseconds(i * 10);  // 30 s of a flood
        journal.countUnreached("192.0.2.7", "port_unavailable");
        if (i % 3 == 0) {
            journal.countUnreached("192.0.2.8", "queue_full");
        }
    }
    // Still within the period: nothing written yet.
    EXPECT_TRUE(all(journal).empty());
    clock.now = start + seconds(61);
    journal.countUnreached("192.0.2.7", "port_unavailable");  // opens the next period
    const auto entries = all(journal);
    ASSERT_EQ(entries.size(), 2u);
    std::map<std::string, JournalSummary> byClient;
    for (const JournalEntry& entry : entries) {
        ASSERT_TRUE(entry.summary);
        byClient[entry.summary->client] = *entry.summary;
    }
    EXPECT_EQ(byClient["192.0.2.7"].count, 3000u);
    EXPECT_EQ(byClient["192.0.2.7"].outcome, "port_unavailable");
    EXPECT_EQ(byClient["192.0.2.7"].first, start);
    EXPECT_EQ(byClient["192.0.2.7"].last, start + milliseconds(29990));
    EXPECT_EQ(byClient["192.0.2.8"].count, 1000u);
    EXPECT_EQ(byClient["192.0.2.8"].outcome, "queue_full");
}

// The summaries still open when the journal closes are written then, not lost.
TEST(CardJournal, OpenSummariesAreWrittenAtTheClose) {
    JournalFolder folder;
    TestClock clock;
    {
        CardJournal journal(folder.path(), {}, clock.function());
        journal.open();
        journal.countUnreached("operator", "ending");
        journal.countUnreached("operator", "ending");
    }
    CardJournal journal(folder.path(), {}, clock.function());
    const auto entries = all(journal);
    ASSERT_EQ(entries.size(), 1u);
    ASSERT_TRUE(entries[0].summary);
    EXPECT_EQ(entries[0].summary->count, 2u);
}

// Records are kept by time: what the retention removes is gone from the database and its WAL,
// not only from the answers.
TEST(CardJournal, RetentionRemovesOldRecordsFromTheFiles) {
    JournalFolder folder;
    TestClock clock;
    CardJournal::Limits limits;
    limits.days = 30;
    const std::string secret = "room-secret-0777";
    {
        CardJournal journal(folder.path(), limits, clock.function());
        CardOperationRecord old = sample(clock.now, 1);
        old.requestId = secret;
        ASSERT_TRUE(journal.append(old));
        ASSERT_TRUE(journal.append(sample(clock.now + days(20), 2)));
    }
    clock.now += days(40);  // the first is 40 days old, the second 20
    CardJournal journal(folder.path(), limits, clock.function());
    ASSERT_TRUE(journal.append(sample(clock.now, 3)));
    const auto entries = all(journal);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].operation->requestId, "req-2");
    EXPECT_EQ(entries[0].operation->requestId, "req-3");
    const fs::path database = journal.path();
    EXPECT_EQ(wholeFile(database).find(secret), std::string::npos);
    EXPECT_EQ(wholeFile(database.string() + "-wal").find(secret), std::string::npos);
}

// The size cap is a guard: when reached, the oldest records go first, but never one younger than
// the idempotency keys' day, and the journal says how many went.
TEST(CardJournal, TheSizeCapRemovesTheOldestButNoKeyOfTheLastDay) {
    JournalFolder folder;
    TestClock clock;
    CardJournal::Limits limits;
    limits.capBytes = 256 * 1024;
    std::vector<std::string> notices;
    const std::string padding(400, 'x');
    const auto start = clock.now;
    {
        CardJournal journal(folder.path(), limits, clock.function());
        journal.setNoticeReporter([&](const std::string& notice) { notices.push_back(notice); });
        for (int i = 0; i < 2000; ++i) {
            clock.now = start + minutes(i);  // about a day and a half
            CardOperationRecord r = sample(clock.now, i);
            r.message = padding;
            r.idempotencyKey = "key-" + std::to_string(i);
            ASSERT_TRUE(journal.append(r));
        }
    }
    clock.now += hours(2);  // the next hourly look
    CardJournal journal(folder.path(), limits, clock.function());
    journal.setNoticeReporter([&](const std::string& notice) { notices.push_back(notice); });
    journal.open();
    const JournalHealth health = journal.health();
    EXPECT_GT(health.removedByCap, 0u);
    ASSERT_FALSE(notices.empty());
    EXPECT_NE(notices.back().find("size cap"), std::string::npos) << notices.back();
    // Every record of the last day is still there.
    const auto dayAgo = clock.now - hours(24);
    std::size_t expected = 0;
    for (int i = 0; i < 2000; ++i) {
        expected += start + minutes(i) >= dayAgo ? 1 : 0;
    }
    std::size_t lastDay = 0;
    journal.forEachKeyedSince(dayAgo, [&](const CardOperationRecord&) { ++lastDay; });
    EXPECT_EQ(lastDay, expected);
    const auto oldest = all(journal).back().operation->time;
    EXPECT_GT(oldest, start);
}

// A query pages back from the newest by id, and its bounds (time, room) come from the index.
TEST(CardJournal, QueriesPageBackByIdWithinTheirBounds) {
    JournalFolder folder;
    TestClock clock;
    CardJournal journal(folder.path(), {}, clock.function());
    const auto start = clock.now;
    for (int i = 0; i < 10; ++i) {
        CardOperationRecord r = sample(start + minutes(i), i);
        r.room = i % 2 == 0 ? "0101" : "0202";
        ASSERT_TRUE(journal.append(r));
    }
    JournalQuery query;
    query.limit = 3;
    const auto first = journal.query(query);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 3u);
    EXPECT_EQ((*first)[0].operation->requestId, "req-9");
    EXPECT_EQ((*first)[2].operation->requestId, "req-7");
    query.before = first->back().id;
    const auto second = journal.query(query);
    ASSERT_TRUE(second);
    EXPECT_EQ((*second)[0].operation->requestId, "req-6");

    JournalQuery bounded;
    bounded.room = "0202";
    bounded.since = start + minutes(2);
    bounded.until = start + minutes(7);
    std::vector<std::string> ids;
    for (const JournalEntry& entry : all(journal, bounded)) {
        ids.push_back(*entry.operation->requestId);
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"req-7", "req-5", "req-3"}));
}

// Queries share the disk with the card operations' records: beyond their number, a query is
// turned away at once rather than queued.
TEST(CardJournal, AQueryBeyondTheReadersIsTurnedAway) {
    JournalFolder folder;
    TestClock clock;
    CardJournal::Limits none;
    none.readers = 0;
    CardJournal journal(folder.path(), none, clock.function());
    ASSERT_TRUE(journal.append(sample(clock.now, 1)));
    EXPECT_FALSE(journal.query({}).has_value());
}

// A record the journal cannot write is told, once a minute at most, counted, and shown as the
// journal's health; the next write tries again.
TEST(CardJournal, ADatabaseItCannotWriteIsToldAndCounted) {
    JournalFolder folder;
    TestClock clock;
    // A folder where the database should be: no one, root included, opens it as a file.
    fs::create_directories(folder.path() / "journal.sqlite3");
    CardJournal journal(folder.path(), {}, clock.function());
    std::vector<std::string> reports;
    journal.setFailureReporter([&](const std::string& reason) { reports.push_back(reason); });
    // An operation whose start cannot be written is written whole at its end; only what cannot
    // be written then counts as unrecorded, once.
    EXPECT_FALSE(journal.begin(sample(clock.now, 1)));
    EXPECT_FALSE(journal.append(sample(clock.now, 1)));
    EXPECT_FALSE(journal.append(sample(clock.now, 2)));
    EXPECT_FALSE(journal.writable());
    EXPECT_EQ(reports.size(), 1u);
    const JournalHealth health = journal.health();
    EXPECT_FALSE(health.writable);
    EXPECT_EQ(health.unrecorded, 2u);
    EXPECT_NE(health.lastError.find("journal.sqlite3"), std::string::npos) << health.lastError;

    fs::remove(folder.path() / "journal.sqlite3");
    clock.now += minutes(2);
    EXPECT_TRUE(journal.append(sample(clock.now, 3)));
    EXPECT_TRUE(journal.health().lastError.empty());
    EXPECT_EQ(all(journal).size(), 1u);
}

// The journal of old (JSON Lines, rotated) is taken in once: a keyed write's two lines become one
// record, a torn line is skipped, and the files are kept, renamed, until their records are past
// the retention.
TEST(CardJournal, AnOlderJournalIsImportedOnceAndForgottenWithItsRecords) {
    JournalFolder folder;
    TestClock clock;
    fs::create_directories(folder.path());
    CardOperationRecord started = sample(clock.now, 7);
    started.outcome = "started";
    started.reply.reset();
    started.idempotencyKey = "stay-1";
    CardOperationRecord done = sample(clock.now + seconds(2), 7);
    done.idempotencyKey = "stay-1";
    {
        std::ofstream older(folder.path() / "journal.jsonl.1", std::ios::binary);
        older << journalLine(sample(clock.now - hours(1), 1));
    }
    {
        std::ofstream current(folder.path() / "journal.jsonl", std::ios::binary);
        current << journalLine(started) << journalLine(done) << "{\"time\":\"2026-12-16T03:0";
    }
    std::vector<std::string> notices;
    CardJournal::Limits limits;
    limits.days = 10;
    {
        CardJournal journal(folder.path(), limits, clock.function());
        journal.setNoticeReporter([&](const std::string& notice) { notices.push_back(notice); });
        journal.open();
        const auto entries = all(journal);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[1].operation->requestId, "req-1");
        EXPECT_EQ(entries[0].operation->outcome, "replied");
        EXPECT_EQ(entries[0].operation->idempotencyKey, "stay-1");
    }
    EXPECT_FALSE(fs::exists(folder.path() / "journal.jsonl"));
    EXPECT_TRUE(fs::exists(folder.path() / "journal.jsonl.imported"));
    EXPECT_TRUE(fs::exists(folder.path() / "journal.jsonl.1.imported"));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("2 records"), std::string::npos) << notices[0];
    {
        CardJournal again(folder.path(), limits, clock.function());
        again.open();
        EXPECT_EQ(all(again).size(), 2u);
    }
    clock.now += days(11);
    CardJournal later(folder.path(), limits, clock.function());
    later.setNoticeReporter([&](const std::string& notice) { notices.push_back(notice); });
    later.open();
    EXPECT_FALSE(fs::exists(folder.path() / "journal.jsonl.imported"));
    EXPECT_FALSE(fs::exists(folder.path() / "journal.jsonl.1.imported"));
    EXPECT_NE(notices.back().find("deleted"), std::string::npos) << notices.back();
}

// A damaged or tampered row is never trusted: a time no journal writes drops the row, a duration
// no card operation takes drops the number.
TEST(CardJournal, StoredNumbersAreChecked) {
    JournalFolder folder;
    TestClock clock;
    CardJournal journal(folder.path(), {}, clock.function());
    ASSERT_TRUE(journal.append(sample(clock.now, 1)));
    ASSERT_TRUE(journal.append(sample(clock.now, 2)));
    ASSERT_TRUE(journal.append(sample(clock.now, 3)));
    {
        SqliteConnection tamper(journal.path(), false);
        tamper.execute(
            "UPDATE records SET duration_ms = 9223372036854775807, reply_after_ms = -5 "
            "WHERE request_id = 'req-1'");
        tamper.execute("UPDATE records SET time_ms = -1 WHERE request_id = 'req-2'");
        // Year 9999: a time the journal could name, but a system clock of nanoseconds (to 2262)
        // cannot hold.
        tamper.execute("UPDATE records SET time_ms = 253402300799999 WHERE request_id = 'req-3'");
    }
    const auto entries = all(journal);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].operation->requestId, "req-1");
    EXPECT_FALSE(entries[0].operation->durationMs);
    EXPECT_FALSE(entries[0].operation->replyAfterMs);
}

// A write cut short by the program's end (its record never completed) is answered as interrupted
// by the next run, one that finished with its first outcome: the keys of the last day come back
// from the journal's index.
TEST(CardJournal, ARestartKnowsInterruptedAndFinishedKeys) {
    JournalFolder folder;
    TestClock clock;
    {
        CardJournal journal(folder.path(), {}, clock.function());
        CardOperationRecord started = sample(clock.now, 1);
        started.source = OperationSourceKind::Api;
        started.outcome = "started";
        started.reply.reset();
        started.idempotencyKey = "cut-short";
        ASSERT_TRUE(journal.begin(started));
        started.idempotencyKey = "finished";
        const auto id = journal.begin(started);
        ASSERT_TRUE(id);
        CardOperationRecord done = sample(clock.now, 2);
        done.idempotencyKey = "finished";
        ASSERT_TRUE(journal.complete(*id, done));
        CardOperationRecord yesterday = sample(clock.now - hours(25), 3);
        yesterday.idempotencyKey = "too-old";
        ASSERT_TRUE(journal.append(yesterday));
    }
    CardJournal journal(folder.path(), {}, clock.function());
    IdempotencyStore keys(clock.function());
    journal.forEachKeyedSince(clock.now - hours(24), [&](const CardOperationRecord& r) { keys.replay(r); });
    const CardWriteValues values{"0909", "2612160312", "2612171200"};
    const auto deadline = steady_clock::now() + seconds(5);
    // The retry comes from the sender that the records name.
    CardOperationRecord retry = sample(clock.now, 3);
    retry.idempotencyKey = "cut-short";
    EXPECT_EQ(keys.claim(*ScopedIdempotencyKey::of(retry), values, deadline).verdict,
              IdempotencyStore::Verdict::Interrupted);
    retry.idempotencyKey = "finished";
    const auto finished = keys.claim(*ScopedIdempotencyKey::of(retry), values, deadline);
    ASSERT_EQ(finished.verdict, IdempotencyStore::Verdict::Finished);
    EXPECT_EQ(finished.first->reply, std::string("OK\xA4\x00\xFF", 5));
    retry.idempotencyKey = "too-old";
    EXPECT_EQ(keys.claim(*ScopedIdempotencyKey::of(retry), values, deadline).verdict,
              IdempotencyStore::Verdict::Run);
}

}  // namespace
}  // namespace roomcard
