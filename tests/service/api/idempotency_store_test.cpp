#include "service/api/idempotency_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace roomcard {
namespace {

using namespace std::chrono;
using Verdict = IdempotencyStore::Verdict;

const CardWriteValues room0909{"0909", "2612160312", "2612171200"};
// Differs from room0909 in the room alone, so one changed value must be enough for a Reused
// verdict.
const CardWriteValues room0910{"0910", "2612160312", "2612171200"};

/// The desk's address: every key below is sent from it unless a case says otherwise.
const std::string desk = "10.0.0.1";

/// `key` as the client at `address` sends it, with the user whose login was right, if any.
ScopedIdempotencyKey from(const std::string& key, const std::string& address = desk,
                          const std::optional<std::string>& user = std::nullopt) {
    CardOperationRecord sender;
    sender.address = address;
    sender.user = user;
    sender.idempotencyKey = key;
    return *ScopedIdempotencyKey::of(sender);
}

class IdempotencyStoreTest : public ::testing::Test {
protected:
    IdempotencyStore::Claim claim(const std::string& key, const CardWriteValues& values = room0909) {
        return claim(from(key), values);
    }
    IdempotencyStore::Claim claim(const ScopedIdempotencyKey& key, const CardWriteValues& values = room0909) {
        return store_.claim(key, values, steady_clock::now() + seconds(30));
    }

