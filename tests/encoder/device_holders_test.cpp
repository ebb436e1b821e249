#include "encoder/device_holders_posix.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/encoder/encoder_line_fixture.h"
#include "tests/encoder/holding_process.h"
#include "tools/pseudo_terminal.h"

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

/// One open and check of `path` through `watch`, the way the port opens its line.
bool heldAtOpen(DeviceHolderWatch& watch, const std::string& path) {
    const int fd = watch.openDevice(path);
    EXPECT_GE(fd, 0) << path;
    if (fd < 0) {
        return false;
    }
    const bool held = watch.heldByAnotherProcess(fd);
    ::close(fd);
    return held;
}

TEST(DeviceHolderWatch, FindsAHolderThatCameBeforeTheFirstCheckOrAfterACleanOne) {
    testing::TempDir dir;
    PseudoTerminal line;
    const std::filesystem::path link = dir.path() / "COM3";
    line.link(link);
    DeviceHolderWatch watch;
    {
        HoldingProcess early(line.slavePath(), O_RDWR);
        EXPECT_TRUE(heldAtOpen(watch, line.slavePath())) << "a holder from before the first check";
    }
    EXPECT_FALSE(heldAtOpen(watch, line.slavePath())) << "once it let go";
    for (const HolderKind& c : holderKinds(line.slavePath(), link.string())) {
        ASSERT_FALSE(heldAtOpen(watch, line.slavePath())) << c.what << ": a clean check before it";
        {
            HoldingProcess holder(c.path, c.flags);
            EXPECT_TRUE(heldAtOpen(watch, line.slavePath())) << c.what;
            EXPECT_TRUE(heldAtOpen(watch, link.string())) << c.what << ", checked again through the link";
        }
        EXPECT_FALSE(heldAtOpen(watch, line.slavePath())) << c.what << " has let go";
    }
}

TEST(DeviceHolderWatch, LooksThroughTheProcessesOnlyWhenSomeoneElseMayHaveOpenedTheDevice) {
    PseudoTerminal line;
    PseudoTerminal otherLine;
    DeviceHolderWatch watch;
    ASSERT_FALSE(heldAtOpen(watch, line.slavePath()));
    EXPECT_EQ(watch.looksMade(), 1u) << "the first open of a device looks";

    // This process's own opens through the watch, one of them while another is still open.
    const int kept = watch.openDevice(line.slavePath());
    ASSERT_GE(kept, 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FALSE(heldAtOpen(watch, line.slavePath()));
    }
    ::close(kept);
    EXPECT_EQ(watch.looksMade(), 1u) << "no one else opened the device";

    EXPECT_FALSE(heldAtOpen(watch, otherLine.slavePath()));
    EXPECT_FALSE(heldAtOpen(watch, line.slavePath()));
    EXPECT_EQ(watch.looksMade(), 2u)
        << "a second device has a look of its own and leaves the first one's alone";

    { HoldingProcess brief(line.slavePath(), O_RDONLY); }
    EXPECT_FALSE(heldAtOpen(watch, line.slavePath())) << "a program that opened and let go meanwhile";
    EXPECT_EQ(watch.looksMade(), 3u);
    EXPECT_FALSE(heldAtOpen(watch, line.slavePath()));
    EXPECT_EQ(watch.looksMade(), 3u);

    // An open the watch did not make cannot be told from another program's.
    const int unwatched = ::open(line.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(unwatched, 0);
    ::close(unwatched);
    EXPECT_FALSE(heldAtOpen(watch, line.slavePath())) << "this process's own descriptors are no other holder";
    EXPECT_EQ(watch.looksMade(), 4u);
}

}  // namespace
}  // namespace roomcard
