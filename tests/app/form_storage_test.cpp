#include "app/settings/form_storage.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

#include "app/form/hand_over_queue.h"
#include "app/settings/file_settings_key.h"
#include "tests/app/temp_folder.h"

namespace roomcard {
namespace {

using testing::readWholeFile;
using testing::TempFolder;
using testing::writeWholeFile;

/// The window as the storage sees it, on a 1024 x 768 screen at 96 pixels per inch.
class FakePlacement : public WindowPlacement {
public:
    // Fields in order: show command, flags, the minimised and maximised positions, then left, top,
    // right and bottom of the normal rectangle. save() reads this record through current(), so a
    // test that moves the window changes it here.
    WindowPlacementRecord placement{1, 0, -1, -1, -1, -1, 192, 138, 1175, 674};
    int ppi = 96;
    // Stays empty until apply() is called, so a test can tell "not applied" from "applied with the
    // same numbers". apply() leaves the record above alone, so current() does not follow it.
    std::optional<WindowPlacementRecord> applied;
    std::optional<StoredShowState> showState;

    WindowPlacementRecord current() const override { return placement; }
    void apply(const WindowPlacementRecord& p) override { applied = p; }
    void setShowState(StoredShowState state) override { showState = state; }
    int pixelsPerInch() const override { return ppi; }
    // Width and height form the suffix of the screen-specific names, as in "NormPos(1024x768)";
    // the expected names in the tests depend on these two numbers.
    int screenWidth() const override { return 1024; }
    int screenHeight() const override { return 768; }
};

/// An in-memory stand-in for the registry key, which cannot be reached here, that can be told to
/// fail at a value.
class FakeRegistryKey : public SettingsKey {
public:
    std::map<std::string, SettingsValue> values;
    // Names in the order they were written, which the sorted map above cannot show.
    std::vector<std::string> written;
    std::string failReadAt;
    std::string failWriteAt;
    bool failCreate = false;

    std::string path() const override { return "Form1"; }
    std::optional<SettingsValue> read(const std::string& name) override {
        // The failure is checked before the lookup, so a name can be made to fail even when no
        // value is stored under it.
        if (name == failReadAt) {
            throw std::runtime_error(readErrorText("Form1", name));
        }
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional(found->second);
    }
    void write(const std::string& name, const SettingsValue& value) override {
        // A key that cannot be created shows itself at the first write, not when the key is
        // constructed or read.
        if (failCreate) {
            throw std::runtime_error(createErrorText("Form1"));
        }
        if (name == failWriteAt) {
            throw std::runtime_error(writeErrorText("HKEY_CURRENT_USER", "Form1"));
        }
        // Reached only when neither failure applies, so both containers hold successful writes
        // alone.
        values[name] = value;
        written.push_back(name);
    }
    void commit() override {}
};

/// A main window's logic with its errors caught instead of shown.
class FormFixture : public ::testing::Test {
protected:
    FormFixture() {
        queue.bindToCurrentThread();
        Bridge::Hooks hooks;
        hooks.showError = [this](const std::string& message) { errors.push_back(message); };
        bridge.setHooks(hooks);
    }

    HandOverQueue queue;
    Bridge bridge{queue};
    std::vector<std::string> errors;
};

class FormStorageFileTest : public FormFixture {
protected:
    /// Writes the settings file as an earlier run would have left it.
    void store(const std::vector<NamedSettingsValue>& values) {
        // Goes to the same file the key under test uses, so it must come before the restore() that
        // is meant to see the values.
        writeWholeFile(key.file(), formatSettingsFile("HKEY_CURRENT_USER\\Form1", values));
    }
    std::vector<NamedSettingsValue> storedValues() { return parseSettingsFile(readWholeFile(key.file())); }

