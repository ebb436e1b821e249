#include "encoder/device_holders_posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roomcard {
namespace {

TEST(KernelThreadStatLine, IsToldByTheFlagsCountedFromTheNamesLastParenthesis) {
    struct Case {
        const char* what;
        std::string line;
        bool kernelThread;
    };
    const Case cases[] = {
        {"kthreadd", "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 1 0 0 20 0 1 0 27 0 0\n", true},
        {"a user's shell", "1590 (bash) S 1589 1590 1590 34816 1590 4194560 0 0 0 0 0 0 0 0 20 0 1 0 9 0 0\n",
         false},
        {"a name with blanks and parentheses",
         "77 (a) b (S 1 2 3 4 5 6)) S 2 0 0 0 -1 2129984 0 0 0 0 0 1 0 0 20 0 1 0 27\n", true},
        {"a user process named like kthreadd's line",
         "900 (x) S 0 0 0 0 -1 2129984) S 1 900 900 0 -1 4194560 0 0 0\n", false},
        {"only the kernel thread bit counts", "3 (t) S 2 0 0 0 -1 2097152 0\n", true},
        {"flags without that bit", "3 (t) S 2 0 0 0 -1 2097151 0\n", false},
        {"cut before the flags", "2 (kthreadd) S 0 0 0 0 -1", false},
        {"flags that are not a number", "2 (kthreadd) S 0 0 0 0 -1 21x9984 0\n", false},
        {"no name", "2 kthreadd S 0 0 0 0 -1 2129984 0\n", false},
        {"empty", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(statLineIsKernelThread(c.line), c.kernelThread) << c.what;
    }
}

TEST(ChildrenList, GivesTheNumbersInOrderUpToTheFirstWordThatIsNone) {
    struct Case {
        std::string text;
        std::vector<long> numbers;
    };
    const Case cases[] = {
        {"3 4 5 ", {3, 4, 5}},
        {"9 3 7 ", {3, 7, 9}},
        {"12\n", {12}},
        {"", {}},
        {"  ", {}},
        // A word that is no process number ends the list: what follows is looked at, not left out.
        {"3 4x 5 ", {3}},
        {"3 -4 5 ", {3}},
        {"3 0 5 ", {3}},
        {"3 99999999999999999999 5 ", {3}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(processNumbersIn(c.text), c.numbers) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace roomcard
