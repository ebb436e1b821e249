#include "service/api/card_journal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "service/api/idempotency_store.h"
#include "service/api/journal_line.h"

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
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

CardOperationRecord sample(int n) {
    CardOperationRecord r;
    r.time = sys_days{year{2026} / 12 / 16} + hours{3} + minutes{n};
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

std::vector<CardOperationRecord> readAll(const CardJournal& journal) {
    std::vector<CardOperationRecord> records;
    journal.forEachRecord([&](const CardOperationRecord& r) { records.push_back(r); });
    return records;
}

TEST(CardJournal, KeepsEveryFieldExactly) {
    JournalFolder folder;
    CardJournal journal(folder.path());
    CardOperationRecord read = sample(2);
    read.source = OperationSourceKind::Operator;
    read.address.reset();
    read.user.reset();
    read.operation = "read";
    read.room.reset();
    read.outcome = "port_lost";
    read.reply.reset();
    read.message = "COM2 (/dev/pts/3) was lost during the card operation: End of file.";
    read.idempotencyKey = "k:1";
    ASSERT_TRUE(journal.append(sample(1)));
    ASSERT_TRUE(journal.append(read));
    const auto records = readAll(journal);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(journalLine(records[0]), journalLine(sample(1)));
    EXPECT_EQ(records[0].reply, std::string("OK\xA4\x00\xFF", 5));
    EXPECT_EQ(journalLine(records[1]), journalLine(read));
    EXPECT_FALSE(records[1].room.has_value());
}

// The file is read by other programs and by earlier versions of this one: its lines stay these
// bytes, keys in order, absent values as null, text that is not UTF-8 replaced, never dropped.
TEST(CardJournal, WritesTheFileByteForByte) {
    JournalFolder folder;
    CardOperationRecord mangled = sample(2);
    mangled.source = OperationSourceKind::Operator;
    mangled.address.reset();
    mangled.user = std::string("d\xFFsk");
    mangled.operation = "read";
    mangled.room.reset();
    mangled.checkIn.reset();
    mangled.checkOut.reset();
    mangled.outcome = "no_reply";
    mangled.reply.reset();
    mangled.replyAfterMs.reset();
    mangled.durationMs.reset();
    mangled.message = "no reply";
    mangled.idempotencyKey = "k:1";
    {
        CardJournal journal(folder.path());
        ASSERT_TRUE(journal.append(sample(1)));
        ASSERT_TRUE(journal.append(mangled));
    }
    std::ifstream in(folder.path() / "journal.jsonl", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(
        bytes,
        "{\"checkin\":\"2612160312\",\"checkout\":\"2612171200\",\"duration_ms\":2005,"
        "\"idempotency_key\":null,\"message\":null,\"operation\":\"write\",\"outcome\":\"replied\","
        "\"reply_after_ms\":31,\"reply_hex\":\"4f4ba400ff\",\"request_id\":\"req-1\",\"room\":\"0909\","
        "\"source\":{\"address\":\"192.0.2.7\",\"kind\":\"http\",\"user\":\"desk\"},"
        "\"time\":\"2026-12-16T03:01:00.000Z\"}\n"
        "{\"checkin\":null,\"checkout\":null,\"duration_ms\":null,\"idempotency_key\":\"k:1\","
        "\"message\":\"no reply\",\"operation\":\"read\",\"outcome\":\"no_reply\",\"reply_after_ms\":null,"
        "\"reply_hex\":null,\"request_id\":\"req-2\",\"room\":null,"
        "\"source\":{\"address\":null,\"kind\":\"operator\",\"user\":\"d\xEF\xBF\xBDsk\"},"
        "\"time\":\"2026-12-16T03:02:00.000Z\"}\n");
}

// A run cut off in the middle of a write leaves half a line at the end: it is skipped, and the
// next run's records are not glued to it.
TEST(CardJournal, SkipsATornLastRecordAndWritesOnAfterIt) {
    JournalFolder folder;
    {
        CardJournal journal(folder.path());
        ASSERT_TRUE(journal.append(sample(1)));
        ASSERT_TRUE(journal.append(sample(2)));
    }
    const std::string whole = journalLine(sample(3));
    {
        std::ofstream out(folder.path() / "journal.jsonl", std::ios::binary | std::ios::app);
        out << whole.substr(0, whole.size() / 2);
    }
    CardJournal reopened(folder.path());
    ASSERT_EQ(readAll(reopened).size(), 2u);
    ASSERT_TRUE(reopened.append(sample(4)));
    const auto records = readAll(reopened);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[2].requestId, "req-4");
}

TEST(CardJournal, RotatesBySizeKeepingTheNewestFiles) {
    JournalFolder folder;
    const std::size_t lineSize = journalLine(sample(10)).size();
    CardJournal journal(folder.path(), {lineSize * 3, 3});
    for (int n = 10; n < 30; ++n) {
        ASSERT_TRUE(journal.append(sample(n)));
    }
    EXPECT_TRUE(fs::exists(folder.path() / "journal.jsonl.2"));
    EXPECT_FALSE(fs::exists(folder.path() / "journal.jsonl.3"));
    for (const char* name : {"journal.jsonl", "journal.jsonl.1", "journal.jsonl.2"}) {
        EXPECT_LE(fs::file_size(folder.path() / name), lineSize * 3) << name;
    }
    const auto records = readAll(journal);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().requestId, "req-29");
    for (std::size_t i = 1; i < records.size(); ++i) {
        EXPECT_EQ(records[i].time - records[i - 1].time, minutes{1}) << "records kept in order, none missing";
    }
}

