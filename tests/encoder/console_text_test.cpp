#include "encoder/console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace roomcard {
namespace {

using namespace std::string_literals;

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
    }
}

}  // namespace
}  // namespace roomcard
