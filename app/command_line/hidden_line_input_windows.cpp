#include "app/command_line/hidden_line_input.h"

#include <windows.h>

#include <iostream>

namespace roomcard {

bool standardInputIsTerminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) != 0;
}

std::optional<std::string> readLineWithoutEcho(std::string_view prompt) {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD saved = 0;
    const bool haveConsole = GetConsoleMode(input, &saved) != 0;
    if (haveConsole) {
        SetConsoleMode(input, saved & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
    }
    // Only now: what is typed before echo is off would be shown.
    std::cerr << prompt << std::flush;
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (haveConsole) {
        SetConsoleMode(input, saved);
    }
    // The console does not echo the line end either.
    std::cerr << '\n';
    if (!got) {
        return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

}  // namespace roomcard
