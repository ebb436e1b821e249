#include "app/form/activity_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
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
    // The explicit length of 8 keeps the zero byte and "cd"; built from the literal alone, the
    // view would end after the 5 bytes that shownLineAt() returns.
    log.insertTop(std::string_view("** ab\0cd", 8));
    EXPECT_EQ(log.lineAt(0).size(), 8u);
    EXPECT_EQ(log.shownLineAt(0), "** ab");
}

TEST(ActivityLog, KeepsEveryLineAcrossBlocksAndLongLines) {
    ActivityLog log;
    const std::string longLine(600 * 1024, 'L');
    for (int i = 0; i < 200000; ++i) {
        // True for 7, 50007, 100007 and 150007, so four long lines lie among the short ones. Line
        // i ends up in row 199999 - i, which is how the rows checked below are found.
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
    // A value the log does not reach in this test, so a callback that was not called shows up as a
    // mismatch.
    std::size_t sizeBefore = 99;
    log.addObserver({[&] { sizeBefore = log.size(); },
                     [&](std::string_view line) {
                         EXPECT_EQ(log.lineAt(0), line);
                         seen.emplace_back(line);
                     },
                     nullptr, nullptr});
    log.insertTop("a");
    EXPECT_EQ(sizeBefore, 0u);
    // An empty line is still a line: it takes a row and is reported to the observers.
    log.insertTop("");
    EXPECT_EQ(sizeBefore, 1u);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", ""}));
}

TEST(ActivityLog, DropsTheOldestLinesToStayWithinItsBudget) {
    // Budget 10 bytes; each case inserts its lines in order and names the rows left, newest first.
    struct Case {
        const char* name;
        std::vector<std::string> inserted;
        std::vector<std::string> rows;
    };
    // Lines go one at a time from the oldest, and only until the rest fits. In the third case 3 +
    // 9 bytes are 2 over the budget, so "a" and "b" go and "c" stays. In the last, "c" makes 11
    // bytes: dropping the oldest empty line frees nothing, so "aaaaa" follows, and the next empty
    // line stays because 6 bytes fit.
    const Case cases[] = {
        {"up to the budget nothing goes", {"aaaa", "bbbb", "cc"}, {"cc", "bbbb", "aaaa"}},
        {"one byte over drops the oldest", {"aaaa", "bbbb", "cc", "d"}, {"d", "cc", "bbbb"}},
        {"a long line drops as many as it needs", {"a", "b", "c", "ddddddddd"}, {"ddddddddd", "c"}},
        {"a line of the whole budget drops all", {"a", "b", "cccccccccc"}, {"cccccccccc"}},
        {"empty lines cost nothing", {"aaaaaaaaaa", "", ""}, {"", "", "aaaaaaaaaa"}},
        {"empty lines go in their turn", {"", "aaaaa", "", "bbbbb", "c"}, {"c", "bbbbb", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActivityLog log(10);
        for (const std::string& line : c.inserted) {
            log.insertTop(line);
        }
        std::vector<std::string> rows;
        std::size_t bytes = 0;
        for (std::size_t row = 0; row < log.size(); ++row) {
            rows.emplace_back(log.lineAt(row));
            bytes += rows.back().size();
        }
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(log.textBytes(), bytes);
    }
}

TEST(ActivityLog, ALineBeyondTheBudgetIsRefusedAndChangesNothing) {
    ActivityLog log(10);
    log.insertTop("keep");
    try {
        // Eleven bytes cannot fit even in an emptied log, so the refusal has to come before any
        // line is dropped; otherwise "keep" would be lost for nothing.
        log.insertTop("12345678901");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to insert a line");
    }
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.lineAt(0), "keep");
}

TEST(ActivityLog, MemoryStaysBoundedWhileTextKeepsComing) {
    // Many times the budget in short lines and long ones (which get blocks of their own): the
    // blocks held stay within the budget plus a few blocks, and the newest lines are intact.
    constexpr std::size_t budget = 4 << 20;
    ActivityLog log(budget);
    const std::string longLine(600 * 1024, 'L');
    std::size_t mostHeld = 0;
    for (int i = 0; i < 400000; ++i) {
        // The 400 long lines alone come to about 234 MiB against a budget of 4 MiB, so blocks must
        // be given back all along the way.
        log.insertTop(i % 1000 == 999 ? longLine : "## line " + std::to_string(i));
        mostHeld = std::max(mostHeld, log.heldBytes());
        ASSERT_LE(log.textBytes(), budget);
    }
    EXPECT_LE(mostHeld, budget + 3 * (1 << 20) + longLine.size());
    // Guards against dropping too much: before the last drop the text was over the budget, and
    // that drop removed at most one long line.
    EXPECT_GT(log.textBytes(), budget - longLine.size());
    EXPECT_EQ(log.lineAt(0), longLine);
    EXPECT_EQ(log.lineAt(1), "## line 399998");
    const std::size_t oldest = log.size() - 1;
    // A long line and the 999 short ones before it take 614400 + 13986 bytes. Six such groups fit
    // and the seventh long line does not, so the oldest row is a short line.
    EXPECT_EQ(log.lineAt(oldest).substr(0, 8), "## line ") << "the oldest kept line is a whole line";
}

TEST(ActivityLog, ObserversSeeDropsBeforeTheInsertionThatCausedThem) {
    ActivityLog log(6);
    std::vector<std::string> events;
    log.addObserver({[&] { events.push_back("insert " + std::to_string(log.size())); },
                     [&](std::string_view line) { events.push_back("inserted " + std::string(line)); },
                     [&](std::size_t count) {
                         // Called while the doomed lines are still in place, so an observer can
                         // read them; the size is still 2 here and becomes 1 by the "dropped"
                         // call.
                         events.push_back("drop " + std::to_string(count) + " of " +
                                          std::to_string(log.size()) + " oldest " +
                                          std::string(log.lineAt(log.size() - 1)));
                     },
                     [&] { events.push_back("dropped " + std::to_string(log.size())); }});
    log.insertTop("aa");
    log.insertTop("bb");
    // Brings the text to 8 bytes against a budget of 6, so "aa" goes. The insertion is announced
    // only after that, with size 1.
    log.insertTop("cccc");
    EXPECT_EQ(events,
              (std::vector<std::string>{"insert 0", "inserted aa", "insert 1", "inserted bb",
                                        "drop 1 of 2 oldest aa", "dropped 1", "insert 1", "inserted cccc"}));
}

}  // namespace
}  // namespace roomcard
