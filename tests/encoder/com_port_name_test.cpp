/*
 * Checks where the configuration folder lies and which device path a COM number leads to. Both
 * depend on environment variables, so the tests set them through EnvironmentValue, whose
 * destructor puts the former state back for the tests that follow.
 */
#include "encoder/com_port_name.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include "tests/encoder/encoder_line_fixture.h"

namespace roomcard {
namespace {

using testing::TempDir;

/// Sets or clears one environment variable for the life of the object.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const char* value) : name_(name) {
        // Copied before the change below, because setenv and unsetenv may invalidate the pointer
        // getenv returned.
        if (const char* old = ::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    // An empty optional means the variable was not set before, so it is removed again rather than
    // left as an empty string.
    ~EnvironmentValue() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(ConfigDirectory, FollowsXdgConfigHomeElseHome) {
    EnvironmentValue home("HOME", "/home/clerk");
    {
        EnvironmentValue xdg("XDG_CONFIG_HOME", "/srv/conf");
        EXPECT_EQ(configDirectory(), std::filesystem::path("/srv/conf/roomcard-bridge"));
    }
    {
        // An empty value counts like an unset one.
        EnvironmentValue xdg("XDG_CONFIG_HOME", "");
        EXPECT_EQ(configDirectory(), std::filesystem::path("/home/clerk/.config/roomcard-bridge"));
    }
    {
        EnvironmentValue xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(configDirectory(), std::filesystem::path("/home/clerk/.config/roomcard-bridge"));
    }
}

TEST(DevicePathForCom, LinkInThePortsFolderElseTtyS) {
    TempDir dir;
    EnvironmentValue xdg("XDG_CONFIG_HOME", dir.path().c_str());
    const auto ports = dir.path() / "roomcard-bridge" / "ports";
    std::filesystem::create_directories(ports);
    std::filesystem::create_symlink("/dev/null", ports / "COM4");
    // The link is created although its target does not exist.
    std::filesystem::create_symlink(dir.path() / "gone", ports / "COM5");

    EXPECT_EQ(devicePathForCom(4), (ports / "COM4").string());
    EXPECT_EQ(devicePathForCom(5), (ports / "COM5").string())
        << "a link whose device is gone still names the port";
    // Without a link the number drops by one: COM3 becomes ttyS2.
    EXPECT_EQ(devicePathForCom(3), "/dev/ttyS2");
    EXPECT_EQ(devicePathForCom(1), "/dev/ttyS0");
}

}  // namespace
}  // namespace roomcard
