/*
 * Converts settings values between numbers, texts and the raw bytes a key stores, and builds the
 * error texts for keys that fail. dword() and number() both put the lowest byte first whatever the
 * host's byte order, so what one packs the other reads back. number() reports an unusable value as
 * nullopt rather than throwing.
 */
#include "app/settings/settings_key.h"

#include <charconv>
#include <cstdlib>

namespace roomcard {

const char* const kServicesAreWindowsOnly =
    "the service and the machine's settings are Windows-only; on Linux the systemd user unit "
    "(roomcard-bridge.service) runs the bridge headless with the user's settings";

SettingsValue SettingsValue::dword(std::uint32_t number) {
    SettingsValue value{Dword, std::string(4, '\0')};
    // 258 (0x0102) becomes the bytes 02 01 00 00.
    for (int i = 0; i < 4; ++i) {
        value.data[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
    }
    return value;
}

SettingsValue SettingsValue::sz(std::string_view text) {
    return SettingsValue{Sz, std::string(text)};
}

std::optional<std::int64_t> SettingsValue::number() const {
    if (type == Sz) {
        std::string_view digits = data;
        // from_chars takes a minus but no plus sign.
        const bool plus = !digits.empty() && digits.front() == '+';
        if (plus) {
            digits.remove_prefix(1);
        }
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // The whole text must be a number: "12a" stops short of its end, and a value past 64 bits
        // sets the error. Without the last test "+-5" would pass as -5.
        if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
            (plus && digits.front() == '-')) {
            return std::nullopt;
        }
        return number;
    }
    // A Dword needs exactly 4 bytes. Qword and Binary may be shorter, and without bytes give 0; a
    // ninth byte would be shifted beyond the 64 bits.
    const bool fixedSize =
        type == Dword ? data.size() == 4 : (type == Qword || type == Binary) && data.size() <= 8;
    if (!fixedSize) {
        return std::nullopt;
    }
    std::uint64_t number = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The cast to unsigned char keeps a byte such as FF from being sign-extended over the
        // higher ones. Dword FF FF FF FF gives 4294967295, not -1.
        number |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * i);
    }
    return static_cast<std::int64_t>(number);
}

std::string readErrorText(std::string_view path, std::string_view name) {
    return "Unable to open key \"" + std::string(path) + "\\" + std::string(name) + "\" for read";
}

std::string createErrorText(std::string_view path) {
    return "Unable to create key '" + std::string(path) + "'";
}

std::string writeErrorText(std::string_view root, std::string_view path) {
    return "Unable to open key \"" + std::string(root) + "\\" + std::string(path) + "\" for write";
}

}  // namespace roomcard
