#include "encoder/reusable_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace roomcard {
namespace {

using namespace std::chrono_literals;

TEST(ReusableThread, RunsEveryJobOnOneThreadOfItsOwnAndJoinWaitsForEachToReturn) {
    ReusableThread thread;
    std::vector<std::thread::id> ranOn;
    for (int job = 0; job < 3; ++job) {
        bool finished = false;
        thread.start([&] {
            // Long enough that a join which did not wait would see the job unfinished.
            std::this_thread::sleep_for(20ms);
            ranOn.push_back(std::this_thread::get_id());
            finished = true;
        });
        EXPECT_TRUE(thread.busy());
        thread.join();
        EXPECT_FALSE(thread.busy());
        EXPECT_TRUE(finished) << "job " << job;
    }
    ASSERT_EQ(ranOn.size(), 3u);
    EXPECT_NE(ranOn[0], std::this_thread::get_id());
    EXPECT_EQ(ranOn[1], ranOn[0]);
    EXPECT_EQ(ranOn[2], ranOn[0]);
}

TEST(ReusableThread, WhatAJobHeldIsReleasedBeforeItsJoinReturns) {
    // The port's jobs refer to the cycle that the joiner destroys right after the join.
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    ReusableThread thread;
    thread.start([held = std::move(held)] { (void)*held; });
    thread.join();
    EXPECT_TRUE(watch.expired());
}

TEST(ReusableThread, GoingAwayWaitsForAJobStillRunning) {
    std::atomic<bool> finished{false};
    std::mutex mutex;
    std::condition_variable changed;
    bool started = false;
    {
        ReusableThread thread;
        thread.start([&] {
            {
                std::lock_guard lock(mutex);
                started = true;
            }
            changed.notify_all();
            std::this_thread::sleep_for(50ms);
            finished = true;
        });
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return started; }));
    }
    EXPECT_TRUE(finished);
}

TEST(ReusableThread, JoinWithoutAJobReturnsAtOnceAndAnUnusedThreadGoesQuietly) {
    ReusableThread thread;
    EXPECT_FALSE(thread.busy());
    thread.join();
    EXPECT_FALSE(thread.busy());
}

}  // namespace
}  // namespace roomcard
