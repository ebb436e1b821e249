#include "service/http/request_threads.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "app/form/hand_over_queue.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;

/// Counts arrivals; lets each arrival wait (ten seconds at most) until `expected` have arrived.
struct Meeting {
    std::mutex mutex;
    std::condition_variable changed;
    int arrived = 0;
    std::set<std::thread::id> threads;

    bool arriveAndWaitForAll(int expected) {
        std::unique_lock lock(mutex);
        ++arrived;
        threads.insert(std::this_thread::get_id());
        changed.notify_all();
        return changed.wait_for(lock, 10s, [&] { return arrived >= expected; });
    }
};

TEST(RequestThreads, WorkNeverWaitsBehindOtherWork) {
    HandOverQueue window;
    RequestThreads threads(window, 2);
    // Leave idle threads behind first, so that the next round mixes reused and new threads.
    for (int i = 0; i < 3; ++i) {
        threads.run([] {});
    }
    threads.waitUntilAllEnded();

    constexpr int count = 8;
    Meeting meeting;
    std::atomic<int> metAll{0};
    for (int i = 0; i < count; ++i) {
        threads.run([&] {
            if (meeting.arriveAndWaitForAll(count)) {
                ++metAll;
            }
        });
    }
    threads.waitUntilAllEnded();
    EXPECT_EQ(metAll, count) << "every piece of work must run at the same time as the others";
    EXPECT_EQ(meeting.threads.size(), static_cast<std::size_t>(count));
}

TEST(RequestThreads, EscapingErrorIsReportedAndTheThreadServesOn) {
    HandOverQueue window;
    RequestThreads threads(window, 1);
    threads.run([] { throw std::runtime_error("fault in a handler"); });
    threads.waitUntilAllEnded();
    EXPECT_EQ(threads.running(), 0u);
    std::atomic<bool> ran{false};
    threads.run([&] { ran = true; });
    threads.waitUntilAllEnded();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace roomcard
