/*
 * Turns the argument list into calls on a table of options. Each part of the program adds entries;
 * parse looks an argument up, passes its value to the entry's take and remembers the last command
 * it met, which run then calls in place of the bridge. parseSettingsCommands is a second reading
 * of the same arguments for lines that only store settings: it collects first and calls take once
 * the whole line fits. Wrong input is reported by throwing UsageError, which run turns into exit
 * code 2.
 */
#include "app/command_line/command_line.h"
#include "base/console_text.h"
#include "base/program_version.h"
#include "service/api/sqlite_connection.h"

#include <algorithm>
#include <iostream>

namespace roomcard {
namespace {

std::string missingValue(const CommandLineOption& option) {
    return option.name + " needs " + (option.needs.empty() ? option.valueName : option.needs);
}

}  // namespace

void CommandLine::add(CommandLineOption option) {
    options_.push_back(std::move(option));
}

// Searches in the order added, so the first of two entries with one name is used. The pointer
// leads into options_ and is good only until the next add, which may move the entries.
const CommandLineOption* CommandLine::find(std::string_view name) const {
    const auto found = std::find_if(options_.begin(), options_.end(),
                                    [&](const CommandLineOption& o) { return o.name == name; });
    return found == options_.end() ? nullptr : &*found;
}

std::optional<std::function<int()>> CommandLine::parse(const std::vector<std::string>& args) const {
    std::optional<std::function<int()>> command;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Without an equals sign this is npos, and substr then gives the whole argument: --com=5
        // yields the name --com, and --com alone yields itself.
        const auto equals = arg.find('=');
        const std::string name = arg.substr(0, equals);
        // Options are long ones; "-h" is the one short spelling, of --help.
        const CommandLineOption* option = arg == "-h"               ? find("--help")
                                          : arg.rfind("--", 0) == 0 ? find(name)
                                                                    : nullptr;
        if (option == nullptr) {
            throw UsageError("unknown argument \"" + arg + "\"");
        }
        std::string value;
        if (option->valueName.empty()) {
            if (equals != std::string::npos) {
                throw UsageError(option->name + " takes no value");
            }
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (option->valueOptional && (i + 1 >= args.size() || args[i + 1].rfind("-", 0) == 0)) {
            // Left out: the option stands alone.
        } else if (i + 1 < args.size()) {
            // Takes the next argument whatever it looks like: --com --headless gives --com the
            // value --headless, which parseComNumber then refuses.
            value = args[++i];
        } else {
            throw UsageError(missingValue(*option));
        }
        if (option->take) {
            option->take(value);
        }
        // Only remembered here, so a mistake later on the line still counts: --version --bogus
        // ends in a UsageError without printing the version.
        if (option->run) {
            command = option->run;
        }
    }
    return command;
}

bool CommandLine::parseSettingsCommands(const std::vector<std::string>& args) const {
    // given holds the options accepted so far, for the duplicate checks; values holds what to pass
    // on once the line is accepted; other keeps the first argument that does not fit, to be named
    // in the message.
    std::vector<const CommandLineOption*> given;
    std::vector<std::pair<const CommandLineOption*, std::string>> values;
    std::optional<std::string> other;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const auto equals = arg.find('=');
        const CommandLineOption* option = find(arg.substr(0, equals));
        // A flag with "=" is not one of them; the bridge's own parsing says what is wrong with it.
        bool taken = option != nullptr && (option->settingsCommand || option->settingsCompanion) &&
                     (!option->valueName.empty() || equals == std::string::npos);
        // A companion that cannot be taken is the bridge's own parsing's to report, as when it
        // stands alone.
        if (taken && option->settingsCompanion && !option->valueName.empty() &&
            ((equals == std::string::npos && i + 1 >= args.size()) ||
             std::find(given.begin(), given.end(), option) != given.end())) {
            taken = false;
        }
        if (!taken) {
            // Not an error yet: without a settings command on the line this function returns
            // false, and the argument is left for parse to judge.
            if (!other) {
                other = arg;
            }
            continue;
        }
        std::string value;
        if (!option->valueName.empty()) {
            // Two values for one setting leave it unclear which one was meant; a flag twice is
            // still one request.
            if (std::find(given.begin(), given.end(), option) != given.end()) {
                throw UsageError(option->name + " is given twice");
            }
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else if (i + 1 < args.size()) {
                value = args[++i];
            } else {
                // A companion lacking its value was set aside above, so this speaks of a settings
                // command.
                throw UsageError(missingValue(*option));
            }
        }
        given.push_back(option);
        values.emplace_back(option, std::move(value));
    }
    if (std::none_of(given.begin(), given.end(),
                     [](const CommandLineOption* o) { return o->settingsCommand; })) {
        return false;
    }
    if (other) {
        std::string names;
        // Counts the names still to be written, which decides the separator after each: with
        // three, left is 2, 1 and 0 after the decrements, giving "A, B or C".
        std::size_t left = std::count_if(options_.begin(), options_.end(),
                                         [](const CommandLineOption& o) { return o.settingsCommand; });
        for (const CommandLineOption& option : options_) {
            if (option.settingsCommand) {
                --left;
                names += option.name + (left > 1 ? ", " : left == 1 ? " or " : "");
            }
        }
        throw UsageError("\"" + *other + "\" cannot be combined with " + names);
    }
    // Taken only once the line is known to be a settings command line: a companion alone is
    // the bridge's start option.
    for (const auto& [option, value] : values) {
        if (option->take) {
            option->take(value);
        }
    }
    return true;
}

