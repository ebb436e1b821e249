// The order of the card queue's turns and each address's share of its places, without sockets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/http/card_queue_order.h"

namespace roomcard {
namespace {

/// One step on the order. A waiter is named by its address's letter and a number ("a1"), so
/// that what an outcome shows reads as who got the turn.
struct Step {
    // Take and End act on the order as a whole and ignore `waiter`; Add and Leave need it, since
    // its first character becomes the address.
    enum Kind { Add, Take, Leave, End } kind;
    std::string waiter;
};

Step add(std::string waiter) {
    return {Step::Add, std::move(waiter)};
}
Step leave(std::string waiter) {
    return {Step::Leave, std::move(waiter)};
}
const Step take{Step::Take, ""};
const Step end{Step::End, ""};

/// What each step came to: an add "" or its refusal, a take the waiter (or "none"), a leave ""
/// or "absent", the end every waiter in the order of their turns.
std::vector<std::string> run(CardQueueLimits limits, const std::vector<Step>& steps) {
    // Built anew for each call, so the waiters and turns of one case cannot reach the next.
    CardQueueOrder<std::string> order(limits);
    std::vector<std::string> outcomes;
    for (const Step& step : steps) {
        // The first letter is the address, so "a1" and "a5" count against the same share. Position
        // 0 is valid for a string of any length, so steps that name no waiter pass here without an
        // exception.
        const std::string address = step.waiter.substr(0, 1);
        switch (step.kind) {
            case Step::Add: {
                const auto refusal = order.add(address, step.waiter);
                // Only ShareFull is told apart; whatever other refusal comes back reads as "queue
                // full", so a new kind of refusal would need its own text here.
                outcomes.push_back(!refusal                                  ? ""
                                   : *refusal == CardQueueRefusal::ShareFull ? "share full"
                                                                             : "queue full");
                break;
            }
            case Step::Take:
                // With nobody waiting the result is empty; "none" keeps an entry for the step, so
                // outcomes and steps stay aligned.
                outcomes.push_back(order.takeNext().value_or("none"));
                break;
            case Step::Leave:
                outcomes.push_back(order.remove(address, step.waiter) ? "" : "absent");
                break;
            case Step::End: {
                std::string all;
                for (const std::string& waiter : order.takeAll()) {
                    all += (all.empty() ? "" : " ") + waiter;
                }
                outcomes.push_back(all);
                // The joined text shows who was handed over, not whether someone stayed behind,
                // hence the count. A failure here does not stop the run, so the steps after an end
                // are still carried out.
                EXPECT_EQ(order.waiting(), 0u);
                break;
            }
        }
    }
    return outcomes;
}

// `outcomes` needs one entry for each step, at the same index, because run() reports every step,
// even an add that succeeded.
struct OrderCase {
    const char* name;
    CardQueueLimits limits;
    std::vector<Step> steps;
    std::vector<std::string> outcomes;
};

// In the first case a1 to a4 fill the share of "a" and a5 is refused, yet b1 gets in. The round
// then holds a and b: a1 is taken, a goes behind b, b1 follows, and a2, a3 and a4 come out in a
// row once b has run dry.
TEST(CardQueueOrder, TurnsGoRoundTheAddressesEachWithinItsShare) {
    // First the places in the whole queue, then those of one address. No case with these limits
    // has more than six waiting, so a refusal there can only come from the share; the case with
    // {6, 4} reaches the whole queue's limit instead, with a4 refused while "a" holds three of its
    // four.
    const CardQueueLimits usual{16, 4};
    const OrderCase cases[] = {
        {"one address over its share, another still gets in and its turn comes second",
         usual,
         {add("a1"), add("a2"), add("a3"), add("a4"), add("a5"), add("b1"), take, take, take, take, take,
          take},
         {"", "", "", "", "share full", "", "a1", "b1", "a2", "a3", "a4", "none"}},
        {"a share is of the waiting places: a taken turn frees one",
         usual,
         {add("a1"), add("a2"), add("a3"), add("a4"), take, add("a5"), add("a6")},
         {"", "", "", "", "a1", "", "share full"}},
        {"two addresses interleave, first come first served within each",
         usual,
         {add("a1"), add("a2"), add("a3"), add("b1"), add("b2"), take, take, take, take, take},
         {"", "", "", "", "", "a1", "b1", "a2", "b2", "a3"}},
        {"three addresses interleave; one that runs dry drops out of the round",
         usual,
         {add("a1"), add("a2"), add("b1"), add("c1"), add("c2"), add("c3"), take, take, take, take, take,
          take},
         {"", "", "", "", "", "", "a1", "b1", "c1", "a2", "c2", "c3"}},
        {"an address that has just had its turn waits behind one that came meanwhile",
         usual,
         {add("a1"), add("a2"), take, add("b1"), take, take},
         {"", "", "a1", "", "a2", "b1"}},
        {"an address that leaves gives up its place in the round; back, it comes last",
         usual,
         {add("a1"), add("a2"), add("b1"), add("b2"), leave("a1"), leave("a2"), add("a3"), take, take, take},
         {"", "", "", "", "", "", "", "b1", "a3", "b2"}},
        {"a waiter that leaves from the middle keeps its address's others in place",
         usual,
         {add("a1"), add("a2"), add("a3"), add("b1"), leave("a2"), leave("a2"), take, take, take, take},
         {"", "", "", "", "", "absent", "a1", "b1", "a3", "none"}},
        {"the queue fills before any share: the next address is refused the queue",
         {6, 4},
         {add("a1"), add("a2"), add("a3"), add("b1"), add("b2"), add("b3"), add("c1"), add("a4"), take,
          add("c2")},
         {"", "", "", "", "", "", "queue full", "queue full", "a1", ""}},
        {"the end hands every waiter over in the order of its turn, and leaves none",
         usual,
         {add("a1"), add("a2"), add("b1"), add("c1"), take, end, take, add("a3"), take},
         {"", "", "", "", "a1", "b1 c1 a2", "none", "", "a3"}},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.limits, c.steps), c.outcomes);
    }
}

// Follows the count through remove(), takeNext() and takeAll(): 3, 2, 1, 0. Plain numbers as
// waiters show that the order does not depend on the text names used above.
TEST(CardQueueOrder, CountsItsWaitersThroughEveryWayOut) {
    CardQueueOrder<int> order({16, 4});
    // add() returns a refusal, so false means the waiter was accepted. The later counts rest on
    // all three adds, so a refusal ends the test at once.
    ASSERT_FALSE(order.add("127.0.0.1", 1));
    ASSERT_FALSE(order.add("127.0.0.1", 2));
    ASSERT_FALSE(order.add("127.0.0.2", 3));
    EXPECT_EQ(order.waiting(), 3u);
    EXPECT_FALSE(order.remove("127.0.0.2", 1)) << "a waiter is known under its own address only";
    EXPECT_TRUE(order.remove("127.0.0.1", 2));
    // Two calls to remove() but one waiter fewer: the attempt under the wrong address must leave
    // the count alone.
    EXPECT_EQ(order.waiting(), 2u);
    // An empty result never equals 1, so this also checks that there was a turn to take.
    EXPECT_EQ(order.takeNext(), 1);
    EXPECT_EQ(order.waiting(), 1u);
    EXPECT_EQ(order.takeAll(), std::vector<int>{3});
    EXPECT_EQ(order.waiting(), 0u);
}

}  // namespace
}  // namespace roomcard
