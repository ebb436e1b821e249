#include "app/hand_over_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace roomcard {
namespace {

using namespace std::chrono_literals;

TEST(HandOverQueue, StepRunsOnTheWindowThreadInOrderPerSender) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    const auto windowId = std::this_thread::get_id();
    std::vector<int> order;  // touched on the window thread only
    std::atomic<int> finished{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < 4; ++s) {
        senders.emplace_back([&, s] {
            for (int i = 0; i < 200; ++i) {
                queue.run([&, s, i] {
                    EXPECT_EQ(std::this_thread::get_id(), windowId);
                    order.push_back(s * 1000 + i);
                });
            }
            ++finished;
            queue.wake();
        });
    }
    queue.waitUntil([&] { return finished == 4; });
    for (auto& t : senders) {
        t.join();
    }
    ASSERT_EQ(order.size(), 800u);
    int last[4] = {-1, -1, -1, -1};
    for (int v : order) {
        EXPECT_GT(v % 1000, last[v / 1000]) << "steps of one sender ran out of order";
        last[v / 1000] = v % 1000;
    }
}

TEST(HandOverQueue, RunOnTheWindowThreadIsImmediate) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    bool ran = false;
    queue.run([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(HandOverQueue, ErrorOfAStepReachesTheSender) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    std::atomic<bool> done{false};
    std::string message;
    std::thread sender([&] {
        try {
            queue.run([] { throw std::runtime_error("Unable to insert a line"); });
        } catch (const std::exception& e) {
            message = e.what();
        }
        done = true;
        queue.wake();
    });
    queue.waitUntil([&] { return done.load(); });
    sender.join();
    EXPECT_EQ(message, "Unable to insert a line");
}

// A posted step is not waited for: its sender goes on at once, from the window thread too,
// and the step runs at the window thread's next serving, in order with the handed-over ones.
TEST(HandOverQueue, PostedStepRunsLaterWithoutHoldingItsSender) {
    for (const bool fromWindowThread : {false, true}) {
        SCOPED_TRACE(fromWindowThread ? "posted on the window thread" : "posted by another thread");
        HandOverQueue queue;
        queue.bindToCurrentThread();
        std::vector<std::string> ran;  // window thread only
        const auto send = [&] {
            queue.post([&] { ran.push_back("first"); });
            queue.post([] { throw std::runtime_error("goes to standard error"); });
            queue.post([&] { ran.push_back("second"); });
        };
        if (fromWindowThread) {
            send();
        } else {
            std::thread sender(send);
            sender.join();  // returns although nothing has served the queue yet
        }
        EXPECT_TRUE(ran.empty()) << "a posted step ran before the window thread served it";
        EXPECT_EQ(queue.serve(), 3u);
        EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"})) << "an error stops no later step";
    }
}

TEST(HandOverQueue, PostedStepsLeftAtTheEndAreDropped) {
    auto shared = std::make_shared<int>(0);
    {
        HandOverQueue queue;
        queue.post([shared] { ++*shared; });
        EXPECT_EQ(shared.use_count(), 2);
    }
    EXPECT_EQ(shared.use_count(), 1) << "the queue released the step without running it";
    EXPECT_EQ(*shared, 0);
}

// The window thread waits for a worker that itself waits for the window thread: the wait must
// keep serving, or both would hang.
TEST(HandOverQueue, WindowThreadServesWhileItWaits) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    std::atomic<bool> workerDone{false};
    int value = 0;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            queue.run([&] { ++value; });
        }
        workerDone = true;
        queue.wake();
    });
    queue.waitUntil([&] { return workerDone.load(); });
    worker.join();
    EXPECT_EQ(value, 100);
}

TEST(HandOverQueue, OtherThreadsWaitWithoutServing) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    std::atomic<bool> flag{false};
    std::atomic<bool> sawFlag{false};
    std::thread waiter([&] {
        queue.waitUntil([&] { return flag.load(); });
        sawFlag = true;
    });
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(sawFlag.load());
    flag = true;
    queue.wake();
    waiter.join();
    EXPECT_TRUE(sawFlag.load());
}

TEST(HandOverQueue, WaitForGivesUpAtTheLimit) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    EXPECT_FALSE(queue.waitFor([] { return false; }, 30ms));
    EXPECT_TRUE(queue.waitFor([] { return true; }, 0ms));
}

TEST(HandOverQueue, NotifierIsCalledForEveryHandedOverStep) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    std::atomic<int> notified{0};
    queue.setPostedNotifier([&] { ++notified; });
    std::atomic<bool> done{false};
    std::thread sender([&] {
        queue.run([] {});
        queue.run([] {});
        done = true;
        queue.wake();
    });
    queue.waitUntil([&] { return done.load(); });
    sender.join();
    EXPECT_EQ(notified.load(), 2);
}

}  // namespace
}  // namespace roomcard
