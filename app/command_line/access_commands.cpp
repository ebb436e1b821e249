#include "app/command_line/access_commands.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "app/command_line/hidden_line_input.h"
#include "app/settings/access_settings_store.h"
#include "app/settings/all_users_settings.h"
#include "app/settings/form_storage.h"
#include "app/settings/language_setting.h"
#include "base/console_text.h"
#include "service/access/client_allow_list.h"
#include "service/access/password_hash.h"

namespace roomcard {
namespace {

constexpr std::string_view kProgram = "roomcard-bridge: ";
constexpr std::string_view kSetup = "roomcard-bridge-setup: ";

/// A bad value or password entry: nothing is stored, the exit code is 2.
struct BadAccessValue : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

/// `message` as a sentence followed by "Nothing was stored.".
std::string nothingStored(std::string message) {
    if (!message.empty() && message.back() != '.' && message.back() != '?') {
        message += '.';
    }
    return message + " Nothing was stored.";
}

/// The same for the installer's check: nothing is installed.
std::string nothingInstalled(std::string message) {
    if (!message.empty() && message.back() != '.' && message.back() != '?') {
        message += '.';
    }
    return message + " Nothing was installed.";
}

void checkUserName(std::string_view name) {
    // Basic credentials put a ":" between the name and the password, so a name cannot hold one.
    if (name.find(':') != std::string_view::npos) {
        throw BadAccessValue("--credentials: a user name cannot contain \":\"");
    }
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            throw BadAccessValue("--credentials: a user name cannot contain control characters");
        }
    }
}

/// The new password: typed twice without echo on a terminal, else the first line of standard
/// input (a script's pipe or a file).
std::string readNewPassword(const std::string& userName) {
    std::optional<std::string> password;
    if (standardInputIsTerminal()) {
        password = readLineWithoutEcho("Password for \"" + userName + "\": ");
        if (password && !password->empty()) {
            const auto again = readLineWithoutEcho("Type the password again: ");
            if (again != password) {
                throw BadAccessValue("--credentials: the two passwords differ");
            }
        }
    } else {
        std::string line;
        if (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            password = std::move(line);
        }
    }
    if (!password || password->empty()) {
        throw BadAccessValue("--credentials: the password is empty; give it on standard input");
    }
    return *password;
}

void showSettings(const AccessSettings& settings, int journalDays, std::ostream& out) {
    out << "Listen address:  " << consoleText(settings.listenAddress);
    if (settings.listenAddress == "0.0.0.0") {
        out << " (every local IPv4 address)";
    }
    out << "\nAllowed clients: "
        << (settings.allowedClients.empty() ? "any computer" : settings.allowedClients.text());
    out << "\nCredentials:     ";
    if (settings.userName.empty()) {
        out << "none";
    } else {
        out << "user \"" << consoleText(settings.userName) << "\", password stored as a salted hash";
    }
    out << "\nWeb origins:     "
        << (settings.allowedOrigins.empty() ? "none (no web page of another site)"
                                            : settings.allowedOrigins.text());
    out << "\nHost names:      "
        << (settings.allowedHosts.empty()
                ? "this computer's own names and addresses"
                : "this computer's own names and addresses, " + settings.allowedHosts.text());
    out << "\nCard journal:    records kept " << journalDays << " days";
    out << '\n';
}

}  // namespace

std::string accessRefusal(const AccessCommands& commands, std::string reason) {
    return commands.checkOnly ? std::string(kSetup) + consoleText(nothingInstalled(std::move(reason)))
                              : std::string(kProgram) + consoleText(nothingStored(std::move(reason)));
}

