#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace roomcard {

/// `text` as it goes to standard output or standard error: each byte 0x00 to 0x1F and 0x7F is
/// written as "\x" and two upper-case hexadecimal digits ("\x1B"), so that a line holds no line
/// end or terminal control of a client's making. Every other byte stays as it is: Big5's double
/// bytes, and the backslash, which is also the second byte of many Big5 characters.
std::string consoleText(std::string_view text);

/// Writes consoleText(line) and "\n" to `stream` through its buffer, without building the text
/// first: standard output takes every activity-log line, so a copy per line is a cost per request.
/// The caller flushes `stream`.
void writeConsoleLine(std::FILE* stream, std::string_view line);

/// Writes `line` to standard error as one line: escaped by consoleText(), ended by "\n", in one
/// write, so that the lines of different threads do not mix.
void printErrorLine(std::string_view line);

}  // namespace roomcard
