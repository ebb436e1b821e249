#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace roomcard {

/// True when standard input is a terminal (a console on Windows), where a person types.
bool standardInputIsTerminal();

/// Writes `prompt` to standard error and reads one line from the terminal on standard input
/// with echo off, so that a password typed there is not shown; echo is on again afterwards.
/// nullopt when input ends before a line.
std::optional<std::string> readLineWithoutEcho(std::string_view prompt);

}  // namespace roomcard
