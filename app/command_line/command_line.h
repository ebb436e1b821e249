#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace roomcard {

/// A wrong command line: the message says what is wrong; the usage text follows it.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// One option of the command line: "--name" alone, or "--name VALUE" / "--name=VALUE".
struct CommandLineOption {
    std::string name{};       ///< with its dashes, such as "--com"
    std::string valueName{};  ///< "N", "ADDRESS"...; empty for an option without a value
    std::string help{};       ///< the usage text's description; may hold "\n" for more lines
    /// Takes the option's value (empty without one); throws UsageError when it is wrong.
    std::function<void(std::string_view value)> take{};
    /// Set for an option that is a command of its own (--help, --version): it runs instead of
    /// the bridge once the whole line has been read, and its result is the exit code.
    std::function<int()> run{};
    /// Set for an option of the settings commands (--listen, --allow...): given one of them, the
    /// line holds only them and stores what they say instead of starting the bridge.
    bool settingsCommand = false;
    /// What a missing value's message says the option needs; valueName when empty.
    std::string needs{};
    /// With a value name: the value may be left out ("--name" alone, or followed by another
    /// option); `take` then gets the empty text.
    bool valueOptional = false;
    /// Set for an option that may go with the settings commands (--com, --machine): it is taken
    /// with them, but alone it does not make the line a settings command line.
    bool settingsCompanion = false;
};

/// The program's options, a table that each part of the program adds its own to.
class CommandLine {
public:
    explicit CommandLine(std::string program) : program_(std::move(program)) {}

    void add(CommandLineOption option);

    /// Reads the arguments (without the program name) and hands each option its value.
    /// Returns the command to run instead of the bridge, if one was given (the last one wins).
    /// Throws UsageError for an unknown option, a missing value or a value an option refuses.
    std::optional<std::function<int()>> parse(const std::vector<std::string>& args) const;

    /// Reads the settings commands out of the arguments and hands each its value; false when
    /// there are none, so the bridge starts as usual. Throws UsageError for a missing value, a
    /// value given twice, or any other argument next to them.
    bool parseSettingsCommands(const std::vector<std::string>& args) const;

    /// The usage text: a line of synopsis and one entry per option, in the order added.
    std::string usage() const;

    /// Parses `args` and runs what they ask for: a command's exit code, or `bridge()`. A wrong
    /// line prints the message and the usage to standard error and gives exit code 2.
    int run(const std::vector<std::string>& args, const std::function<int()>& bridge) const;

private:
    const CommandLineOption* find(std::string_view name) const;

    std::string program_;
    std::vector<CommandLineOption> options_;
};

/// What the bridge's own options set.
struct StartOptions {
    bool headless = false;
    /// --com N: the encoder port to store before the settings are applied; 0 stores "none".
    std::optional<std::uint16_t> comNumber;
    /// --work-in-data-folder: work in the user's data folder (dataFolder()), made when absent.
    bool workInDataFolder = false;
    /// --machine: the machine's settings (the Windows service's) instead of the user's.
    bool machine = false;
    /// --all-users: the settings every user starts with instead of the user's own.
    bool allUsers = false;
};

/// Adds --headless, --com, --work-in-data-folder, --version and --help, which fill `start` or print to
/// standard output.
void addStartOptions(CommandLine& commandLine, StartOptions& start);

/// Reads the value of --com: a whole number from 0 to 255. Throws UsageError otherwise.
std::uint16_t parseComNumber(std::string_view text);

}  // namespace roomcard
