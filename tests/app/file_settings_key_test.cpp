/*
 * Checks a settings key that keeps its values in an .ini file written as registry-export text. The
 * file changes only on commit, which first completes a .tmp file beside it and then puts that in
 * its place, so an interrupted save leaves the old values readable. The tests seed or block paths
 * in a temporary folder, then compare whole files, read values back or check error texts. The last
 * test covers how the default folder is chosen from the environment.
 */
#include "app/settings/file_settings_key.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "tests/app/temp_folder.h"

namespace roomcard {
namespace {

using testing::readWholeFile;
using testing::TempFolder;
using testing::writeWholeFile;

// The order of the members matters: folder is built from temp and key from folder, and members are
// initialised in the order they are declared.
class FileSettingsKeyTest : public ::testing::Test {
protected:
    TempFolder temp;
    std::filesystem::path folder = temp.path() / "roomcard-bridge";
    FileSettingsKey key{folder, "Form1"};
};

TEST_F(FileSettingsKeyTest, AMissingFileIsAKeyWithoutValues) {
    EXPECT_EQ(key.read("FormVersion"), std::nullopt);
    // Reading must not create the folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

TEST_F(FileSettingsKeyTest, CommitCreatesTheFolderAndTheFile) {
    key.write("FormVersion", SettingsValue::dword(0));
    key.write("edCustNo_Text", SettingsValue::sz("000"));
    key.commit();
    EXPECT_EQ(key.file(), folder / "Form1.ini");
    EXPECT_EQ(readWholeFile(key.file()),
              "[HKEY_CURRENT_USER\\Form1]\n\"FormVersion\"=dword:00000000\n\"edCustNo_Text\"=\"000\"\n");
    // Names are matched without regard to case.
    EXPECT_EQ(key.read("edcustno_text"), SettingsValue::sz("000"));
}

TEST_F(FileSettingsKeyTest, ValuesNotWrittenAgainAreKeptInTheirPlace) {
    // The seeded text has no header line, and the commit adds one. FormVersion is replaced where
    // it stands and keeps its spelling although "formversion" is written, the hex value is carried
    // over untouched, and the new name goes to the end.
    writeWholeFile(folder / "Form1.ini",
                   "\"NormPos(800x600)\"=\"1,2,3,4\"\n\"FormVersion\"=dword:00000005\n\"Other\"=hex:01\n");
    key.write("formversion", SettingsValue::dword(0));
    key.write("NormPos(1024x768)", SettingsValue::sz("5,6,7,8"));
    key.commit();
    EXPECT_EQ(readWholeFile(key.file()),
              "[HKEY_CURRENT_USER\\Form1]\n\"NormPos(800x600)\"=\"1,2,3,4\"\n\"FormVersion\"=dword:00000000\n"
              "\"Other\"=hex:01\n\"NormPos(1024x768)\"=\"5,6,7,8\"\n");
}

TEST_F(FileSettingsKeyTest, ASaveCutShortLeavesThePreviousFileWhole) {
    key.write("rgPort_ItemIndex", SettingsValue::dword(4));
    key.commit();
    const std::string before = readWholeFile(key.file());

    // The child process dies the way a killed program does: after the new text is complete on
    // disk and before it replaces the settings file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileSettingsKey dying(folder, "Form1");
        // SIGKILL cannot be caught, so no handler or destructor in the child gets to tidy up the
        // temporary file.
        dying.setBeforeReplace([] { std::raise(SIGKILL); });
        dying.write("rgPort_ItemIndex", SettingsValue::dword(9));
        dying.write("aPort_ComNumber", SettingsValue::dword(9));
        dying.commit();
        // Reached only if the hook did not fire. The child then exits normally, without running
        // the test program's own exit work, and the parent's WIFSIGNALED check fails.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save ran past its interruption";

    EXPECT_EQ(readWholeFile(key.file()), before);
    EXPECT_EQ(key.read("rgPort_ItemIndex"), SettingsValue::dword(4));
    EXPECT_EQ(key.read("aPort_ComNumber"), std::nullopt);
    // The second value in the temporary file shows that the child had got as far as writing its
    // new text, so the old file did not survive merely because the child died early.
    EXPECT_NE(readWholeFile(folder / "Form1.ini.tmp").find("\"aPort_ComNumber\"=dword:00000009"),
              std::string::npos);

    // The left-over temporary file does not stand in the way of the next save.
    key.write("aPort_ComNumber", SettingsValue::dword(3));
    key.commit();
    EXPECT_EQ(key.read("aPort_ComNumber"), SettingsValue::dword(3));
    EXPECT_EQ(key.read("rgPort_ItemIndex"), SettingsValue::dword(4));
    EXPECT_FALSE(std::filesystem::exists(folder / "Form1.ini.tmp"));
}

TEST_F(FileSettingsKeyTest, FailuresCarryTheKeysMessages) {
    // Running as root defeats file permissions, so the failures are made with folders and files
    // standing where the other kind is expected.
    {
        writeWholeFile(temp.path() / "blocked", "a file where the folder should be");
        FileSettingsKey blocked(temp.path() / "blocked" / "roomcard-bridge", "Form1");
        try {
            // A plain file stands where a parent folder is needed, so write itself throws, before
            // any commit.
            blocked.write("FormVersion", SettingsValue::dword(0));
            FAIL() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Unable to create key 'Form1'");
        }
    }
    // A folder under the file's own name is an error for read, unlike a missing file, which just
    // has no values. The same folder then makes the commit below fail.
    std::filesystem::create_directories(folder / "Form1.ini");
    try {
        key.read("FormVersion");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to open key \"Form1\\FormVersion\" for read");
    }
    key.write("FormVersion", SettingsValue::dword(0));
    try {
        key.commit();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unable to open key \"HKEY_CURRENT_USER\\Form1\" for write");
    }
}

TEST_F(FileSettingsKeyTest, ATemporaryFileThatCannotBeWrittenFailsTheCommitAndKeepsTheFile) {
    key.write("FormVersion", SettingsValue::dword(0));
    key.commit();
    const std::string before = readWholeFile(key.file());
    // The folder inside keeps Form1.ini.tmp from being empty, so a plain remove cannot clear it
    // out of the way either.
    std::filesystem::create_directories(folder / "Form1.ini.tmp" / "occupied");
    key.write("FormVersion", SettingsValue::dword(1));
    EXPECT_THROW(key.commit(), std::runtime_error);
    EXPECT_EQ(readWholeFile(key.file()), before);
}

/// Sets an environment variable for one test and puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string at once, because setenv and unsetenv may invalidate the pointer
            // that getenv returned.
            old_ = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~ScopedEnvironment() {
        // An empty old_ means the variable was not set before, which differs from being set to
        // empty text, so it is removed again.
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(FileSettingsKeyFolder, FollowsTheXdgConfigHomeElseHome) {
    ScopedEnvironment home("HOME", "/home/clerk");
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", "/tmp/cfg");
        EXPECT_EQ(FileSettingsKey::defaultFolder(), "/tmp/cfg/roomcard-bridge");
    }
    {
        ScopedEnvironment config("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(FileSettingsKey::defaultFolder(), "/home/clerk/.config/roomcard-bridge");
    }
    {
        // A relative path counts as not set, so HOME decides here too.
        ScopedEnvironment config("XDG_CONFIG_HOME", "relative/cfg");
        EXPECT_EQ(FileSettingsKey::defaultFolder(), "/home/clerk/.config/roomcard-bridge");
    }
}

}  // namespace
}  // namespace roomcard
