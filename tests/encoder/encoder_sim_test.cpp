/*
 * Covers the encoder simulator from its parts up to the running whole: cutting a byte stream into
 * frames and stray bytes, telling the four commands apart, turning command-line options into one
 * reply plan per command, and reading a live line. The first three parts are plain calls that need
 * no device. The last one starts a simulator, opens its device path as another program would and
 * writes frames to it. It then waits twice, first for the bytes and then for the commands taken
 * from them, before it compares both with what was sent.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

#include "encoder/card_frames.h"
#include "tests/encoder/encoder_line_fixture.h"
#include "tools/command_frame_reader.h"
#include "tools/encoder_sim_core.h"
#include "tools/encoder_sim_options.h"

namespace roomcard {
namespace {

using namespace std::string_literals;

struct Piece {
    bool isFrame;
    std::string bytes;
    bool operator==(const Piece&) const = default;
};

// The reader gets no closing call, so bytes it still held after the last feed would be missing
// from the result. Expecting trailing stray bytes therefore also checks that feed() hands them out
// by itself.
std::vector<Piece> piecesOf(const std::vector<std::string>& feeds) {
    std::vector<Piece> pieces;
    CommandFrameReader reader([&](bool isFrame, std::string_view bytes) {
        // Stray runs split by the feeds are joined, so every split compares alike.
        if (!isFrame && !pieces.empty() && !pieces.back().isFrame) {
            pieces.back().bytes += bytes;
        } else {
            // The view is copied because the pieces outlive the callback. Frames are not joined,
            // so two frames back to back stay two entries.
            pieces.push_back({isFrame, std::string(bytes)});
        }
    });
    for (const auto& feed : feeds) {
        reader.feed(feed);
    }
    return pieces;
}

TEST(CommandFrameReader, EverySplitGivesTheSameFramesAndStrayBytes) {
    const std::string line = "xx" + frame010() + writeFrame("0001") + "\x02\x19" + frame012() + "yy";
    const std::vector<Piece> expected{{false, "xx"},       {true, frame010()}, {true, writeFrame("0001")},
                                      {false, "\x02\x19"}, {true, frame012()}, {false, "yy"}};
    EXPECT_EQ(piecesOf({line}), expected);
    // Both ends are included: a split at 0 or at line.size() makes one of the feeds empty, which
    // must change nothing.
    for (std::size_t i = 0; i <= line.size(); ++i) {
        EXPECT_EQ(piecesOf({line.substr(0, i), line.substr(i)}), expected) << "split at " << i;
    }
}

TEST(CommandFrameReader, ClassifiesTheFourCommands) {
    EXPECT_EQ(classifyCommand(frame010()), CommandKind::read010);
    EXPECT_EQ(classifyCommand(frame011()), CommandKind::confirm011);
    EXPECT_EQ(classifyCommand(frame012()), CommandKind::finish012);
    EXPECT_EQ(classifyCommand(writeFrame("000173500000010000000000000000000001010000")), CommandKind::write);
    // One space before 011 is enough to make the frame no known command.
    EXPECT_EQ(classifyCommand("\x02 011\x03"), CommandKind::other);
}

TEST(SimCommandLine, OptionsShapeTheReplies) {
    // Past the C++ literal, the reply argument reads 012=\x30\\A. The parser turns \x30 into 0 and
    // the doubled backslash into one, which leaves the three characters 0\A.
    const auto line = parseSimCommandLine({"--com", "7", "--ports-dir", "/tmp/p", "--reply", "012=\\x30\\\\A",
                                           "--no-reply", "010", "--noise", "ab", "--pieces", "3",
                                           "--late-etx", "300", "--vanish-on", "011"});
    EXPECT_EQ(line.options.comNumber, 7);
    EXPECT_EQ(line.options.portsDir, "/tmp/p");
    const auto& plans = line.options.plans;
    EXPECT_EQ(plans.at(CommandKind::finish012).data, std::optional<std::string>("0\\A"));
    EXPECT_FALSE(plans.at(CommandKind::read010).data.has_value());
    // No --reply names the write command, so its text stays OK, while the noise, pieces and
    // late-etx options, which name no command, still reach its plan.
    EXPECT_EQ(plans.at(CommandKind::write).data, std::optional<std::string>("OK"));
    EXPECT_EQ(plans.at(CommandKind::write).noise, "ab");
    EXPECT_EQ(plans.at(CommandKind::write).pieces, 3);
    EXPECT_EQ(plans.at(CommandKind::write).lateEtx, std::chrono::milliseconds{300});
    EXPECT_TRUE(plans.at(CommandKind::confirm011).vanish);
}

TEST(SimCommandLine, WrongArgumentsAreRefusedWithAReason) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--com"}, "--com needs a value"},
        {{"--com", "0"}, "--com needs a number from 1 to 255, not \"0\""},
        {{"--reply", "013=x"}, "--reply needs one of 010, write, 011, 012, not \"013\""},
        {{"--reply", "010"}, "--reply needs COMMAND=TEXT, not \"010\""},
        {{"--bogus"}, "unknown option \"--bogus\" (see --help)"},
    };
    for (const auto& [args, message] : cases) {
        try {
            parseSimCommandLine(args);
            // Reached only when the parser accepted the arguments; without it a missing exception
            // would pass unnoticed.
            ADD_FAILURE() << message;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
}

// The simulator learns of a new opener only by trying the line every few milliseconds, so a
// program that opens, writes and closes again between two tries must still have every byte read,
// in order, whoever wrote it.
TEST(EncoderSimLine, OpenersThatComeAndGoBetweenItsLooksLoseNoByte) {
    using namespace std::chrono_literals;
    testing::TempDir dir;
    EncoderSim sim(EncoderSimOptions{dir.path(), 2, EncoderSimOptions::defaultPlans()});
    // Neighbouring frames differ, so a lost frame or two swapped ones change the joined bytes.
    // Both write-only and read-write openers take part.
    const std::vector<std::pair<std::string, int>> openers = {
        {frame010(), O_WRONLY}, {frame011(), O_RDWR},   {frame012(), O_WRONLY},
        {frame010(), O_RDWR},   {frame012(), O_WRONLY}, {frame011(), O_RDWR},
    };
    std::string sent;
    for (const auto& [frame, flags] : openers) {
        // O_NOCTTY keeps a terminal opened here from becoming the controlling terminal of the test
        // process.
        const int fd = ::open(sim.devicePath().c_str(), flags | O_NOCTTY);
        ASSERT_GE(fd, 0) << sim.devicePath();
        ASSERT_EQ(::write(fd, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
        ::close(fd);
        sent += frame;
    }
    ASSERT_TRUE(sim.waitForBytes(sent.size(), 10s)) << hexBytes(sim.receivedBytes());
    EXPECT_EQ(sim.receivedBytes(), sent);
    // The bytes are counted before the frames in them are taken apart: wait for the frames too.
    ASSERT_TRUE(sim.waitForCommands(openers.size(), 10s)) << sim.commands().size();
    const auto commands = sim.commands();
    // Must stop the test on a mismatch, since the loop below indexes commands by the positions in
    // openers.
    ASSERT_EQ(commands.size(), openers.size());
    for (std::size_t i = 0; i < openers.size(); ++i) {
        EXPECT_EQ(commands[i].bytes, openers[i].first) << i;
    }
}

}  // namespace
}  // namespace roomcard
