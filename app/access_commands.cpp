#include "app/access_commands.h"

#include <algorithm>
#include <iostream>
#include <stdexcept>

#include "app/access_settings.h"
#include "app/form_storage.h"
#include "app/hidden_line_input.h"
#include "service/client_allow_list.h"
#include "service/password_hash.h"

namespace roomcard {
namespace {

constexpr std::string_view kProgram = "roomcard-bridge: ";

/// A bad value or password entry: nothing is stored, the exit code is 2.
struct BadAccessValue : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

/// `message` as a sentence followed by "Nothing was stored.".
std::string nothingStored(std::string message) {
    // A closing mark is added where the message lacks one, so "the two passwords differ" becomes
    // "the two passwords differ. Nothing was stored."
    if (!message.empty() && message.back() != '.' && message.back() != '?') {
        message += '.';
    }
    return message + " Nothing was stored.";
}

/// Takes the value of option `name` from "--name=VALUE" or from the next argument.
bool takeOption(const std::vector<std::string_view>& args, std::size_t& i, std::string_view name,
                std::optional<std::string>& slot, std::string_view what) {
    const std::string_view arg = args[i];
    if (!arg.starts_with(name) || (arg.size() > name.size() && arg[name.size()] != '=')) {
        return false;
    }
    if (slot) {
        throw std::invalid_argument(std::string(name) + " is given twice");
    }
    if (arg.size() > name.size()) {
        slot = std::string(arg.substr(name.size() + 1));
    } else if (i + 1 < args.size()) {
        slot = std::string(args[++i]);
    } else {
        throw std::invalid_argument(std::string(name) + " needs " + std::string(what));
    }
    return true;
}

void checkUserName(std::string_view name) {
    // Basic credentials put a ":" between the name and the password, so a name cannot hold one.
    if (name.find(':') != std::string_view::npos) {
        throw BadAccessValue("--credentials: a user name cannot contain \":\"");
    }
    // The bytes are taken as unsigned: where char is signed, a UTF-8 byte such as 0xC3 would be
    // negative, fall below 0x20 and get an accented name refused.
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7F) {
            throw BadAccessValue("--credentials: a user name cannot contain control characters");
        }
    }
}

