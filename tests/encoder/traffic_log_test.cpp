/*
 * Exercises TrafficLog, an in-memory record of encoder line events with a byte budget, and
 * writeTrafficLogFile, which turns a list of events into a hex text file. The log tests pass
 * made-up clock values to start() and record() and then look at events(), so no device or real
 * clock takes part. The file tests write into a temporary directory and check the text read back,
 * the permission bits or the error text.
 */
#include "encoder/traffic_log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "tests/encoder/encoder_line_fixture.h"

namespace roomcard {
namespace {

using namespace std::chrono_literals;
using testing::TempDir;

// Binary mode and the stream buffer bring the bytes over unchanged. A file that cannot be opened
// gives an empty string, so a check that looks for a text in it fails.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TrafficLog, RecordsNothingUntilStartedAndNothingAfterStop) {
    TrafficLog log;
    log.record("write", "A", 0ms);
    log.start(1000ms);
    log.record("write", "B", 1012ms);
    log.stop();
    log.record("write", "C", 1020ms);
    // Nothing can be read after the stop, not even B, which was recorded while the log ran.
    EXPECT_TRUE(log.events().empty());
    log.start(2000ms);
    log.record("read", "D", 2005ms);
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_EQ(log.events()[0].sinceOpen, 5ms) << "times count from the opening";
    EXPECT_EQ(log.events()[0].data, "D") << "a fresh start forgets the earlier cycle";
}

TEST(TrafficLog, OldestEventsGiveWayWhenFull) {
    TrafficLog log;
    log.start(0ms);
    // 9 * 1008 = 9072 bytes fit and a tenth event would make 10080, so of the 20 events the last
    // nine stay: numbers 11 to 19, with the letters 'l' to 't'.
    const std::size_t dataSize = 1000;  // each event costs 1008 of the 10000 bytes
    for (int i = 0; i < 20; ++i) {
        log.record("read", std::string(dataSize, static_cast<char>('a' + i)), std::chrono::milliseconds{i});
    }
    const auto events = log.events();
    ASSERT_EQ(events.size(), 9u);
    for (std::size_t k = 0; k < events.size(); ++k) {
        EXPECT_EQ(events[k].data[0], static_cast<char>('a' + 11 + k)) << "the newest events, oldest first";
    }
}

TEST(TrafficLog, EventLargerThanTheWholeRecordIsDropped) {
    TrafficLog log;
    log.start(0ms);
    log.record("write", "kept", 1ms);
    // With 8 bytes of overhead and a capacity of 10000, this is 9993 bytes of data at a cost of
    // 10001. It must be refused before any older event is dropped, or "kept" would be lost for
    // nothing.
    log.record("read", std::string(TrafficLog::defaultCapacity - TrafficLog::eventOverhead + 1, 'x'), 2ms);
    ASSERT_EQ(log.events().size(), 1u);
    EXPECT_EQ(log.events()[0].data, "kept");
    // 9992 bytes of data cost exactly 10000, so the event fits, but only once "kept" has given
    // way.
    log.record("read", std::string(TrafficLog::defaultCapacity - TrafficLog::eventOverhead, 'y'), 3ms);
    ASSERT_EQ(log.events().size(), 1u) << "an event that fills the record exactly is kept alone";
    EXPECT_EQ(log.events()[0].data.size(), TrafficLog::defaultCapacity - TrafficLog::eventOverhead);
}

TEST(TrafficLog, ThreadsRecordSafely) {
    // 2000 events of one byte cost 9 bytes each, 18000 in all. Nothing is dropped for want of
    // room, so a lower count at the end means that a record was lost between the threads.
    TrafficLog log(1'000'000);
    log.start(0ms);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 500; ++i) {
                log.record("write", std::string(1, static_cast<char>('0' + t)), std::chrono::milliseconds{i});
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(log.events().size(), 2000u);
}

TEST(TrafficLogFile, HeaderThenOneHexLinePerEvent) {
    TempDir dir;
    const auto path = dir.path() / "APRO.LOG";
    {
        std::ofstream old(path);
        old << "an earlier run's log\n";
    }
    // The literal is split after \x02 because a hex escape takes in every hex digit that follows,
    // here "42A". The explicit lengths 6 and 2 keep the zero bytes, at which a plain C string
    // would end.
    writeTrafficLogFile(path, "COM2 (/dev/pts/9)",
                        {{12ms, "write", "\x02 010\x03"},
                         {40ms, "read",
                          std::string("\x02"
                                      "42A\0\x03",
                                      6)},
                         {41ms, "delivered", std::string("A\0", 2)}});
    const auto text = readFile(path);
    EXPECT_EQ(text.find("an earlier run's log"), std::string::npos) << "the file is created afresh";
    EXPECT_NE(text.find("COM2 (/dev/pts/9)"), std::string::npos);
    EXPECT_NE(text.find("Written: 20"), std::string::npos) << "the date of writing";
    // The time stands right-aligned in ten columns, followed by two spaces, the kind padded to
    // eleven columns and the bytes in hex.
    EXPECT_NE(text.find("        12  write      02 20 30 31 30 03\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        40  read       02 34 32 41 00 03\n"), std::string::npos) << text;
    EXPECT_NE(text.find("        41  delivered  41 00\n"), std::string::npos) << text;
    EXPECT_LT(text.find("write"), text.find("read"));
}

// The file holds whole card records: another user of the desk PC must not read the keys.
TEST(TrafficLogFile, OnlyItsOwnerMayReadIt) {
    struct Case {
        const char* name;
        std::optional<std::filesystem::perms> before;
    };
    using std::filesystem::perms;
    const Case cases[] = {
        {"a new file", std::nullopt},
        {"an older file readable by all",
         perms::owner_read | perms::owner_write | perms::group_read | perms::others_read},
        {"an older file writable by all", perms::owner_read | perms::owner_write | perms::group_read |
                                              perms::group_write | perms::others_read | perms::others_write},
    };
    // The usual umask would leave a new file readable by all.
    const mode_t umaskBefore = ::umask(022);
    // The umask belongs to the whole process and is put back after the loop. The checks inside are
    // EXPECTs, which go on after a failure; an ASSERT would return and leave the umask changed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.path() / "APRO.LOG";
        if (c.before) {
            std::ofstream(path) << "an earlier run's log\n";
            // Set explicitly, since the umask 022 keeps the write bits for group and others off a
            // newly created file.
            std::filesystem::permissions(path, *c.before);
        }
        writeTrafficLogFile(path, "COM2", {{0ms, "write", "A"}});
        EXPECT_EQ(std::filesystem::status(path).permissions() & perms::all,
                  perms::owner_read | perms::owner_write);
        EXPECT_NE(readFile(path).find("COM2"), std::string::npos);
    }
    ::umask(umaskBefore);
}

TEST(TrafficLogFile, FileErrorCarriesTheSystemText) {
    TempDir dir;
    std::ofstream(dir.path() / "plain-file") << "x";
    struct Case {
        std::filesystem::path path;
        const char* message;
    };
    // One case for each way to fail: the directory is missing, a plain file stands where a
    // directory is needed, and the target is itself a directory.
    for (const auto& c : {Case{dir.path() / "missing" / "APRO.LOG", "No such file or directory"},
                          Case{dir.path() / "plain-file" / "APRO.LOG", "Not a directory"},
                          Case{dir.path(), "Is a directory"}}) {
        try {
            writeTrafficLogFile(c.path, "COM2", {{0ms, "write", "A"}});
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const std::runtime_error& e) {
            // The whole text is compared, so the message may carry neither the path nor a prefix.
            EXPECT_STREQ(e.what(), c.message) << c.path;
        }
    }
}

}  // namespace
}  // namespace roomcard
