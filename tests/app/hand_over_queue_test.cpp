#include "app/form/hand_over_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(HandOverQueue, NotifierIsCalledForEveryHandedOverStepThatFindsTheQueueEmpty) {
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

    // Steps posted behind one that has not been served yet are run by the serving the first
    // one asked for; the event loop is not asked again for each.
    std::vector<int> ran;  // window thread only
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            queue.post([&ran, i] { ran.push_back(i); });
        }
    });
    poster.join();
    EXPECT_EQ(notified.load(), 3);
    EXPECT_EQ(queue.serve(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    queue.post([] {});
    EXPECT_EQ(notified.load(), 4) << "a step into the emptied queue must ask for a serving again";
}

// The headless event loop gathers posted traces; what a sender waits for must not wait with them.
TEST(HandOverQueue, AGatheringEndsAtOnceForAWaitedStepOrAWakeAndKeepsTheOrder) {
    const auto gather = std::chrono::seconds(60);
    for (const bool byWake : {false, true}) {
        SCOPED_TRACE(byWake ? "ended by wake()" : "ended by a step its sender waits for");
        HandOverQueue queue;
        queue.bindToCurrentThread();
        std::vector<std::string> order;  // window thread only
        queue.post([&] { order.push_back("first"); });
        queue.serveOrGather(gather);  // runs it; the next call gathers
        ASSERT_EQ(order, (std::vector<std::string>{"first"}));

        std::thread sender([&] {
            queue.post([&] { order.push_back("posted"); });
            if (byWake) {
                queue.wake();
            } else {
                queue.run([&] { order.push_back("waited for"); });
            }
        });
        const auto start = std::chrono::steady_clock::now();
        while (order.size() < (byWake ? 2u : 3u)) {
            ASSERT_LT(std::chrono::steady_clock::now() - start, gather) << "the gathering ran to its end";
            queue.serveOrGather(gather);
        }
        sender.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, gather) << "the gathering ran to its end";
        const std::vector<std::string> expected =
            byWake ? std::vector<std::string>{"first", "posted"}
                   : std::vector<std::string>{"first", "posted", "waited for"};
        EXPECT_EQ(order, expected);
    }
}

TEST(HandOverQueue, StepsPostedWhileGatheringRunAtItsEndInOrder) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    std::vector<int> ran;  // window thread only
    queue.post([&] { ran.push_back(0); });
    queue.serveOrGather(5ms);
    std::thread poster([&] {
        for (int i = 1; i <= 50; ++i) {
            queue.post([&ran, i] { ran.push_back(i); });
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ran.size() < 51 && std::chrono::steady_clock::now() < deadline) {
        queue.serveOrGather(5ms);
    }
    poster.join();
    ASSERT_EQ(ran.size(), 51u);
    for (int i = 0; i <= 50; ++i) {
        EXPECT_EQ(ran[i], i);
    }
}

TEST(HandOverQueue, PostedStepsKeepTheirPlaceAmongWaitingOnes) {
    // Each sender posts two steps and then runs one: post() returns while the window thread is
    // not serving, and the waiting step runs only after the sender's posted ones.
    HandOverQueue queue;
    queue.bindToCurrentThread();
    std::vector<std::string> order;  // window thread only
    std::atomic<int> posted{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> senders;
    for (int s = 0; s < 3; ++s) {
        senders.emplace_back([&, s] {
            const std::string name = std::to_string(s);
            queue.post([&, name] { order.push_back(name + " posted 1"); });
            queue.post([&, name] { order.push_back(name + " posted 2"); });
            ++posted;
            queue.wake();
            queue.run([&, name] { order.push_back(name + " run"); });
            ++finished;
            queue.wake();
        });
    }
    // Posting never waits for the window thread, which serves nothing until all have posted.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (posted < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(posted, 3);
    EXPECT_TRUE(order.empty());
    queue.waitUntil([&] { return finished == 3; });
    for (auto& t : senders) {
        t.join();
    }
    ASSERT_EQ(order.size(), 9u);
    for (int s = 0; s < 3; ++s) {
        const std::string name = std::to_string(s);
        const auto at = [&](const std::string& what) {
            return std::find(order.begin(), order.end(), name + " " + what) - order.begin();
        };
        EXPECT_LT(at("posted 1"), at("posted 2"));
        EXPECT_LT(at("posted 2"), at("run"));
        EXPECT_LT(at("run"), 9);
    }
}

TEST(HandOverQueue, AFailingPostedStepLeavesTheRestRunning) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    std::vector<int> ran;
    queue.post([&] { ran.push_back(1); });
    queue.post([] { throw std::runtime_error("Unable to insert a line"); });
    queue.post([&] { ran.push_back(3); });
    EXPECT_TRUE(ran.empty()) << "a step posted on the window thread waits its turn";
    EXPECT_EQ(queue.serve(), 3u);
    EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(HandOverQueue, IdleNotifierFollowsEachBatchOfSteps) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    std::vector<std::string> events;
    queue.setIdleNotifier([&] { events.push_back("idle"); });
    EXPECT_EQ(queue.serve(), 0u);
    EXPECT_TRUE(events.empty()) << "nothing ran, so nothing to flush";
    queue.post([&] { events.push_back("a"); });
    queue.post([&] { events.push_back("b"); });
    std::thread sender([&] { queue.run([&] { events.push_back("c"); }); });
    queue.waitUntil([&] {
        return events.size() >= 3 && events.back() == "idle" &&
               std::count(events.begin(), events.end(), "c") == 1;
    });
    sender.join();
    const std::vector<std::string> steps(events.begin(), std::remove(events.begin(), events.end(), "idle"));
    EXPECT_EQ(steps, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(events.back(), "idle");
    EXPECT_NE(events.front(), "idle");
}

// The headless loop checks its end flag and then waits: a signal's wake() that falls between
// the two must still end that wait, or the program would not end until the next request.
TEST(HandOverQueue, AWakeBeforeTheEventLoopWaitsEndsThatWait) {
    const auto limit = std::chrono::seconds(60);
    for (const bool gathering : {false, true}) {
        SCOPED_TRACE(gathering ? "serveOrGather" : "serveOrWait");
        HandOverQueue queue;
        queue.bindToCurrentThread();
        if (gathering) {
            queue.post([] {});
            queue.serveOrGather(limit);  // runs it, so the next call gathers
        }
        std::thread signal([&] { queue.wake(); });
        signal.join();
        const auto start = std::chrono::steady_clock::now();
        if (gathering) {
            queue.serveOrGather(limit);
        } else {
            queue.serveOrWait(limit);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, limit) << "the wake() was lost";
    }
}

TEST(HandOverQueue, EventLoopWithoutLimitWaitsForAStep) {
    HandOverQueue queue;
    queue.bindToCurrentThread();
    bool ran = false;
    std::thread sender([&] { queue.post([&] { ran = true; }); });
    queue.serveOrWait();  // returns once the step has been queued, having run it
    sender.join();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace roomcard