/// The new password: typed twice without echo on a terminal, else the first line of standard
/// input (a script's pipe or a file).
std::string readNewPassword(const std::string& userName) {
    // Stays nullopt when no line could be read; the check at the end treats that like an empty
    // password.
    std::optional<std::string> password;
    if (standardInputIsTerminal()) {
        password = readLineWithoutEcho("Password for \"" + userName + "\": ");
        // An empty first entry skips the second prompt and goes straight to the "password is
        // empty" error.
        if (password && !password->empty()) {
            const auto again = readLineWithoutEcho("Type the password again: ");
            // Compares two optionals, so a second entry that yields no line counts as different
            // too.
            if (again != password) {
                throw BadAccessValue("--credentials: the two passwords differ");
            }
        }
    } else {
        std::string line;
        // A last line without a newline is still accepted; later lines are left unread.
        if (std::getline(std::cin, line)) {
            // A file with Windows line ends leaves "secret\r" here, and the stray "\r" would
            // become part of the hashed password. Spaces are kept, as they may belong to it.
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

void showSettings(const AccessSettings& settings, std::ostream& out) {
    out << "Listen address:  " << settings.listenAddress;
    if (settings.listenAddress == "0.0.0.0") {
        out << " (every local IPv4 address)";
    }
    out << "\nAllowed clients: "
        << (settings.allowedClients.empty() ? "any computer" : settings.allowedClients.text());
    out << "\nCredentials:     ";
    if (settings.userName.empty()) {
        out << "none";
    } else {
        out << "user \"" << settings.userName << "\", password stored as a salted hash";
    }
    out << '\n';
}

}  // namespace

std::optional<AccessCommands> parseAccessCommands(const std::vector<std::string_view>& args) {
    // Without an access command the line is the bridge's own, --com and --machine included.
    const bool anyCommand = std::any_of(args.begin(), args.end(), [](std::string_view arg) {
        const std::string_view name = arg.substr(0, arg.find('='));
        return name == "--listen" || name == "--allow" || name == "--credentials" || name == "--show-access";
    });
    if (!anyCommand) {
        return std::nullopt;
    }
    AccessCommands commands;
    bool any = false;
    std::optional<std::string_view> other;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (takeOption(args, i, "--listen", commands.listen, "an IPv4 address, such as 127.0.0.1") ||
            takeOption(args, i, "--allow", commands.allow, "a list of addresses and ranges, or \"\"") ||
            takeOption(args, i, "--credentials", commands.credentials, "a user name, or \"\"")) {
            any = true;
        } else if (args[i] == "--show-access") {
            commands.show = any = true;
        } else if (takeOption(args, i, "--com", commands.com, "a port number from 1 to 255, or 0 for none")) {
            // Stored with the others when any is given; alone it belongs to the bridge's start.
        } else if (args[i] == "--machine") {
            commands.machine = true;
        } else if (!other) {
            other = args[i];
        }
    }
    if (!any) {
        return std::nullopt;
    }
    if (other) {
        throw std::invalid_argument(
            "\"" + std::string(*other) +
            "\" cannot be combined with --listen, --allow, --credentials or --show-access");
    }
    return commands;
}

int runAccessCommands(const AccessCommands& commands, SettingsKey& key, std::ostream& out,
                      std::ostream& err) {
    std::optional<ClientAllowList> allowed;
    std::optional<std::uint16_t> comNumber;
    std::string passwordHash;
    try {
        if (commands.com) {
            try {
                comNumber = parseComNumber(*commands.com);
            } catch (const UsageError& e) {
                throw BadAccessValue(e.what());
            }
        }
        if (commands.listen && !parseIpv4Address(*commands.listen)) {
            throw BadAccessValue(
                "--listen: \"" + *commands.listen +
                "\" is not an IPv4 address (such as 127.0.0.1, or 0.0.0.0 for every address)");
        }
        if (commands.allow) {
            try {
                allowed = ClientAllowList::parse(*commands.allow);
            } catch (const std::invalid_argument& e) {
                throw BadAccessValue(std::string("--allow: ") + e.what());
            }
        }
        if (commands.credentials && !commands.credentials->empty()) {
            checkUserName(*commands.credentials);
            passwordHash = hashPassword(readNewPassword(*commands.credentials));
        }
    } catch (const BadAccessValue& e) {
        err << kProgram << nothingStored(e.what()) << '\n';
        return 2;
    } catch (const std::exception& e) {
        err << kProgram << nothingStored(e.what()) << '\n';
        return 1;
    }

    try {
        if (commands.listen) {
            key.write(kListenAddressValue, SettingsValue::sz(*commands.listen));
        }
        if (allowed) {
            key.write(kAllowedClientsValue, SettingsValue::sz(allowed->text()));
        }
        if (commands.credentials) {
            key.write(kUserNameValue, SettingsValue::sz(*commands.credentials));
            key.write(kPasswordHashValue, SettingsValue::sz(passwordHash));
        }
        if (comNumber) {
            FormStorage::storeComNumber(key, *comNumber);
        }
        key.commit();
    } catch (const std::exception& e) {
        err << kProgram << e.what() << '\n';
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
    if (commands.credentials) {
        if (commands.credentials->empty()) {
            out << "Credentials cleared: requests need no user name or password.\n";
        } else {
            out << "Credentials set for user \"" << *commands.credentials << "\".\n";
        }
    }
    if (comNumber) {
        out << "Encoder port set to "
            << (*comNumber == 0 ? std::string("none") : "COM" + std::to_string(*comNumber)) << ".\n";
    }
    if (commands.listen || commands.allow || commands.credentials || comNumber) {
        out << "Restart the bridge for the change to take effect.\n";
    }
    if (commands.show) {
        try {
            showSettings(readAccessSettings(key), out);
        } catch (const std::exception& e) {
            err << kProgram << e.what() << '\n';
            return 1;
        }
    }
    return 0;
}

std::optional<int> runAccessCommandLine(int argc, char** argv) {
    std::optional<AccessCommands> commands;
    try {
        commands = parseAccessCommands(std::vector<std::string_view>(argv + 1, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << kProgram << nothingStored(e.what()) << '\n';
        return 2;
    }
    if (!commands) {
        return std::nullopt;
    }
    std::unique_ptr<SettingsKey> key;
    try {
        key = commands->machine ? machineSettingsKey() : form1SettingsKey();
    } catch (const std::exception& e) {
        std::cerr << kProgram << nothingStored(e.what()) << '\n';
        return 2;
    }
    return runAccessCommands(*commands, *key, std::cout, std::cerr);
}

void addAccessCommandsToUsage(CommandLine& commandLine) {
    const auto documentedOnly = [](std::string_view) {};
    commandLine.add({"--listen",
                     "ADDRESS",
                     "store the local IPv4 address to listen on (0.0.0.0: all) and exit",
                     documentedOnly,
                     {}});
    commandLine.add({"--allow",
                     "LIST",
                     "store the clients allowed in, addresses and CIDR ranges such as\n"
                     "\"127.0.0.1 192.168.10.0/24\" (\"\": everyone), and exit",
                     documentedOnly,
                     {}});
    commandLine.add({"--credentials",
                     "USER",
                     "store a user name and a password (read from standard input, or asked\n"
                     "twice on a terminal) that every request must carry (\"\": none), and exit",
                     documentedOnly,
                     {}});
    commandLine.add({"--show-access", "", "print the access settings and exit", documentedOnly, {}});
    // --machine is the service's option; it is listed with the service's commands.
}

}  // namespace roomcard
