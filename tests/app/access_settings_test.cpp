#include "app/settings/access_settings_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/settings/file_settings_key.h"
#include "service/access/password_hash.h"

namespace roomcard {
namespace {

/// A settings file in a folder of its own, written as a hand (or an older program) left it.
class AccessSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the generated name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/roomcard-access-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    FileSettingsKey keyWith(const std::string& lines) {
        // The stream is a temporary, closed at the end of this statement, so the lines are on disk
        // before the key is opened. Opening it also empties an earlier file, which lets one test
        // call this repeatedly without values left over from the previous call.
        std::ofstream(dir_ / "Form1.ini") << "[HKEY_CURRENT_USER\\Form1]\n" << lines;
        return FileSettingsKey(dir_, "Form1");
    }

    std::filesystem::path dir_;
};

// The two values present have nothing to do with access, so the defaults must come from the
// absence of the access values and not from an empty file. Those defaults together, every
// interface, no client list and no user, are what makes the warning due.
TEST_F(AccessSettingsTest, AFileWithoutTheValuesGivesTheOpenServiceOfOld) {
    FileSettingsKey key = keyWith("\"FormVersion\"=dword:00000000\n\"edCustNo_Text\"=\"123\"\n");
    const AccessSettings settings = readAccessSettings(key);
    EXPECT_EQ(settings.listenAddress, "0.0.0.0");
    EXPECT_TRUE(settings.allowedClients.empty());
    EXPECT_EQ(settings.userName, "");
    EXPECT_TRUE(openAccessWarning(settings).has_value());
    // No file at all reads the same.
    FileSettingsKey none(dir_ / "missing", "Form1");
    EXPECT_EQ(readAccessSettings(none).listenAddress, "0.0.0.0");
}

TEST_F(AccessSettingsTest, StoredValuesAreRead) {
    const std::string hash = hashPassword("pw");
    FileSettingsKey key = keyWith(
        "\"IdHTTPServer1_ListenAddress\"=\"127.0.0.1\"\n"
        "\"IdHTTPServer1_AllowedClients\"=\"192.168.10.0/24 10.1.2.3\"\n"
        "\"IdHTTPServer1_UserName\"=\"frontdesk\"\n"
        "\"IdHTTPServer1_AllowedOrigins\"=\"https://pms.example.com http://localhost:8080\"\n"
        "\"IdHTTPServer1_AllowedHosts\"=\"cards.hotel.lan 10.0.0.5\"\n"
        "\"IdHTTPServer1_PasswordHash\"=\"" +
        hash + "\"\n");
    const AccessSettings settings = readAccessSettings(key);
    EXPECT_EQ(settings.allowedOrigins.text(), "https://pms.example.com http://localhost:8080");
    EXPECT_EQ(settings.allowedHosts.text(), "cards.hotel.lan 10.0.0.5");
    EXPECT_EQ(settings.listenAddress, "127.0.0.1");
    EXPECT_EQ(settings.allowedClients.text(), "192.168.10.0/24 10.1.2.3");
    EXPECT_EQ(settings.userName, "frontdesk");
    EXPECT_EQ(settings.passwordHash, hash);
    EXPECT_TRUE(verifyPassword(settings.passwordHash, "pw"));
}

TEST_F(AccessSettingsTest, ADamagedValueStopsTheStartInsteadOfOpeningTheService) {
    const struct {
        const char* lines;
        const char* message;
    } cases[] = {
        {"\"IdHTTPServer1_ListenAddress\"=\"any\"\n",
         "The stored listen address \"any\" is not an IPv4 address; set it again with --listen."},
        {"\"IdHTTPServer1_ListenAddress\"=\"224.0.0.1\"\n",
         "The stored listen address \"224.0.0.1\" is a multicast address, not one of this computer's own; "
         "set "
         "it again with --listen."},
        {"\"IdHTTPServer1_ListenAddress\"=\"255.255.255.255\"\n",
         "The stored listen address \"255.255.255.255\" is the broadcast address, not one of this computer's "
         "own; set it again with --listen."},
        {"\"IdHTTPServer1_AllowedClients\"=\" , ,\"\n",
         "The stored allowed clients are damaged: \" , ,\" holds no address or range (an empty text clears "
         "the list); set them again with --allow."},
        {"\"IdHTTPServer1_ListenAddress\"=dword:00000000\n",
         "The stored value \"IdHTTPServer1_ListenAddress\" is not a text; set it again with --listen."},
        {"\"IdHTTPServer1_AllowedClients\"=\"127.0.0.1 10.0.0.1/24\"\n",
         "The stored allowed clients are damaged: \"10.0.0.1/24\" has bits set after its prefix; did you "
         "mean "
         "10.0.0.0/24?; set them again with --allow."},
        // A damaged list must not let in "null", which every sandboxed page sends.
        {"\"IdHTTPServer1_AllowedOrigins\"=\"https://pms.example.com null\"\n",
         "The stored allowed web origins are damaged: \"null\" is not a web origin (\"null\" is what "
         "sandboxed "
         "pages and local files send, so it is never allowed); set them again with --allow-origin."},
        {"\"IdHTTPServer1_AllowedOrigins\"=dword:00000001\n",
         "The stored value \"IdHTTPServer1_AllowedOrigins\" is not a text; set it again with "
         "--allow-origin."},
        // A damaged list must not let in a wildcard that would answer to every rebound name.
        {"\"IdHTTPServer1_AllowedHosts\"=\"cards.hotel.lan *\"\n",
         "The stored allowed host names are damaged: \"*\" is not a host name (a name such as "
         "desk.hotel.lan or an address, without a port or scheme); set them again with --allow-host."},
        {"\"IdHTTPServer1_AllowedHosts\"=dword:00000001\n",
         "The stored value \"IdHTTPServer1_AllowedHosts\" is not a text; set it again with --allow-host."},
        {"\"IdHTTPServer1_UserName\"=\"frontdesk\"\n",
         "The stored password of user \"frontdesk\" is damaged; set it again with --credentials."},
        {"\"IdHTTPServer1_UserName\"=\"frontdesk\"\n\"IdHTTPServer1_PasswordHash\"=\"secret\"\n",
         "The stored password of user \"frontdesk\" is damaged; set it again with --credentials."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        FileSettingsKey key = keyWith(c.lines);
        try {
            readAccessSettings(key);
            ADD_FAILURE() << "read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(OpenAccessWarning, OnlyWhenAnyComputerOnTheNetworkGetsIn) {
    AccessSettings open;
    EXPECT_EQ(
        openAccessWarning(open),
        "Warning: any computer on the network, and any web page opened on one, can write room cards (no "
        "allowed clients and no credentials are set); see \"Access control\" in README.md.");
    AccessSettings listed;
    listed.allowedClients = ClientAllowList::parse("10.0.0.0/8");
    AccessSettings withUser;
    withUser.userName = "frontdesk";
    AccessSettings local;
    local.listenAddress = "127.0.0.1";
    AccessSettings lanAddress;
    lanAddress.listenAddress = "192.168.10.2";
    EXPECT_FALSE(openAccessWarning(listed));
    EXPECT_FALSE(openAccessWarning(withUser));
    EXPECT_FALSE(openAccessWarning(local));
    EXPECT_TRUE(openAccessWarning(lanAddress));
}

// A list that leaves no address out lets every computer in, as no list does.
TEST(OpenAccessWarning, AlsoWhenTheAllowedClientsTakeInEveryAddress) {
    for (const char* list : {"0.0.0.0/0", "0.0.0.0/1 128.0.0.0/1", "10.0.0.0/8 0.0.0.0/0"}) {
        SCOPED_TRACE(list);
        AccessSettings everyone;
        everyone.allowedClients = ClientAllowList::parse(list);
        EXPECT_EQ(openAccessWarning(everyone),
                  "Warning: any computer on the network, and any web page opened on one, can write room "
                  "cards (the allowed clients \"" +
                      everyone.allowedClients.text() +
                      "\" take in every address and no credentials are set); see \"Access control\" in "
                      "README.md.");
        AccessSettings withUser = everyone;
        withUser.userName = "frontdesk";
        EXPECT_FALSE(openAccessWarning(withUser));
        AccessSettings local = everyone;
        local.listenAddress = "127.0.0.1";
        EXPECT_FALSE(openAccessWarning(local));
    }
}

}  // namespace
}  // namespace roomcard