std::string CommandLine::usage() const {
    std::string text =
        "Usage: " + program_ +
        " [OPTION]...\n\n"
        "Serves HTTP on port 4444 and drives the room-card encoder on the chosen COM port.\n\n";
    for (const CommandLineOption& option : options_) {
        std::string head = "  " + option.name +
                           (option.valueName.empty() ? ""
                            : option.valueOptional   ? " [" + option.valueName + "]"
                                                     : " " + option.valueName);
        // The description starts in the same column for every option, on a line of its own
        // when the name is too long for that column.
        constexpr std::size_t column = 20;
        // The name and two blanks must fit in 20 columns: "  --com N" has 9 characters and gets 11
        // blanks, while "  --work-in-data-folder" has 23, so its description starts on the next
        // line.
        head += head.size() + 2 <= column ? std::string(column - head.size(), ' ')
                                          : "\n" + std::string(column, ' ');
        std::string help = option.help;
        // Indents the further lines of the description. The search resumes just after the inserted
        // blanks, at the first character of the indented line, so an empty line is found too.
        for (std::size_t at = help.find('\n'); at != std::string::npos;
             at = help.find('\n', at + column + 1)) {
            help.insert(at + 1, column, ' ');
        }
        text += head + help + "\n";
    }
    return text;
}

int CommandLine::run(const std::vector<std::string>& args, const std::function<int()>& bridge) const {
    std::optional<std::function<int()>> command;
    try {
        command = parse(args);
    } catch (const UsageError& e) {
        // The argument in the message is the caller's; the usage's own lines are ours.
        std::cerr << program_ << ": " << consoleText(e.what()) << "\n\n" << usage();
        return 2;
    }
    // Called outside the try block, so an exception from the command or the bridge reaches the
    // caller and is not reported as a wrong command line.
    return command ? (*command)() : bridge();
}

std::uint16_t parseComNumber(std::string_view text) {
    // At most three digits keeps std::stoi within range, and the digit test refuses signs and
    // blanks. 007 is read as 7; 256 passes here and fails the range check; text that fails here
    // becomes -1 and is refused there as well.
    const bool digits = !text.empty() && text.size() <= 3 &&
                        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    const int number = digits ? std::stoi(std::string(text)) : -1;
    if (number < 0 || number > 255) {
        throw UsageError("--com needs a port number from 1 to 255, or 0 for none, not \"" +
                         std::string(text) + "\"");
    }
    return static_cast<std::uint16_t>(number);
}

// The entries keep references to start and, for --help, to commandLine, so both must outlive every
// parse and every command it returns.
void addStartOptions(CommandLine& commandLine, StartOptions& start) {
    commandLine.add({"--headless", "",
                     "run without a window or tray icon; every activity-log line is also\n"
                     "written to standard output; SIGINT or SIGTERM ends the program in order",
                     [&start](std::string_view) { start.headless = true; }, nullptr});
    commandLine.add({.name = "--com",
                     .valueName = "N",
                     .help = "store COM port N (1 to 255; 0 for none) as the encoder's port, as the\n"
                             "window's \"Select Port\" does; it is kept for later runs",
                     .take = [&start](std::string_view value) { start.comNumber = parseComNumber(value); },
                     .settingsCompanion = true});
    commandLine.add({"--work-in-data-folder", "",
                     "work in the user's data folder (made when absent), where the traffic log\n"
                     "APRO.LOG is then written; the Start menu entry and the logon start use it",
                     [&start](std::string_view) { start.workInDataFolder = true; }, nullptr});
    commandLine.add({"--version", "", "print the version and end", nullptr, [] {
                         // The first line is the program's alone, for whoever parses it; the
                         // journal's database library follows on a line of its own.
                         std::cout << "roomcard-bridge " << programVersion() << '\n'
                                   << "SQLite " << sqliteVersion() << '\n';
                         return 0;
                     }});
    // The text is built when the command runs, so options added after this one are listed too.
    commandLine.add({"--help", "", "show this text (also -h)", nullptr, [&commandLine] {
                         std::cout << commandLine.usage();
                         return 0;
                     }});
}

}  // namespace roomcard
