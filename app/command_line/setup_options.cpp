#include "app/command_line/setup_options.h"

#include <algorithm>
#include <iostream>
#include <string_view>

#include "base/console_text.h"

namespace roomcard {
namespace {

constexpr std::string_view kCheckSetupOptions = "--check-setup-options";
constexpr std::string_view kStoreSetupOptions = "--store-setup-options";

/// The form every message about the installer's own options shows: commas need no quotes.
constexpr std::string_view kCommaForm = "/ALLOW=127.0.0.1,192.168.10.0/24";

/// One option of the installer. A name ending in "=" takes the rest of the word as its value.
struct SetupOption {
    std::string_view name;
    /// The settings command it stands for; empty for an option of the installer alone.
    std::string_view settingsCommand;
};

// Besides those that store settings, the installer's own (/S, /NCRC of NSIS itself) and those
// it reads to decide what it does.
constexpr SetupOption kSetupOptions[] = {
    {"/S", ""},     {"/NCRC", ""},      {"/ALLUSERS", ""},        {"/NOSTART", ""},
    {"/LANG=", ""}, {"/COM=", "--com"}, {"/LISTEN=", "--listen"}, {"/ALLOW=", "--allow"},
};

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
               return upper(a) == upper(b);
           });
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && startsWithIgnoringCase(a, b);
}

const SetupOption* optionOf(std::string_view word) {
    for (const SetupOption& option : kSetupOptions) {
        const bool takesValue = option.name.back() == '=';
        if (startsWithIgnoringCase(word, option.name) && (takesValue || word.size() == option.name.size())) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

std::vector<std::string> settingsCommandsOfSetup(const std::vector<std::string>& words) {
    std::vector<const SetupOption*> given;
    std::vector<std::string> settings;
    bool allUsers = false;
    for (const std::string& word : words) {
        // Windows hands over a word with a blank only when it was quoted; NSIS's own reading of
        // its command line cannot see an option so given, and the one before it loses its value.
        if (word.find_first_of(" \t") != std::string::npos) {
            throw UsageError("\"" + word + "\": options are given as " + std::string(kCommaForm) +
                             ", not quoted as a whole.");
        }
        const SetupOption* option = optionOf(word);
        if (option == nullptr) {
            throw UsageError("\"" + word +
                             "\" is no option of the installer; several clients go into one /ALLOW=, "
                             "separated by commas: " +
                             std::string(kCommaForm) + ".");
        }
        if (std::find(given.begin(), given.end(), option) != given.end()) {
            throw UsageError(std::string(option->name) + " is given twice.");
        }
        given.push_back(option);
        if (option->name == "/ALLUSERS") {
            allUsers = true;
        }
        if (option->name == "/LANG=") {
            const std::string_view language = std::string_view(word).substr(option->name.size());
            if (!equalIgnoringCase(language, "en") && !equalIgnoringCase(language, "zh-TW")) {
                throw UsageError("/LANG= takes en (English) or zh-TW (Traditional Chinese), not \"" +
                                 std::string(language) + "\".");
            }
        }
        if (!option->settingsCommand.empty()) {
            settings.emplace_back(option->settingsCommand);
            settings.emplace_back(word.substr(option->name.size()));
        }
    }
    if (settings.empty()) {
        return settings;
    }
    // The installer's log then shows what is in place.
    settings.insert(settings.begin(), "--show-access");
    if (allUsers) {
        settings.insert(settings.begin() + 1, "--all-users");
    }
    return settings;
}

std::optional<int> runSetupOptionsCommand(const CommandLine& commandLine,
                                          const std::vector<std::string>& args, AccessCommands& commands,
                                          StartOptions& start) {
    if (args.empty() || (args.front() != kCheckSetupOptions && args.front() != kStoreSetupOptions)) {
        return std::nullopt;
    }
    commands.checkOnly = args.front() == kCheckSetupOptions;
    std::vector<std::string> settings;
    try {
        settings = settingsCommandsOfSetup({args.begin() + 1, args.end()});
    } catch (const UsageError& e) {
        std::cerr << accessRefusal(commands, e.what()) << '\n';
        return 2;
    }
    if (settings.empty()) {
        return 0;
    }
    return runAccessCommandLine(commandLine, settings, commands, start).value_or(0);
}

}  // namespace roomcard
