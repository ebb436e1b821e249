/*
 * Prints card operation journals as a terminal table and checks the text that comes out. Each
 * filling test writes its records inside an inner block, so the journal object is gone before
 * printJournalTable is given the same folder. The printed text goes into a string stream and is
 * searched for escapes, rows or the notice that there are no operations.
 */
#include "app/command_line/journal_command.h"

#include <gtest/gtest.h>

#include <sstream>

#include "service/api/card_journal.h"
#include "tests/app/temp_folder.h"

namespace roomcard {
namespace {

// The time, source, address, operation and outcome are the same for every record, so rows differ
// only in the four texts a test passes in.
CardOperationRecord recordOf(std::string room, std::string user, std::string requestId, std::string reply) {
    CardOperationRecord r;
    r.time = std::chrono::sys_days{std::chrono::year{2026} / 12 / 16};
    r.source = OperationSourceKind::Api;
    r.address = "192.0.2.7";
    r.user = std::move(user);
    r.operation = "write";
    r.room = std::move(room);
    r.outcome = "replied";
    r.reply = std::move(reply);
    r.requestId = std::move(requestId);
    return r;
}

// An investigator's terminal takes the table as it is printed: a text of a client's (or of a
// tampered file's) making must neither clear the screen nor erase the rows above.
TEST(JournalTable, EveryTextGoesToTheTerminalWithItsControlBytesWrittenOut) {
    testing::TempFolder folder;
    {
        CardJournal journal(folder.path());
        ASSERT_TRUE(journal.append(recordOf("0909", "night\x1B[2Jmanager", "req\x1B[1A\x1B[2K", "OK\r\x07")));
        // This lands in a summary row rather than an operation row, and its address is text that
        // needs escaping too.
        journal.countUnreached("192.0.2.8\x1B]0;title\x07", "port_unavailable");
    }
    std::ostringstream out;
    printJournalTable(folder.path(), {}, out);
    const std::string table = out.str();
    // The newline is the one control byte let through, because it ends the rows. The cast matters
    // where char is signed: a byte from 0x80 up would otherwise be negative and count as below
    // 0x20.
    for (const char c : table) {
        EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7F)
            << "a raw control byte " << static_cast<int>(c) << " in:\n"
            << table;
    }
    // The doubled backslash searches for the four printed characters \x1B, not for the escape byte
    // itself.
    EXPECT_NE(table.find("night\\x1B[2Jmanager"), std::string::npos) << table;
    EXPECT_NE(table.find("req\\x1B[1A\\x1B[2K"), std::string::npos) << table;
    EXPECT_NE(table.find("OK\\x0D\\x07"), std::string::npos) << table;
    EXPECT_NE(table.find("summary 192.0.2.8\\x1B]0;title\\x07"), std::string::npos) << table;
}

// The query narrows the table: one room, since a time, the last N.
TEST(JournalTable, TheQueryNarrowsTheRows) {
    testing::TempFolder folder;
    {
        CardJournal journal(folder.path());
        for (const char* room : {"0101", "0202", "0101", "0303"}) {
            ASSERT_TRUE(journal.append(recordOf(room, "desk", std::string("req-") + room, "OK")));
        }
    }
    JournalQuery query;
    query.room = "0101";
    std::ostringstream out;
    printJournalTable(folder.path(), query, out);
    std::istringstream lines(out.str());
    std::string line;
    std::vector<std::string> rows;
    while (std::getline(lines, line)) {
        rows.push_back(line);
    }
    // One heading line and the two rows of room 0101, out of four records written.
    ASSERT_EQ(rows.size(), 3u) << out.str();
    EXPECT_NE(rows[1].find("req-0101"), std::string::npos);
    EXPECT_NE(rows[2].find("req-0101"), std::string::npos);

    // A folder that does not exist gives a notice instead of a table, and printing must not create
    // it.
    std::ostringstream none;
    printJournalTable(folder.path() / "elsewhere", {}, none);
    EXPECT_NE(none.str().find("(no card operations in"), std::string::npos) << none.str();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "elsewhere")) << "a look made a journal";
}

}  // namespace
}  // namespace roomcard