TEST(CardJournal, TellsOnceWhenItCannotBeWritten) {
    JournalFolder folder;
    fs::create_directories(folder.path());
    std::ofstream(folder.path() / "not-a-folder") << "x";
    CardJournal journal(folder.path() / "not-a-folder" / "journal");
    std::vector<std::string> reports;
    journal.setFailureReporter([&](const std::string& reason) { reports.push_back(reason); });
    EXPECT_FALSE(journal.writable());
    EXPECT_FALSE(journal.append(sample(1)));
    EXPECT_FALSE(journal.append(sample(2)));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("not-a-folder"), std::string::npos) << reports[0];
    EXPECT_FALSE(journal.lastFailure().empty());
}

// The key's promise across a restart: a write journalled as started and never finished is
// answered as interrupted by the next run, one that finished with its first outcome.
TEST(CardJournal, ARestartKnowsInterruptedAndFinishedKeys) {
    JournalFolder folder;
    const auto now = sys_days{year{2026} / 12 / 16} + hours{4};
    {
        CardJournal journal(folder.path());
        CardOperationRecord started = sample(1);
        started.source = OperationSourceKind::Api;
        started.outcome = "started";
        started.reply.reset();
        started.idempotencyKey = "cut-short";
        ASSERT_TRUE(journal.append(started));
        started.idempotencyKey = "finished";
        ASSERT_TRUE(journal.append(started));
        CardOperationRecord done = sample(2);
        done.idempotencyKey = "finished";
        ASSERT_TRUE(journal.append(done));
    }
    CardJournal journal(folder.path());
    IdempotencyStore keys([&] { return now; });
    journal.forEachRecord([&](const CardOperationRecord& r) { keys.replay(r); });
    const CardWriteValues values{"0909", "2612160312", "2612171200"};
    const auto deadline = steady_clock::now() + seconds(5);
    // The retry comes from the sender that the records name.
    CardOperationRecord retry = sample(3);
    retry.idempotencyKey = "cut-short";
    EXPECT_EQ(keys.claim(*ScopedIdempotencyKey::of(retry), values, deadline).verdict,
              IdempotencyStore::Verdict::Interrupted);
    retry.idempotencyKey = "finished";
    const auto finished = keys.claim(*ScopedIdempotencyKey::of(retry), values, deadline);
    ASSERT_EQ(finished.verdict, IdempotencyStore::Verdict::Finished);
    EXPECT_EQ(finished.first->reply, std::string("OK\xA4\x00\xFF", 5));
}

}  // namespace
}  // namespace roomcard