int runAccessCommands(const AccessCommands& commands, SettingsKey* key, std::ostream& out,
                      std::ostream& err) {
    std::optional<ClientAllowList> allowed;
    std::optional<AllowedOrigins> origins;
    std::optional<AllowedHostNames> hosts;
    std::string passwordHash;
    std::optional<int> journalDays;
    std::optional<LanguageChoice> language;
    // Stored with the others when given next to them; alone --com belongs to the bridge's start.
    const std::optional<std::uint16_t> comNumber = commands.comNumber;
    try {
        if (const auto problem = commands.listen ? listenAddressProblem(*commands.listen) : std::nullopt) {
            throw BadAccessValue("--listen: \"" + *commands.listen + "\" " + *problem +
                                 " (such as 127.0.0.1, or 0.0.0.0 for every address)");
        }
        if (commands.allow) {
            try {
                allowed = ClientAllowList::parse(*commands.allow);
            } catch (const std::invalid_argument& e) {
                throw BadAccessValue(std::string("--allow: ") + e.what());
            }
        }
        if (commands.allowOrigin) {
            try {
                origins = AllowedOrigins::parse(*commands.allowOrigin);
            } catch (const std::invalid_argument& e) {
                throw BadAccessValue(std::string("--allow-origin: ") + e.what());
            }
        }
        if (commands.allowHost) {
            try {
                hosts = AllowedHostNames::parse(*commands.allowHost);
            } catch (const std::invalid_argument& e) {
                throw BadAccessValue(std::string("--allow-host: ") + e.what());
            }
        }
        if (commands.journalDays) {
            const std::string& text = *commands.journalDays;
            const bool digits = !text.empty() && text.size() <= 4 &&
                                text.find_first_not_of("0123456789") == std::string::npos;
            journalDays = digits ? std::stoi(text) : 0;
            if (*journalDays < kMinJournalDays || *journalDays > kMaxJournalDays) {
                throw BadAccessValue("--journal-days: \"" + text +
                                     "\" is not a number of days from 1 to 3650");
            }
        }
        if (commands.language) {
            language = languageChoiceNamed(*commands.language);
            if (!language) {
                throw BadAccessValue("--language: \"" + *commands.language + "\" is not zh-TW, en or auto");
            }
        }
        if (commands.credentials && !commands.credentials->empty()) {
            checkUserName(*commands.credentials);
            if (!commands.checkOnly) {
                passwordHash = hashPassword(readNewPassword(*commands.credentials));
            }
        }
    } catch (const BadAccessValue& e) {
        err << accessRefusal(commands, e.what()) << '\n';
        return 2;
    } catch (const std::exception& e) {
        err << accessRefusal(commands, e.what()) << '\n';
        return 1;
    }
    if (commands.checkOnly) {
        return 0;
    }

    try {
        if (commands.listen) {
            key->write(kListenAddressValue, SettingsValue::sz(*commands.listen));
        }
        if (allowed) {
            key->write(kAllowedClientsValue, SettingsValue::sz(allowed->text()));
        }
        if (origins) {
            key->write(kAllowedOriginsValue, SettingsValue::sz(origins->text()));
        }
        if (hosts) {
            key->write(kAllowedHostsValue, SettingsValue::sz(hosts->text()));
        }
        if (commands.credentials) {
            key->write(kUserNameValue, SettingsValue::sz(*commands.credentials));
            key->write(kPasswordHashValue, SettingsValue::sz(passwordHash));
        }
        if (journalDays) {
            key->write(kJournalDaysValue, SettingsValue::dword(static_cast<std::uint32_t>(*journalDays)));
        }
        if (language) {
            writeLanguageChoice(*key, *language);
        }
        if (comNumber) {
            FormStorage::storeComNumber(*key, *comNumber);
        }
        key->commit();
    } catch (const std::exception& e) {
        err << kProgram << consoleText(e.what()) << '\n';
        return 1;
    }

    if (commands.listen) {
        out << "Listen address set to " << *commands.listen << ".\n";
    }
    if (allowed) {
        if (allowed->empty()) {
            out << "Allowed clients cleared: any computer may connect.\n";
        } else {
            out << "Allowed clients set to " << allowed->text() << ".\n";
        }
    }
    if (origins) {
        if (origins->empty()) {
            out << "Allowed web origins cleared: no web page of another site may use the bridge.\n";
        } else {
            out << "Allowed web origins set to " << origins->text() << ".\n";
        }
    }
    if (hosts) {
        if (hosts->empty()) {
            out << "Allowed host names cleared: the bridge answers to this computer's own names and "
                   "addresses.\n";
        } else {
            out << "Allowed host names set to " << hosts->text() << ".\n";
        }
    }
    if (commands.credentials) {
        if (commands.credentials->empty()) {
            out << "Credentials cleared: requests need no user name or password.\n";
        } else {
            out << "Credentials set for user \"" << *commands.credentials << "\".\n";
        }
    }
    if (journalDays) {
        out << "The card journal keeps its records " << *journalDays << " days.\n";
    }
    if (language) {
        out << "Language set to " << languageChoiceName(*language) << ".\n";
    }
    if (comNumber) {
        out << "Encoder port set to "
            << (*comNumber == 0 ? std::string("none") : "COM" + std::to_string(*comNumber)) << ".\n";
    }
    if (commands.listen || commands.allow || commands.allowOrigin || commands.allowHost ||
        commands.credentials || journalDays || language || comNumber) {
        out << "Restart the bridge for the change to take effect.\n";
    }
    if (commands.show) {
        try {
            showSettings(readAccessSettings(*key), readJournalDays(*key), out);
        } catch (const std::exception& e) {
            err << kProgram << consoleText(e.what()) << '\n';
            return 1;
        }
    }
    return 0;
}

