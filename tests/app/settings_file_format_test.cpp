/*
 * Checks how typed settings values are written to text, read back and turned into numbers. A
 * formatted file has a key line in brackets and then one line per value, as a quoted name, an
 * equals sign and a form that depends on the type. Parsing must restore what formatting wrote,
 * pass over damaged lines and merge repeated names. The last test leaves the text form aside and
 * asks a single value for its number.
 */
#include "app/settings/settings_file_format.h"

#include <gtest/gtest.h>

namespace roomcard {
namespace {

// Builds a value straight from a type number and bytes, so tests can use types outside the named
// ones and bytes that do not fit their type.
SettingsValue raw(std::uint32_t type, std::string bytes) {
    return SettingsValue{type, std::move(bytes)};
}

TEST(SettingsFileFormat, WritesOneReadableLinePerValue) {
    const std::vector<NamedSettingsValue> values = {
        {"FormVersion", SettingsValue::dword(0)},
        {"NormPos", SettingsValue::sz("192,138,1175,674")},
        {"aPort_ComNumber", raw(SettingsValue::Qword, std::string("\x02\0\0\0\0\0\0\0", 8))},
        {"Blob", raw(SettingsValue::Binary, "\x01\xff")},
        {"Multi", raw(7, "a")},
    };
    // A dword is written as one eight-digit number, the other non-text values as bytes in stored
    // order. The qword 2 therefore starts with 02, and type 7 carries its number in the brackets,
    // with the letter a as 61.
    EXPECT_EQ(formatSettingsFile("HKEY_CURRENT_USER\\Form1", values),
              "[HKEY_CURRENT_USER\\Form1]\n"
              "\"FormVersion\"=dword:00000000\n"
              "\"NormPos\"=\"192,138,1175,674\"\n"
              "\"aPort_ComNumber\"=hex(b):02,00,00,00,00,00,00,00\n"
              "\"Blob\"=hex:01,ff\n"
              "\"Multi\"=hex(7):61\n");
}

// The inputs are picked to collide with the syntax: quotes and backslashes in a name as well as in
// texts, line breaks that would split a line, and empty texts and bytes.
TEST(SettingsFileFormat, EveryValueComesBackWithItsTypeAndBytes) {
    // Big5 text whose trail byte is a backslash (0xB3 0x5C), quotes and control bytes.
    const std::vector<NamedSettingsValue> values = {
        {"Zero", SettingsValue::dword(0)},
        {"AllOnes", SettingsValue::dword(0xFFFFFFFF)},
        {"Empty", SettingsValue::sz("")},
        {"Big5", SettingsValue::sz("\xC5\xAA\xA5\x64 \xB3\x5C")},
        {"Escapes", SettingsValue::sz(std::string("a\"b\\c\nd\re\0f\x7f", 13))},
        {"Na\"me\\", SettingsValue::sz("x")},
        {"NoBytes", raw(SettingsValue::Binary, "")},
        {"Qword", raw(SettingsValue::Qword, "\x01\x02\x03\x04\x05\x06\x07\x08")},
        {"Odd", raw(0x20, "\x00\x10")},
    };
    // Comparing the whole vectors also checks that the values keep their order.
    EXPECT_EQ(parseSettingsFile(formatSettingsFile("K", values)), values);
}

TEST(SettingsFileFormat, DamagedLinesAreSkippedAndTheRestIsRead) {
    const char* bad[] = {
        "FormVersion=dword:00000000",  // name not quoted
        "\"A\"=dword:123456789",       // nine digits
        "\"A\"=dword:",                // no digits
        "\"A\"=dword:12x4",            // not hexadecimal
        "\"A\"=\"unterminated",        // no closing quote
        "\"A\"=\"bad \\q escape\"",    // unknown escape
        "\"A\"=\"half \\x4\"",         // short byte escape
        "\"A\"=\"x\" trailing",        // text after the value
        "\"A\"=hex:1,02",              // one-digit byte
        "\"A\"=hex:0102",              // missing comma
        "\"A\"=hex:01,",               // trailing comma
        "\"A\"=hex(zz):01",            // bad type
        "\"A\"=hex(4:01",              // unclosed type
        "\"\"=dword:00000001",         // empty name
        "\"A\"dword:00000001",         // no equals sign
        "\"A\"=",                      // no value
        "\"A\"=text",                  // unknown form
    };
    for (const char* line : bad) {
        // The damaged line stands between two good ones. Reading must neither stop at it nor let
        // it swallow the next line, and no value named A may appear, not even with a partly read
        // content.
        const std::string text = std::string("\"Before\"=dword:00000001\n") + line + "\n\"After\"=\"ok\"\n";
        const std::vector<NamedSettingsValue> expected = {{"Before", SettingsValue::dword(1)},
                                                          {"After", SettingsValue::sz("ok")}};
        EXPECT_EQ(parseSettingsFile(text), expected) << line;
    }
}

// The repeated name keeps the place and spelling of its first line and takes the value of its
// last: ShowCmd stays first and becomes 3. The text also has CRLF line ends and no line end after
// the last value.
TEST(SettingsFileFormat, NamesAreMatchedWithoutCaseAndTheLastValueWins) {
    const auto values =
        parseSettingsFile("\"ShowCmd\"=dword:00000001\r\n\"Other\"=\"x\"\r\n\"SHOWCMD\"=dword:00000003");
    const std::vector<NamedSettingsValue> expected = {{"ShowCmd", SettingsValue::dword(3)},
                                                      {"Other", SettingsValue::sz("x")}};
    EXPECT_EQ(values, expected);
}

TEST(SettingsValue, ReadsAsANumberOnlyWhenItHoldsOne) {
    struct Case {
        SettingsValue value;
        std::optional<std::int64_t> number;
    };
    // Bytes are read lowest first, so 03 00 00 00 01 00 00 00 is 4294967296 + 3. A dword of all
    // ones stays positive. Binary data may have no bytes, which gives 0, but nine are too many,
    // and a dword of two bytes is refused. A text must be a number from end to end with at most
    // one sign, so "7 " holds none.
    const Case cases[] = {
        {SettingsValue::dword(7), 7},
        {SettingsValue::dword(0xFFFFFFFF), 0xFFFFFFFF},
        {raw(SettingsValue::Qword, std::string("\x03\0\0\0\x01\0\0\0", 8)), 0x100000003},
        {raw(SettingsValue::Binary, "\x05"), 5},
        {raw(SettingsValue::Binary, ""), 0},
        {raw(SettingsValue::Binary, "123456789"), std::nullopt},
        {raw(SettingsValue::Dword, "\x01\x02"), std::nullopt},
        {raw(7, "\x01"), std::nullopt},
        {SettingsValue::sz("42"), 42},
        {SettingsValue::sz("-1"), -1},
        {SettingsValue::sz("+8"), 8},
        {SettingsValue::sz("+-8"), std::nullopt},
        {SettingsValue::sz(""), std::nullopt},
        {SettingsValue::sz("7 "), std::nullopt},
        {SettingsValue::sz("abc"), std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.number(), c.number) << c.value.type << " '" << c.value.data << "'";
    }
}

}  // namespace
}  // namespace roomcard
