/*
 * Checks the store that decides, for each idempotency key, whether a card write runs or gets an
 * earlier answer. A claim answered with Run makes the caller responsible for the key until it
 * calls finish or release, and later claims are judged by what it reported. Replay builds the same
 * memory from journal records. The age of keys follows a wall clock that the tests move by hand,
 * while the deadline of a waiting claim uses the real steady clock.
 */
#include "service/api/idempotency_store.h"

#include <gtest/gtest.h>

#include <thread>

namespace roomcard {
namespace {

using namespace std::chrono;
using Verdict = IdempotencyStore::Verdict;

const CardWriteValues room0909{"0909", "2612160312", "2612171200"};
// Differs from room0909 in the room alone, so one changed value must be enough for a Reused
// verdict.
const CardWriteValues room0910{"0910", "2612160312", "2612171200"};

class IdempotencyStoreTest : public ::testing::Test {
protected:
    IdempotencyStore::Claim claim(const std::string& key, const CardWriteValues& values = room0909) {
        // The half minute only limits how long a claim may wait behind a running write with the
        // same key.
        return store_.claim(key, values, steady_clock::now() + seconds(30));
    }

    CardOperationRecord record(const std::string& key, const std::string& outcome,
                               const CardWriteValues& values = room0909) {
        CardOperationRecord r;
        r.time = now_;
        r.source = OperationSourceKind::Api;
        r.operation = "write";
        r.room = values.room;
        r.checkIn = values.checkIn;
        r.checkOut = values.checkOut;
        r.outcome = outcome;
        r.idempotencyKey = key;
        if (outcome == "replied") {
            r.reply = "OK";
        }
        return r;
    }

    // Declared before store_ because members are initialised in this order, and the store's clock
    // function reads now_.
    system_clock::time_point now_ = sys_days{year{2026} / 12 / 16};
    // Keys are kept for 24 hours, and no more than three of them, so that five are enough to make
    // the store drop some.
    IdempotencyStore store_{[this] { return now_; }, {hours(24), 3}};
};

TEST_F(IdempotencyStoreTest, SameKeyAndValuesGetTheFirstOutcomeOtherValuesAreRefused) {
    ASSERT_EQ(claim("k1").verdict, Verdict::Run);
    store_.finish("k1", record("k1", "replied"));
    const auto repeat = claim("k1");
    ASSERT_EQ(repeat.verdict, Verdict::Finished);
    EXPECT_EQ(repeat.first->reply, "OK");
    EXPECT_EQ(claim("k1", room0910).verdict, Verdict::Reused);
    EXPECT_EQ(claim("k2", room0910).verdict, Verdict::Run) << "keys are independent";
}

// A retry after an answer that never used the encoder must run, or a desk whose first try met
// an unplugged encoder could never write that key.
TEST_F(IdempotencyStoreTest, OnlyOutcomesThatUsedTheEncoderAreKept) {
    const std::pair<const char*, Verdict> cases[] = {
        {"replied", Verdict::Finished},     {"no_reply", Verdict::Finished}, {"port_lost", Verdict::Finished},
        {"port_unavailable", Verdict::Run}, {"ending", Verdict::Run},        {"internal_error", Verdict::Run},
    };
    for (const auto& [outcome, verdict] : cases) {
        SCOPED_TRACE(outcome);
        const std::string key = std::string("key-") + outcome;
        ASSERT_EQ(claim(key).verdict, Verdict::Run);
        store_.finish(key, record(key, outcome));
        // The second claim shows what finish kept. Run means that the key was forgotten and the
        // write may be tried again.
        EXPECT_EQ(claim(key).verdict, verdict);
    }
    ASSERT_EQ(claim("released").verdict, Verdict::Run);
    store_.release("released");
    EXPECT_EQ(claim("released").verdict, Verdict::Run);
}

TEST_F(IdempotencyStoreTest, AKeyIsRememberedFor24Hours) {
    ASSERT_EQ(claim("k").verdict, Verdict::Run);
    store_.finish("k", record("k", "replied"));
    now_ += hours(23) + minutes(59);
    EXPECT_EQ(claim("k").verdict, Verdict::Finished);
    // This makes exactly 24 hours, so the limit itself already counts as expired.
    now_ += minutes(1);
    EXPECT_EQ(claim("k").verdict, Verdict::Run);
}

TEST_F(IdempotencyStoreTest, ARepeatWaitsForTheRunningFirstWrite) {
    ASSERT_EQ(claim("k").verdict, Verdict::Run);
    // Starts as Run, a verdict the check below rejects, so a claim that never stored its result
    // cannot pass unnoticed.
    IdempotencyStore::Claim repeat{Verdict::Run, std::nullopt};
    std::thread second([&] { repeat = claim("k"); });
    // The second thread may claim before or after this call. It either waits and is woken or finds
    // the outcome ready, and both must end in Finished.
    store_.finish("k", record("k", "no_reply"));
    second.join();
    EXPECT_EQ(repeat.verdict, Verdict::Finished);
    EXPECT_EQ(repeat.first->outcome, "no_reply");

    ASSERT_EQ(claim("slow").verdict, Verdict::Run);
    // The deadline has already passed, so the claim gives up at once while the first write is
    // still open.
    EXPECT_EQ(store_.claim("slow", room0909, steady_clock::now()).verdict, Verdict::StillRunning);
}

TEST_F(IdempotencyStoreTest, StaysBoundedDroppingTheOldestFinishedKeys) {
    for (const char* key : {"a", "b", "c", "d", "e"}) {
        ASSERT_EQ(claim(key).verdict, Verdict::Run);
        store_.finish(key, record(key, "replied"));
        // The step gives each key its own age, so it is clear which ones are the oldest.
        now_ += seconds(1);
    }
    EXPECT_LE(store_.size(), 3u);
    EXPECT_EQ(claim("e").verdict, Verdict::Finished);
    EXPECT_EQ(claim("a").verdict, Verdict::Run);
}

TEST_F(IdempotencyStoreTest, ReplayOfAnEarlierRunsJournal) {
    store_.replay(record("cut", "started"));
    store_.replay(record("done", "started"));
    store_.replay(record("done", "replied"));
    store_.replay(record("retry", "started"));
    store_.replay(record("retry", "port_unavailable"));
    CardOperationRecord old = record("old", "started");
    // At 25 hours the record is past the 24-hour limit, so replay must not bring its key back as
    // interrupted.
    old.time -= hours(25);
    store_.replay(old);
    CardOperationRecord withoutKey = record("x", "started");
    // A record without a key has nothing to be remembered under, and replay has to cope with it.
    withoutKey.idempotencyKey.reset();
    store_.replay(withoutKey);

    EXPECT_EQ(claim("cut").verdict, Verdict::Interrupted);
    EXPECT_EQ(claim("cut", room0910).verdict, Verdict::Reused);
    EXPECT_EQ(claim("done").verdict, Verdict::Finished);
    EXPECT_EQ(claim("retry").verdict, Verdict::Run);
    EXPECT_EQ(claim("old").verdict, Verdict::Run);
}

}  // namespace
}  // namespace roomcard
