#include "app/command_line/hidden_line_input.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace roomcard {

bool standardInputIsTerminal() {
    return ::isatty(STDIN_FILENO) == 1;
}

std::optional<std::string> readLineWithoutEcho(std::string_view prompt) {
    termios saved{};
    const bool haveTerminal = ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (haveTerminal) {
        termios quiet = saved;
        // The line end is still echoed, so the cursor moves on as the person expects.
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    // Only now: a person (or a script) answers the prompt, and what is typed before echo is off
    // would be shown.
    std::cerr << prompt << std::flush;
    std::string line;
    const bool got = static_cast<bool>(std::getline(std::cin, line));
    if (haveTerminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    }
    if (!got) {
        std::cerr << '\n';
        return std::nullopt;
    }
    return line;
}

}  // namespace roomcard
