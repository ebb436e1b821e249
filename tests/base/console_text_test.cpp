#include "base/console_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace roomcard {
namespace {

using namespace std::string_literals;

/// What writeConsoleLine() puts into a stream, read back from a temporary file.
std::string writtenLine(std::string_view line) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), &std::fclose);
    if (!file) {
        ADD_FAILURE() << "no temporary file";
        return {};
    }
    writeConsoleLine(file.get(), line);
    std::fflush(file.get());
    std::rewind(file.get());
    std::string written;
    char buffer[256];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get())) {
        written.append(buffer, got);
    }
    return written;
}

// A client's bytes reach standard output and standard error inside log lines: a line end there
// would forge a line of the program's own, an escape sequence would drive the operator's terminal.
TEST(ConsoleText, ControlBytesAreWrittenAsEscapesAndEverythingElseStays) {
    const std::pair<std::string, std::string> cases[] = {
        {"## RawHTTPCommand: GET /index.html HTTP/1.1", "## RawHTTPCommand: GET /index.html HTTP/1.1"},
        {"", ""},
        {"/\x1B]0;pwned\x07\r\n** %%%FORGED LINE", "/\\x1B]0;pwned\\x07\\x0D\\x0A** %%%FORGED LINE"},
        {"a\0b"s, "a\\x00b"},
        {"\x01\x09\x1F\x20\x7E\x7F", "\\x01\\x09\\x1F ~\\x7F"},
        // Big5: the second byte of a character may be a backslash or "[", and nothing above 0x7F
        // is a control byte here.
        {"\xA5\x5C\xA5\x5B \x80\xFF", "\xA5\x5C\xA5\x5B \x80\xFF"},
        {"C:\\path\\x1B", "C:\\path\\x1B"},
    };
    for (const auto& [text, shown] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(consoleText(text), shown);
        EXPECT_EQ(consoleText(text).find_first_of("\r\n\x1B"), std::string::npos);
        // Standard output's writer escapes in place rather than through consoleText(): the same
        // bytes, and exactly one line end.
        EXPECT_EQ(writtenLine(text), shown + "\n");
    }
}

// Lines are looked through several bytes at a time: a control byte is found wherever it stands
// in a line, and the bytes next to it that are no control bytes stay.
TEST(ConsoleText, EveryPositionOfALineIsLookedAt) {
    const std::pair<char, std::string> bytes[] = {
        {'\x00', "\\x00"}, {'\x0A', "\\x0A"}, {'\x1F', "\\x1F"}, {'\x7F', "\\x7F"}, {'\x20', " "},
        {'\x7E', "~"},     {'\x80', "\x80"},  {'\x9F', "\x9F"},  {'\xFF', "\xFF"},
    };
    for (const char filler : {'a', '\xA5', '\x7E', '\x20'}) {
        for (std::size_t at = 0; at < 19; ++at) {
            for (const auto& [byte, shown] : bytes) {
                std::string line(19, filler);
                line[at] = byte;
                const std::string expected = line.substr(0, at) + shown + line.substr(at + 1);
                SCOPED_TRACE(testing::Message()
                             << "byte " << static_cast<int>(static_cast<unsigned char>(byte)) << " at " << at
                             << " among " << static_cast<int>(static_cast<unsigned char>(filler)));
                EXPECT_EQ(consoleText(line), expected);
                EXPECT_EQ(writtenLine(line), expected + "\n");
            }
        }
    }
}

}  // namespace
}  // namespace roomcard