    // Must stay ahead of the key, whose path is built from this folder.
    TempFolder temp;
    FileSettingsKey key{temp.path() / "roomcard-bridge", "Form1"};
    FakePlacement placement;
};

SettingsValue sz(const char* text) {
    return SettingsValue::sz(text);
}
SettingsValue dword(std::uint32_t number) {
    return SettingsValue::dword(number);
}

TEST_F(FormStorageFileTest, AFirstRunKeepsTheDesignAndWritesFourteenValues) {
    FormStorage storage(bridge, key, &placement);
    storage.restore();
    EXPECT_FALSE(placement.applied);
    EXPECT_EQ(placement.showState, StoredShowState::Normal);
    EXPECT_EQ(bridge.portChoiceIndex(), 1);
    EXPECT_EQ(bridge.comNumber(), 2);
    EXPECT_TRUE(storage.restored());

    storage.save();
    EXPECT_TRUE(storage.saved());
    const std::vector<NamedSettingsValue> expected = {
        {"FormVersion", dword(0)},
        {"ShowCmd", dword(1)},
        {"Flags", dword(0)},
        {"PixelsPerInch", dword(96)},
        {"MinMaxPos(1024x768)", sz("-1,-1,-1,-1")},
        {"MinMaxPos", sz("-1,-1,-1,-1")},
        {"NormPos(1024x768)", sz("192,138,1175,674")},
        {"NormPos", sz("192,138,1175,674")},
        {"edCardType_Text", sz("1")},
        {"edAreaCode1_Text", sz("735")},
        {"edCustNo_Text", sz("000")},
        {"rgPort_ItemIndex", dword(1)},
        {"aPort_ComNumber", dword(2)},
        {"edAreaCode_Text", sz("735")},
    };
    EXPECT_EQ(storedValues(), expected);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FormStorageFileTest, TheStoredPortNumberWinsOverTheRadioGroupsClick) {
    struct Case {
        const char* what;
        std::vector<NamedSettingsValue> stored;
        int itemIndex;
        int comNumber;
    };
    const std::string qword7("\x07\0\0\0\0\0\0\0", 8);
    const Case cases[] = {
        {"index 7 without a port number", {{"rgPort_ItemIndex", dword(7)}}, 7, 7},
        {"index 4 and port 4", {{"rgPort_ItemIndex", dword(4)}, {"aPort_ComNumber", dword(4)}}, 4, 4},
        {"index 7 and port 3", {{"rgPort_ItemIndex", dword(7)}, {"aPort_ComNumber", dword(3)}}, 7, 3},
        {"unchanged index fires nothing", {{"rgPort_ItemIndex", dword(1)}}, 1, 2},
        {"unchanged index, port 9", {{"rgPort_ItemIndex", dword(1)}, {"aPort_ComNumber", dword(9)}}, 1, 9},
        {"index -1 unchecks and fires nothing", {{"rgPort_ItemIndex", dword(0xFFFFFFFF)}}, -1, 2},
        {"index 0 is X", {{"rgPort_ItemIndex", dword(0)}}, 0, 0},
        {"index 20 is clamped to 15", {{"rgPort_ItemIndex", dword(20)}}, 15, 15},
        {"index as text", {{"rgPort_ItemIndex", sz("7")}}, 7, 7},
        {"index as qword", {{"rgPort_ItemIndex", SettingsValue{SettingsValue::Qword, qword7}}}, 7, 7},
        {"index as one binary byte",
         {{"rgPort_ItemIndex", SettingsValue{SettingsValue::Binary, "\x05"}}},
         5,
         5},
        {"index in the low 32 bits", {{"rgPort_ItemIndex", sz("4294967299")}}, 3, 3},
        {"port in the low 16 bits", {{"aPort_ComNumber", dword(0x00010005)}}, 1, 5},
        {"index not a number", {{"rgPort_ItemIndex", sz("abc")}}, 1, 2},
        {"index of nine bytes",
         {{"rgPort_ItemIndex", SettingsValue{SettingsValue::Binary, "123456789"}}},
         1,
         2},
        {"port not a number", {{"rgPort_ItemIndex", dword(6)}, {"aPort_ComNumber", sz("")}}, 6, 6},
    };
    for (const auto& c : cases) {
        HandOverQueue caseQueue;
        Bridge caseBridge(caseQueue);
        store(c.stored);
        FormStorage storage(caseBridge, key, &placement);
        storage.restore();
        EXPECT_EQ(caseBridge.portChoiceIndex(), c.itemIndex) << c.what;
        EXPECT_EQ(caseBridge.comNumber(), c.comNumber) << c.what;
    }
}

TEST_F(FormStorageFileTest, StoredTextsAreSetAsTheProgramSetsThem) {
    store({
        {"edCardType_Text", sz("x7")},
        {"edAreaCode1_Text", sz("-0042")},
        {"edCustNo_Text", sz("1 ")},
        {"edAreaCode_Text", sz("\xC5\xAA\xA5\x64")},
    });
    FormStorage storage(bridge, key, &placement);
    storage.restore();
    const CardFields& fields = bridge.cardFields();
    EXPECT_EQ(fields.cardTypeField.text(), "7");
    EXPECT_EQ(fields.hiddenAreaCodeField.text(), "-42");
    EXPECT_EQ(fields.customerNumberField.shown(), "1__");
    EXPECT_EQ(fields.customerNumberField.text(), "1  ");
    EXPECT_EQ(fields.areaCodeField.shown(), "\xC5\xAA\xA5");
    EXPECT_TRUE(errors.empty());
}

TEST_F(FormStorageFileTest, ValuesOfTheWrongTypeAreIgnored) {
    store({
        {"FormVersion", sz("not a number")},
        {"NormPos", dword(5)},
        {"ShowCmd", sz("three")},
        {"edCardType_Text", dword(5)},
        {"edCustNo_Text", SettingsValue{SettingsValue::Binary, "12"}},
        {"rgPort_ItemIndex", sz("4")},
    });
    FormStorage storage(bridge, key, &placement);
    storage.restore();
    EXPECT_FALSE(placement.applied);
    EXPECT_EQ(placement.showState, StoredShowState::Normal);
    EXPECT_EQ(bridge.cardFields().cardTypeField.text(), "1");
    EXPECT_EQ(bridge.cardFields().customerNumberField.text(), "000");
    EXPECT_EQ(bridge.portChoiceIndex(), 4);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FormStorageFileTest, ANegativeVersionIgnoresEverythingAndTheNextSaveWritesItAll) {
    store({
        {"FormVersion", dword(0xFFFFFFFF)},
        {"ShowCmd", dword(3)},
        {"NormPos", sz("1,2,300,400")},
        {"rgPort_ItemIndex", dword(7)},
        {"edCustNo_Text", sz("999")},
    });
    FormStorage storage(bridge, key, &placement);
    storage.restore();
    EXPECT_TRUE(storage.restored());
    EXPECT_FALSE(placement.applied);
    EXPECT_FALSE(placement.showState);
    EXPECT_EQ(bridge.portChoiceIndex(), 1);
    EXPECT_EQ(bridge.cardFields().customerNumberField.text(), "000");

    storage.save();
    const auto values = storedValues();
    ASSERT_EQ(values.size(), 14u);
    EXPECT_EQ(values[0], (NamedSettingsValue{"FormVersion", dword(0)}));
    EXPECT_EQ(values[1], (NamedSettingsValue{"ShowCmd", dword(1)}));
    EXPECT_EQ(values[2].name, "NormPos");
    EXPECT_EQ(values[2].value, sz("192,138,1175,674"));
}

TEST_F(FormStorageFileTest, ThePlacementFollowsItsTextsAndTheScreen) {
    struct Case {
        const char* what;
        std::vector<NamedSettingsValue> stored;
        std::optional<WindowPlacementRecord> applied;
    };
    // The current placement is 192,138 to 1175,674: 983 wide, 536 high.
    const Case cases[] = {
        {"nothing stored", {}, std::nullopt},
        {"plain NormPos",
         {{"NormPos", sz("10,20,500,400")}},
         WindowPlacementRecord{0, 0, -1, -1, -1, -1, 10, 20, 500, 400}},
        {"this screen's NormPos first",
         {{"NormPos", sz("10,20,500,400")}, {"NormPos(1024x768)", sz("30,40,700,600")}},
         WindowPlacementRecord{0, 0, -1, -1, -1, -1, 30, 40, 700, 600}},
        {"another screen's NormPos is not used",
         {{"NormPos(800x600)", sz("30,40,700,600")}, {"NormPos", sz("10,20,500,400")}},
         WindowPlacementRecord{0, 0, -1, -1, -1, -1, 10, 20, 500, 400}},
        {"blanks and runs of separators",
         {{"NormPos", sz(" 10 ,, 20 500,400")}},
         WindowPlacementRecord{0, 0, -1, -1, -1, -1, 10, 20, 500, 400}},
        {"missing right and bottom count as the width and height",
         {{"NormPos", sz("10,20")}},
         WindowPlacementRecord{0, 0, -1, -1, -1, -1, 10, 20, 983, 536}},
        {"a field that is no number counts as the current one",
         {{"NormPos", sz("x,20,500,400")}},
         WindowPlacementRecord{0, 0, -1, -1, -1, -1, 192, 20, 500, 400}},
        {"left not below right", {{"NormPos", sz("600,20,500,400")}}, std::nullopt},
        {"an empty text is no placement", {{"NormPos", sz("")}}, std::nullopt},
        {"MinMaxPos alone keeps the normal rectangle",
         {{"MinMaxPos", sz("1,2")}},
         WindowPlacementRecord{0, 0, 1, 2, 0, 0, 192, 138, 1175, 674}},
        {"the same pixels per inch",
         {{"NormPos", sz("10,20,500,400")}, {"PixelsPerInch", dword(96)}},
         WindowPlacementRecord{0, 0, -1, -1, -1, -1, 10, 20, 500, 400}},
        {"other pixels per inch",
         {{"NormPos", sz("10,20,500,400")}, {"PixelsPerInch", dword(120)}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        FakePlacement casePlacement;
        store(c.stored);
        FormStorage storage(bridge, key, &casePlacement);
        storage.restore();
        EXPECT_EQ(casePlacement.applied, c.applied) << c.what;
    }
}

TEST_F(FormStorageFileTest, APlacementOfOtherPixelsPerInchStillRestoresTheProperties) {
    store({{"NormPos", sz("10,20,500,400")}, {"PixelsPerInch", dword(144)}, {"rgPort_ItemIndex", dword(9)}});
    FormStorage storage(bridge, key, &placement);
    storage.restore();
    EXPECT_FALSE(placement.applied);
    EXPECT_EQ(bridge.comNumber(), 9);
}

TEST_F(FormStorageFileTest, TheShowCommandPicksTheFirstShowState) {
    const std::pair<std::uint32_t, StoredShowState> cases[] = {
        {1, StoredShowState::Normal},    {5, StoredShowState::Normal},    {9, StoredShowState::Normal},
        {2, StoredShowState::Minimised}, {6, StoredShowState::Minimised}, {7, StoredShowState::Minimised},
        {3, StoredShowState::Maximised}, {0, StoredShowState::Normal},    {4, StoredShowState::Normal},
    };
    for (const auto& [showCmd, state] : cases) {
        FakePlacement casePlacement;
        store({{"ShowCmd", dword(showCmd)}});
        FormStorage storage(bridge, key, &casePlacement);
        storage.restore();
        EXPECT_EQ(casePlacement.showState, state) << showCmd;
    }
}

TEST_F(FormStorageFileTest, SettingsComeBackInTheNextRun) {
    {
        FormStorage storage(bridge, key, &placement);
        storage.restore();
        bridge.setPortChoiceIndex(4);
        bridge.cardFields().cardTypeField.setText("3");
        bridge.cardFields().customerNumberField.setText("12");
        bridge.cardFields().areaCodeField.setText("123");
        bridge.cardFields().hiddenAreaCodeField.setText("88");
        placement.placement = {1, 0, -1, -1, -1, -1, 50, 60, 700, 500};
        storage.save();
    }
    HandOverQueue nextQueue;
    Bridge next(nextQueue);
    FakePlacement nextPlacement;
    FormStorage storage(next, key, &nextPlacement);
    storage.restore();
    EXPECT_EQ(next.portChoiceIndex(), 4);
    EXPECT_EQ(next.comNumber(), 4);
    EXPECT_EQ(next.cardFields().cardTypeField.text(), "3");
    EXPECT_EQ(next.cardFields().customerNumberField.shown(), "12_");
    EXPECT_EQ(next.cardFields().areaCodeField.text(), "123");
    EXPECT_EQ(next.cardFields().hiddenAreaCodeField.text(), "88");
    ASSERT_TRUE(nextPlacement.applied);
    EXPECT_EQ(nextPlacement.applied->left, 50);
    EXPECT_EQ(nextPlacement.applied->bottom, 500);
}

TEST_F(FormStorageFileTest, RestoreAndSaveEachRunOnce) {
    FormStorage storage(bridge, key, &placement);
    storage.restore();
    store({{"rgPort_ItemIndex", dword(7)}});
    storage.restore();
    EXPECT_EQ(bridge.portChoiceIndex(), 1);

    storage.save();
    const std::string first = readWholeFile(key.file());
    bridge.setPortChoiceIndex(5);
    storage.save();
    EXPECT_EQ(readWholeFile(key.file()), first);
}

TEST_F(FormStorageFileTest, WithoutAWindowOnlyTheVersionAndTheSixPropertiesAreKept) {
    store({{"NormPos", sz("1,2,300,400")}, {"ShowCmd", dword(3)}, {"edCustNo_Text", sz("456")}});
    FormStorage storage(bridge, key, nullptr);
    storage.restore();
    EXPECT_EQ(bridge.cardFields().customerNumberField.text(), "456");
    storage.save();
    const std::vector<NamedSettingsValue> expected = {
        {"NormPos", sz("1,2,300,400")}, {"ShowCmd", dword(3)},         {"edCustNo_Text", sz("456")},
        {"FormVersion", dword(0)},      {"edCardType_Text", sz("1")},  {"edAreaCode1_Text", sz("735")},
        {"rgPort_ItemIndex", dword(1)}, {"aPort_ComNumber", dword(2)}, {"edAreaCode_Text", sz("735")},
    };
    EXPECT_EQ(storedValues(), expected);
}

TEST_F(FormStorageFileTest, AFolderThatCannotBeMadeIsReportedAtTheSave) {
    writeWholeFile(temp.path() / "blocked", "");
    FileSettingsKey blocked(temp.path() / "blocked" / "roomcard-bridge", "Form1");
    FormStorage storage(bridge, blocked, &placement);
    storage.restore();
    storage.save();
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to create key 'Form1'"});
    EXPECT_FALSE(storage.saved());
}

class FormStorageRegistryTest : public FormFixture {
protected:
    FakeRegistryKey key;
    FakePlacement placement;
};

TEST_F(FormStorageRegistryTest, AKeyThatCannotBeReadIsShownAndOnlyTheVersionIsSaved) {
    key.values = {{"NormPos", sz("1,2,300,400")}, {"rgPort_ItemIndex", dword(7)}};
    key.failReadAt = "NormPos";
    FormStorage storage(bridge, key, &placement);
    storage.restore();
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to open key \"Form1\\NormPos\" for read"});
    EXPECT_FALSE(storage.restored());
    EXPECT_EQ(bridge.portChoiceIndex(), 1);

    storage.save();
    EXPECT_EQ(key.written, std::vector<std::string>{"FormVersion"});
}

TEST_F(FormStorageRegistryTest, APropertyThatCannotBeReadEndsThePropertiesSilently) {
    key.values = {
        {"edCardType_Text", sz("5")}, {"aPort_ComNumber", dword(9)}, {"edAreaCode_Text", sz("111")}};
    key.failReadAt = "rgPort_ItemIndex";
    FormStorage storage(bridge, key, &placement);
    storage.restore();
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(storage.restored());
    EXPECT_EQ(bridge.cardFields().cardTypeField.text(), "5");
    EXPECT_EQ(bridge.comNumber(), 2);
    EXPECT_EQ(bridge.cardFields().areaCodeField.text(), "735");
}

TEST_F(FormStorageRegistryTest, AFailedWriteIsShownAndTheValuesAfterItAreNotWritten) {
    FormStorage storage(bridge, key, &placement);
    storage.restore();
    key.failWriteAt = "PixelsPerInch";
    storage.save();
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to open key \"HKEY_CURRENT_USER\\Form1\" for write"});
    EXPECT_EQ(key.written, (std::vector<std::string>{"FormVersion", "ShowCmd", "Flags"}));
    EXPECT_FALSE(storage.saved());
}

TEST_F(FormStorageRegistryTest, AKeyThatCannotBeCreatedIsShown) {
    key.failCreate = true;
    FormStorage storage(bridge, key, &placement);
    storage.restore();
    storage.save();
    EXPECT_EQ(errors, std::vector<std::string>{"Unable to create key 'Form1'"});
    EXPECT_TRUE(key.written.empty());
}

}  // namespace
}  // namespace roomcard
