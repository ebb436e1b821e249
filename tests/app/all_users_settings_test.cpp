#include "app/settings/all_users_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/settings/file_settings_key.h"

namespace roomcard {

// Readable failures: the value's type and its bytes as text.
void PrintTo(const SettingsValue& value, std::ostream* out) {
    *out << "{type " << value.type << ", \"" << value.data << "\"}";
}

namespace {

/// The install's key and the user's, each a settings file in a folder of its own.
class AllUsersSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/roomcard-all-users-XXXXXX";
        // mkdtemp writes the final name over the X's, so the pattern has to be a writable array,
        // and dir_ can be set only after the call.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::filesystem::create_directories(dir_ / "machine");
        std::filesystem::create_directories(dir_ / "user");
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    // Adds the section line itself, so callers pass value lines only, each with its newline. An
    // existing file is replaced, and the temporary stream closes at the end of the statement, so
    // the text can be read back at once. The subfolder must exist already.
    void writeFile(const std::string& who, const std::string& lines) {
        std::ofstream(dir_ / who / "Form1.ini") << "[HKEY_CURRENT_USER\\Form1]\n" << lines;
    }
    // A missing file gives an empty string, the same as an empty file; tests that care about the
    // difference ask exists().
    std::string fileBytes(const std::string& who) {
        std::ifstream in(dir_ / who / "Form1.ini", std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    FileSettingsKey key(const std::string& who) { return FileSettingsKey(dir_ / who, "Form1"); }

    std::filesystem::path dir_;
};

// The first five values are expected to reach a user who lacks them.
const char* const kInstallGave =
    "\"rgPort_ItemIndex\"=dword:00000002\n"
    "\"aPort_ComNumber\"=dword:00000003\n"
    "\"IdHTTPServer1_ListenAddress\"=\"127.0.0.1\"\n"
    "\"IdHTTPServer1_AllowedClients\"=\"10.0.0.0/8\"\n"
    "\"IdHTTPServer1_AllowedOrigins\"=\"https://pms.example.com\"\n"
    // Not the install's to give, should a hand put them there.
    "\"IdHTTPServer1_UserName\"=\"admin\"\n"
    "\"IdHTTPServer1_PasswordHash\"=\"$argon2id$x\"\n"
    "\"edCustNo_Text\"=\"999\"\n";

TEST_F(AllUsersSettingsTest, TheUserTakesWhatTheyLackAndKeepsWhatTheyHave) {
    writeFile("machine", kInstallGave);
    // An empty `own` means the user has no file at all. In `after`, nullopt means the name must be
    // absent; a name left out of the list is not checked.
    struct Case {
        const char* whose;
        std::string own;
        std::vector<std::pair<std::string, std::optional<SettingsValue>>> after;
    };
    const std::vector<Case> cases = {
        {"a new user",
         "",
         {{"rgPort_ItemIndex", SettingsValue::dword(2)},
          {"aPort_ComNumber", SettingsValue::dword(3)},
          {"IdHTTPServer1_ListenAddress", SettingsValue::sz("127.0.0.1")},
          {"IdHTTPServer1_AllowedClients", SettingsValue::sz("10.0.0.0/8")},
          {"IdHTTPServer1_AllowedOrigins", SettingsValue::sz("https://pms.example.com")},
          {"IdHTTPServer1_UserName", std::nullopt},
          {"IdHTTPServer1_PasswordHash", std::nullopt},
          {"edCustNo_Text", std::nullopt}}},
        // An emptied allow-list is the user's choice (everyone in), not a value to fill.
        {"a user with a port and an emptied allow-list",
         "\"aPort_ComNumber\"=dword:00000005\n\"IdHTTPServer1_AllowedClients\"=\"\"\n"
         "\"edCustNo_Text\"=\"123\"\n",
         {{"aPort_ComNumber", SettingsValue::dword(5)},
          {"IdHTTPServer1_AllowedClients", SettingsValue::sz("")},
          {"IdHTTPServer1_ListenAddress", SettingsValue::sz("127.0.0.1")},
          {"edCustNo_Text", SettingsValue::sz("123")},
          {"IdHTTPServer1_UserName", std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.whose);
        // A case without text of its own writes no file, so one left by the case before would pass
        // for this user's settings.
        std::filesystem::remove(dir_ / "user" / "Form1.ini");
        if (!c.own.empty()) {
            writeFile("user", c.own);
        }
        FileSettingsKey machine = key("machine");
        FileSettingsKey user = key("user");
        takeAllUsersSettings(machine, user);
        // Read back from the file, as the next start does.
        FileSettingsKey stored = key("user");
        // Comparing optionals keeps an empty value apart from an absent one: the emptied
        // allow-list has to come back as sz(""), not as nullopt.
        for (const auto& [name, value] : c.after) {
            EXPECT_EQ(stored.read(name), value) << name;
        }
    }
}

TEST_F(AllUsersSettingsTest, NothingToTakeLeavesTheUsersFileAsItWas) {
    // The user holds all five values the install may give, among them a zero and two empty
    // strings: being present is what counts, not the content.
    const std::string own =
        "\"rgPort_ItemIndex\"=dword:00000000\n\"aPort_ComNumber\"=dword:00000007\n"
        "\"IdHTTPServer1_ListenAddress\"=\"0.0.0.0\"\n\"IdHTTPServer1_AllowedClients\"=\"\"\n"
        "\"IdHTTPServer1_AllowedOrigins\"=\"\"\n";
    writeFile("user", own);
    const std::string before = fileBytes("user");
    // The order matters: the machine has no file in the first pass, and the one written in the
    // second stays.
    for (const bool installGaveAny : {false, true}) {
        SCOPED_TRACE(installGaveAny ? "the install gave values" : "no install key");
        if (installGaveAny) {
            writeFile("machine", kInstallGave);
        }
        FileSettingsKey machine = key("machine");
        FileSettingsKey user = key("user");
        takeAllUsersSettings(machine, user);
        EXPECT_EQ(fileBytes("user"), before);
    }
    // And a user without settings stays without a file when the install gave nothing.
    std::filesystem::remove(dir_ / "user" / "Form1.ini");
    std::filesystem::remove(dir_ / "machine" / "Form1.ini");
    FileSettingsKey machine = key("machine");
    FileSettingsKey user = key("user");
    takeAllUsersSettings(machine, user);
    // Committing a key creates its missing file, so no file here means nothing was saved.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "user" / "Form1.ini"));
}

}  // namespace
}  // namespace roomcard
