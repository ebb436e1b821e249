#include "app/activity_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace roomcard {
namespace {

TEST(ActivityLog, NewestLineIsOnTop) {
    ActivityLog log;
    log.insertTop("## x");
    log.insertTop("** y");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log.lineAt(0), "** y");
    EXPECT_EQ(log.lineAt(1), "## x");
}

TEST(ActivityLog, ShownLineEndsAtFirstZeroByte) {
    ActivityLog log;
    log.insertTop(std::string_view("** ab\0cd", 8));
    EXPECT_EQ(log.lineAt(0).size(), 8u);
    EXPECT_EQ(log.shownLineAt(0), "** ab");
}

TEST(ActivityLog, KeepsEveryLineAcrossBlocksAndLongLines) {
    ActivityLog log;
    const std::string longLine(600 * 1024, 'L');
    for (int i = 0; i < 200000; ++i) {
        if (i % 50000 == 7) {
            log.insertTop(longLine);
        } else {
            log.insertTop("## line " + std::to_string(i));
        }
    }
    ASSERT_EQ(log.size(), 200000u);
    EXPECT_EQ(log.lineAt(0), "## line 199999");
    EXPECT_EQ(log.lineAt(199999), "## line 0");
    EXPECT_EQ(log.lineAt(199999 - 7), longLine);
    EXPECT_EQ(log.lineAt(199999 - 8), "## line 8");
}

TEST(ActivityLog, ObserversSeeEachLineAfterItIsInPlace) {
    ActivityLog log;
    std::vector<std::string> seen;
    std::size_t sizeBefore = 99;
    log.addObserver({[&] { sizeBefore = log.size(); },
                     [&](std::string_view line) {
                         EXPECT_EQ(log.lineAt(0), line);
                         seen.emplace_back(line);
                     }});
    log.insertTop("a");
    EXPECT_EQ(sizeBefore, 0u);
    log.insertTop("");
    EXPECT_EQ(sizeBefore, 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", ""}));
}

}  // namespace
}  // namespace roomcard
