#include "base/card_turn.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/form/hand_over_queue.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;

TEST(CardTurn, TurnsGoInTheOrderAsked) {
    HandOverQueue window;
    window.bindToCurrentThread();
    CardTurn turn(window);
    std::vector<int> order;  // written only by the thread that holds the turn
    std::vector<std::thread> threads;
    {
        auto first = turn.take();
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&, i] {
                auto hold = turn.take();
                order.push_back(i);
            });
            // The next thread asks only once this one is queued.
            EXPECT_TRUE(
                window.waitFor([&] { return turn.waiting() == static_cast<std::size_t>(i + 1); }, 5s));
        }
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(CardTurn, HolderTakesItAgainWithoutWaiting) {
    HandOverQueue window;
    window.bindToCurrentThread();
    CardTurn turn(window);
    std::atomic<bool> otherHasIt{false};
    std::thread other;
    {
        auto outer = turn.take();
        { auto inner = turn.take(); }
        other = std::thread([&] {
            auto hold = turn.take();
            otherHasIt = true;
        });
        EXPECT_TRUE(window.waitFor([&] { return turn.waiting() == 1; }, 5s));
        EXPECT_FALSE(otherHasIt) << "releasing the inner take must not give the turn away";
    }
    other.join();
    EXPECT_TRUE(otherHasIt);
}

// The window thread waits for the turn while the holder waits for the window thread: the wait
// must serve the holder's step, or both hang.
TEST(CardTurn, WaitingWindowThreadServesTheHolder) {
    HandOverQueue window;
    window.bindToCurrentThread();
    CardTurn turn(window);
    std::atomic<bool> holding{false};
    bool stepRan = false;
    std::thread holder([&] {
        auto hold = turn.take();
        holding = true;
        window.run([&] { stepRan = true; });
    });
    EXPECT_TRUE(window.waitFor([&] { return holding.load(); }, 5s));
    {
        auto hold = turn.take();
        EXPECT_TRUE(stepRan);
    }
    holder.join();
}

TEST(CardTurn, NoTwoThreadsHoldItAtOnce) {
    HandOverQueue window;
    window.bindToCurrentThread();
    CardTurn turn(window);
    int inside = 0;  // plain on purpose: only the holder touches it
    int total = 0;
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                auto hold = turn.take();
                EXPECT_EQ(++inside, 1);
                ++total;
                --inside;
            }
            ++finished;
            window.wake();
        });
    }
    window.waitUntil([&] { return finished == 4; });
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(total, 1200);
}

// At the end the turn is closed: the operations waiting for it give up without ever holding it,
// the holder keeps it (and may take it again) until it lets go, and nothing gets it afterwards.
TEST(CardTurn, ClosingAbandonsTheWaitingButNotTheHolder) {
    HandOverQueue window;
    window.bindToCurrentThread();
    CardTurn turn(window);
    std::atomic<int> abandoned{0};
    std::atomic<int> held{0};
    std::vector<std::thread> waiting;
    {
        auto holder = turn.take();
        for (int i = 0; i < 3; ++i) {
            waiting.emplace_back([&] {
                try {
                    auto hold = turn.take();
                    ++held;
                } catch (const CardTurn::Closed&) {
                    ++abandoned;
                }
                window.wake();
            });
        }
        ASSERT_TRUE(window.waitFor([&] { return turn.waiting() == 3; }, 10s));
        turn.close();
        EXPECT_TRUE(window.waitFor([&] { return abandoned == 3; }, 10s));
        EXPECT_NO_THROW({ auto again = turn.take(); }) << "the holder's own sequence takes it again";
    }
    for (auto& t : waiting) {
        t.join();
    }
    EXPECT_EQ(held, 0);
    EXPECT_EQ(turn.waiting(), 0u);
    EXPECT_THROW({ auto late = turn.take(); }, CardTurn::Closed);
}

}  // namespace
}  // namespace roomcard