void addAccessCommands(CommandLine& commandLine, AccessCommands& commands) {
    const auto into = [](std::optional<std::string>& slot) {
        return [&slot](std::string_view value) { slot = std::string(value); };
    };
    commandLine.add({.name = "--listen",
                     .valueName = "ADDRESS",
                     .help = "store the local IPv4 address to listen on (0.0.0.0: all) and exit",
                     .take = into(commands.listen),
                     .settingsCommand = true,
                     .needs = "an IPv4 address, such as 127.0.0.1"});
    commandLine.add({.name = "--allow",
                     .valueName = "LIST",
                     .help = "store the clients allowed in, addresses and CIDR ranges such as\n"
                             "\"127.0.0.1 192.168.10.0/24\" (\"\": everyone), and exit",
                     .take = into(commands.allow),
                     .settingsCommand = true,
                     .needs = "a list of addresses and ranges, or \"\""});
    commandLine.add({.name = "--allow-origin",
                     .valueName = "LIST",
                     .help = "store the web origins whose pages may use the bridge from a browser, such\n"
                             "as \"https://pms.example.com http://localhost:8080\" (\"\": none), and exit",
                     .take = into(commands.allowOrigin),
                     .settingsCommand = true,
                     .needs = "a list of web origins, or \"\""});
    commandLine.add({.name = "--allow-host",
                     .valueName = "LIST",
                     .help = "store further host names the bridge answers to besides this computer's\n"
                             "own, such as \"cards.hotel.lan\" (\"\": none), and exit",
                     .take = into(commands.allowHost),
                     .settingsCommand = true,
                     .needs = "a list of host names, or \"\""});
    commandLine.add({.name = "--credentials",
                     .valueName = "USER",
                     .help = "store a user name and a password (read from standard input, or asked\n"
                             "twice on a terminal) that every request must carry (\"\": none), and exit",
                     .take = into(commands.credentials),
                     .settingsCommand = true,
                     .needs = "a user name, or \"\""});
    commandLine.add({.name = "--journal-days",
                     .valueName = "N",
                     .help = "store how many days (1 to 3650, 400 at first) the card journal keeps its\n"
                             "records, and exit",
                     .take = into(commands.journalDays),
                     .settingsCommand = true,
                     .needs = "a number of days from 1 to 3650"});
    commandLine.add({.name = "--language",
                     .valueName = "zh-TW|en|auto",
                     .help = "store the language of the bridge's own texts for the clerk (auto, at first:\n"
                             "the system's), and exit",
                     .take = into(commands.language),
                     .settingsCommand = true,
                     .needs = "zh-TW, en or auto"});
    commandLine.add({.name = "--show-access",
                     .help = "print the access settings and exit",
                     .take = [&commands](std::string_view) { commands.show = true; },
                     .settingsCommand = true});
}

std::optional<int> runAccessCommandLine(const CommandLine& commandLine, const std::vector<std::string>& args,
                                        AccessCommands& commands, const StartOptions& start) {
    try {
        if (!commandLine.parseSettingsCommands(args)) {
            return std::nullopt;
        }
    } catch (const UsageError& e) {
        std::cerr << accessRefusal(commands, e.what()) << '\n';
        return 2;
    }
    // --com and --machine may go with the settings commands: the port is stored with them, and
    // --machine stores in the machine's settings (the Windows service's) instead of the user's.
    commands.comNumber = start.comNumber;
    if (commands.checkOnly) {
        // No key is opened: the check runs before the program is installed, from a folder of
        // the installer's own.
        return runAccessCommands(commands, nullptr, std::cout, std::cerr);
    }
    std::unique_ptr<SettingsKey> key;
    try {
        if (start.machine && start.allUsers) {
            throw std::runtime_error("--machine and --all-users name two different keys; give one");
        }
        if (start.machine) {
            key = machineSettingsKey();
        } else if (start.allUsers) {
            key = allUsersSettingsKey();
            if (!key) {
                throw std::runtime_error(
                    "--all-users: settings for every user are Windows-only; a Linux user's "
                    "settings are their own");
            }
        } else {
            key = userSettingsKey();
        }
    } catch (const std::exception& e) {
        std::cerr << kProgram << consoleText(nothingStored(e.what())) << '\n';
        return 2;
    }
    return runAccessCommands(commands, key.get(), std::cout, std::cerr);
}

}  // namespace roomcard