    /// The journal's record of the desk's write with `key`.
    CardOperationRecord record(const std::string& key, const std::string& outcome,
                               const CardWriteValues& values = room0909) {
        CardOperationRecord r;
        r.time = now_;
        r.source = OperationSourceKind::Api;
        r.address = desk;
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
    store_.finish(from("k1"), record("k1", "replied"));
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
        store_.finish(from(key), record(key, outcome));
        EXPECT_EQ(claim(key).verdict, verdict);
    }
    ASSERT_EQ(claim("released").verdict, Verdict::Run);
    store_.release(from("released"));
    EXPECT_EQ(claim("released").verdict, Verdict::Run);
}

TEST_F(IdempotencyStoreTest, AKeyIsRememberedFor24Hours) {
    ASSERT_EQ(claim("k").verdict, Verdict::Run);
    store_.finish(from("k"), record("k", "replied"));
    now_ += hours(23) + minutes(59);
    EXPECT_EQ(claim("k").verdict, Verdict::Finished);
    now_ += minutes(1);
    EXPECT_EQ(claim("k").verdict, Verdict::Run);
}

TEST_F(IdempotencyStoreTest, ARepeatWaitsForTheRunningFirstWrite) {
    ASSERT_EQ(claim("k").verdict, Verdict::Run);
    IdempotencyStore::Claim repeat{Verdict::Run, std::nullopt};
    std::thread second([&] { repeat = claim("k"); });
    store_.finish(from("k"), record("k", "no_reply"));
    second.join();
    EXPECT_EQ(repeat.verdict, Verdict::Finished);
    EXPECT_EQ(repeat.first->outcome, "no_reply");

    ASSERT_EQ(claim("slow").verdict, Verdict::Run);
    EXPECT_EQ(store_.claim(from("slow"), room0909, steady_clock::now()).verdict, Verdict::StillRunning);
}

TEST_F(IdempotencyStoreTest, StaysBoundedDroppingTheOldestFinishedKeys) {
    for (const char* key : {"a", "b", "c", "d", "e"}) {
        ASSERT_EQ(claim(key).verdict, Verdict::Run);
        store_.finish(from(key), record(key, "replied"));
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
    old.time -= hours(25);
    store_.replay(old);
    CardOperationRecord withoutKey = record("x", "started");
    withoutKey.idempotencyKey.reset();
    store_.replay(withoutKey);

    EXPECT_EQ(claim("cut").verdict, Verdict::Interrupted);
    EXPECT_EQ(claim("cut", room0910).verdict, Verdict::Reused);
    EXPECT_EQ(claim("done").verdict, Verdict::Finished);
    EXPECT_EQ(claim("retry").verdict, Verdict::Run);
    EXPECT_EQ(claim("old").verdict, Verdict::Run);
    // An earlier run's keys stay their senders' too.
    EXPECT_EQ(claim(from("cut", "10.0.0.2")).verdict, Verdict::Run);
    EXPECT_EQ(claim(from("done", desk, "frontdesk")).verdict, Verdict::Run);
}

// A client that knows or guesses a desk's key and sends it first, with the desk's values or with
// others, neither takes the desk's answer nor gets the desk's write refused.
TEST_F(IdempotencyStoreTest, AKeyIsItsSendersAlone) {
    const std::string key = "stay-4711-card-1";
    ASSERT_EQ(claim(key).verdict, Verdict::Run);
    store_.finish(from(key), record(key, "replied"));
    const struct {
        const char* name;
        ScopedIdempotencyKey key;
        CardWriteValues values;
        Verdict verdict;
    } cases[] = {
        {"the desk's repeat", from(key), room0909, Verdict::Finished},
        {"the desk's key with other values", from(key), room0910, Verdict::Reused},
        {"another address, the same values", from(key, "10.0.0.2"), room0909, Verdict::Run},
        {"another address, other values", from(key, "10.0.0.2"), room0910, Verdict::Run},
        {"the desk's address with a user", from(key, desk, "frontdesk"), room0909, Verdict::Run},
        {"the desk's address with an empty user", from(key, desk, ""), room0909, Verdict::Run},
        {"a user name that runs into the key", from("-4711-card-1", desk, "stay"), room0909, Verdict::Run},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(claim(c.key, c.values).verdict, c.verdict);
        if (c.verdict == Verdict::Run) {
            // As a write that never reached the encoder: the store stays within its bound.
            store_.release(c.key);
        }
    }
}

// Desks that go on sending keyed writes while the encoder is missing, after a card was written
// with a key that is still kept: each of their keys comes and goes, and leaves nothing behind.
TEST_F(IdempotencyStoreTest, WhatItHoldsFollowsTheKeysItKeeps) {
    const auto deadline = steady_clock::now() + seconds(30);
    const struct {
        const char* name;
        std::function<void(IdempotencyStore&, const std::string& key)> comeAndGo;
        std::size_t held;  ///< keys held afterwards, the kept one included
    } ways[] = {
        {"released",
         [&](IdempotencyStore& store, const std::string& key) {
             ASSERT_EQ(store.claim(from(key), room0909, deadline).verdict, Verdict::Run);
             store.release(from(key));
         },
         1},
        {"finished without the encoder",
         [&](IdempotencyStore& store, const std::string& key) {
             ASSERT_EQ(store.claim(from(key), room0909, deadline).verdict, Verdict::Run);
             store.finish(from(key), record(key, "port_unavailable"));
         },
         1},
        {"one key claimed and released again and again",
         [&](IdempotencyStore& store, const std::string&) {
             ASSERT_EQ(store.claim(from("again"), room0909, deadline).verdict, Verdict::Run);
             store.release(from("again"));
         },
         1},
        {"an earlier run's, ended without the encoder",
         [&](IdempotencyStore& store, const std::string& key) {
             store.replay(record(key, "started"));
             store.replay(record(key, "port_unavailable"));
         },
         1},
        {"an earlier run's one key, started again and again",
         [&](IdempotencyStore& store, const std::string&) { store.replay(record("again", "started")); }, 2},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        IdempotencyStore store([this] { return now_; }, {hours(24), 100000});
        ASSERT_EQ(store.claim(from("kept"), room0909, deadline).verdict, Verdict::Run);
        store.finish(from("kept"), record("kept", "replied"));
        for (int i = 0; i < 1000; ++i) {
            way.comeAndGo(store, "key-" + std::to_string(i));
            now_ += milliseconds(10);
        }
        EXPECT_EQ(store.size(), way.held);
        EXPECT_EQ(store.ageOrderSize(), way.held);
        EXPECT_EQ(store.claim(from("kept"), room0909, deadline).verdict, Verdict::Finished);

        // A day on, the expired keys go with the next claim, and only the new key is held.
        now_ += hours(24);
        ASSERT_EQ(store.claim(from("a day on"), room0909, deadline).verdict, Verdict::Run);
        EXPECT_EQ(store.size(), 1u);
        EXPECT_EQ(store.ageOrderSize(), 1u);
    }
}

}  // namespace
}  // namespace roomcard
