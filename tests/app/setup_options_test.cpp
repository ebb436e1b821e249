/*
 * Checks how the installer's slash options are turned into the program's own settings commands and
 * judged before anything is installed. The first step, settingsCommandsOfSetup, only translates:
 * it refuses words it does not know, repeated options and unknown languages, but lets a wrong port
 * or address through. The second, runSetupOptionsCommand, takes a full program option table and
 * gives an exit code and an error text. A command line that does not ask for this check comes back
 * with no exit code.
 */
#include "app/command_line/setup_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_line/all_users_option.h"

namespace roomcard {
namespace {

using Words = std::vector<std::string>;

struct SetupCase {
    const char* what;
    Words words;
    Words settings;
};

// --show-access leads the result as soon as there is a setting to store. /ALLUSERS and the
// installer's own switches give nothing by themselves: /ALLUSERS becomes --all-users only beside a
// setting such as /COM=5. Option names match in any case, and an empty /ALLOW= is passed on as an
// empty argument rather than dropped.
TEST(SetupOptions, TheInstallersWordsBecomeTheSettingsCommandsThatStoreThem) {
    const SetupCase cases[] = {
        {"no setting", {"/S", "/ALLUSERS", "/NCRC", "/NOSTART", "/LANG=zh-TW"}, {}},
        {"a language in any case", {"/lang=EN"}, {}},
        {"nothing at all", {}, {}},
        {"each setting",
         {"/S", "/COM=3", "/LISTEN=0.0.0.0", "/ALLOW=127.0.0.1,192.168.10.0/24"},
         {"--show-access", "--com", "3", "--listen", "0.0.0.0", "--allow", "127.0.0.1,192.168.10.0/24"}},
        {"for every user", {"/allusers", "/com=5"}, {"--show-access", "--all-users", "--com", "5"}},
        {"an emptied allow-list", {"/ALLOW="}, {"--show-access", "--allow", ""}},
        // The values are the settings commands' to judge, by their own rules.
        {"a wrong value", {"/COM=300"}, {"--show-access", "--com", "300"}},
    };
    for (const SetupCase& c : cases) {
        EXPECT_EQ(settingsCommandsOfSetup(c.words), c.settings) << c.what;
    }
}

TEST(SetupOptions, AWordThatIsNoOptionIsRefusedWithTheCommaForm) {
    // The messages are compared in full. A word with a space in it gets the hint about quoting,
    // while a bare address or an unknown option gets the hint about commas. An address ends up as
    // a word of its own when the list is split at a space.
    const struct {
        Words words;
        std::string message;
    } cases[] = {
        {{"/S", "/ALLOW=127.0.0.1", "192.168.10.0/24"},
         "\"192.168.10.0/24\" is no option of the installer; several clients go into one /ALLOW=, separated "
         "by commas: /ALLOW=127.0.0.1,192.168.10.0/24."},
        {{"/S", "/ALLOW=a b"},
         "\"/ALLOW=a b\": options are given as /ALLOW=127.0.0.1,192.168.10.0/24, not "
         "quoted as a whole."},
        {{"/COM=3 /LISTEN=127.0.0.1"},
         "\"/COM=3 /LISTEN=127.0.0.1\": options are given as "
         "/ALLOW=127.0.0.1,192.168.10.0/24, not quoted as a whole."},
        {{"/COMPORT=3"},
         "\"/COMPORT=3\" is no option of the installer; several clients go into one /ALLOW=, "
         "separated by commas: /ALLOW=127.0.0.1,192.168.10.0/24."},
        {{"/SILENT"},
         "\"/SILENT\" is no option of the installer; several clients go into one /ALLOW=, "
         "separated by commas: /ALLOW=127.0.0.1,192.168.10.0/24."},
        {{""},
         "\"\" is no option of the installer; several clients go into one /ALLOW=, separated by "
         "commas: /ALLOW=127.0.0.1,192.168.10.0/24."},
        {{"/COM=3", "/COM=4"}, "/COM= is given twice."},
        {{"/LANG=zh-CN"}, "/LANG= takes en (English) or zh-TW (Traditional Chinese), not \"zh-CN\"."},
        {{"/LANG="}, "/LANG= takes en (English) or zh-TW (Traditional Chinese), not \"\"."},
    };
    for (const auto& c : cases) {
        try {
            settingsCommandsOfSetup(c.words);
            // Only a missing exception gets past this call; the line after it then fails the case.
            ADD_FAILURE() << "taken: " << c.message;
        } catch (const UsageError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

/// The program's own option table, as main builds it for the installer's commands.
struct ProgramOptions {
    // The name given here is the program's, yet the errors expected below begin with
    // roomcard-bridge-setup, since the person reading them is running the installer.
    CommandLine commandLine{"roomcard-bridge"};
    StartOptions start;
    AccessCommands access;

    // All three groups of options go in, because the translated commands can use --com,
    // --all-users, --listen and --allow.
    ProgramOptions() {
        addStartOptions(commandLine, start);
        addAllUsersOption(commandLine, start);
        addAccessCommands(commandLine, access);
    }

    /// The exit code and standard error of the command.
    std::pair<std::optional<int>, std::string> run(const Words& args) {
        // Capturing must start before the command and be collected after it, and every start needs
        // its collection before the next one, as GoogleTest captures one stream at a time.
        testing::internal::CaptureStderr();
        const auto exitCode = runSetupOptionsCommand(commandLine, args, access, start);
        return {exitCode, testing::internal::GetCapturedStderr()};
    }
};

// A value the translation let through is refused here: /COM=300 becomes --com 300 and ends with
// exit code 2 and the allowed range. Accepted options, or none to store, give 0 and print nothing.
TEST(SetupOptions, TheCheckJudgesEveryValueAsStoringWouldAndNamesTheInstall) {
    const struct {
        Words words;
        int exitCode;
        std::string error;
    } cases[] = {
        {{"/S", "/COM=3", "/LISTEN=0.0.0.0", "/ALLOW=127.0.0.1,192.168.10.0/24"}, 0, ""},
        {{"/S"}, 0, ""},
        {{"/S", "/COM=300"},
         2,
         "roomcard-bridge-setup: --com needs a port number from 1 to 255, or 0 for none, not \"300\". "
         "Nothing was installed.\n"},
        {{"/ALLOW=192.168.10.5/24"},
         2,
         "roomcard-bridge-setup: --allow: \"192.168.10.5/24\" has bits set after its prefix; did you mean "
         "192.168.10.0/24? Nothing was installed.\n"},
        {{"/LISTEN=localhost"},
         2,
         "roomcard-bridge-setup: --listen: \"localhost\" is not an IPv4 address (such as 127.0.0.1, or "
         "0.0.0.0 for every address). Nothing was installed.\n"},
        {{"/ALLOW=127.0.0.1", "192.168.10.0/24"},
         2,
         "roomcard-bridge-setup: \"192.168.10.0/24\" is no option of the installer; several clients go into "
         "one /ALLOW=, separated by commas: /ALLOW=127.0.0.1,192.168.10.0/24. Nothing was installed.\n"},
    };
    for (const auto& c : cases) {
        // A new table for each case, so no parsed port or allow-list carries over into the next.
        ProgramOptions program;
        // This word in front is what asks for the check; the installer's words follow it
        // unchanged.
        Words args{"--check-setup-options"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const auto [exitCode, error] = program.run(args);
        EXPECT_EQ(exitCode, c.exitCode) << error;
        EXPECT_EQ(error, c.error);
    }
}

// No exit code means the caller should carry on as usual. Even /S, an installer's word, is left
// alone without the check option in front.
TEST(SetupOptions, AnyOtherCommandLineIsLeftToTheProgram) {
    for (const Words& args : {Words{}, Words{"--com", "3"}, Words{"--show-access"}, Words{"/S"}}) {
        ProgramOptions program;
        EXPECT_EQ(program.run(args).first, std::nullopt);
    }
}

}  // namespace
}  // namespace roomcard
