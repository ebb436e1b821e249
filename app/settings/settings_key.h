#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace roomcard {

/// A typed value of a settings key, with the registry's type numbers.
struct SettingsValue {
    /// The registry value types the program writes or can read as a number.
    enum Type : std::uint32_t { Sz = 1, Binary = 3, Dword = 4, Qword = 11 };

    /// Registry type number; types other than the four above are kept as they are.
    std::uint32_t type = Sz;
    /// Sz: the text's Big5 bytes, without a terminating zero. Other types: the raw bytes, little-endian.
    std::string data;

    static SettingsValue dword(std::uint32_t number);
    static SettingsValue sz(std::string_view text);

    /// The value as a number: Dword (4 bytes), Qword or Binary of up to 8 bytes (little-endian), or
    /// Sz holding a decimal integer; nullopt for anything else.
    std::optional<std::int64_t> number() const;

    bool operator==(const SettingsValue&) const = default;
};

/// One key of stored settings (the key HKEY_CURRENT_USER\Form1): named, typed values.
///
/// Threads: used on the window thread only.
class SettingsKey {
public:
    virtual ~SettingsKey() = default;

    /// The key's path below the root, as error messages name it ("Form1").
    virtual std::string path() const = 0;

    /// Where the key lives, for a person looking for it (the settings file, or the registry key).
    virtual std::string location() const { return path(); }

    /// The value, or nullopt when the key or the value does not exist. Throws
    /// `Unable to open key "<path>\<name>" for read` when the key exists but cannot be read.
    virtual std::optional<SettingsValue> read(const std::string& name) = 0;

    /// Writes one value, creating the key first when it is missing. Throws "Unable to create key
    /// '<path>'" or `Unable to open key "<root>\<path>" for write`.
    virtual void write(const std::string& name, const SettingsValue& value) = 0;

    /// Makes the values written so far durable; the registry has nothing to do here, the file
    /// replaces itself atomically. Throws `Unable to open key "<root>\<path>" for write`.
    virtual void commit() = 0;
};

/// This platform's key for the main window's settings: the registry key HKEY_CURRENT_USER\Form1 on
/// Windows, the file $XDG_CONFIG_HOME/roomcard-bridge/Form1.ini (or ~/.config/...) elsewhere.
std::unique_ptr<SettingsKey> bridgeSettingsKey();

/// The same values for the whole machine, which the Windows service runs on: the registry key
/// HKEY_LOCAL_MACHINE\Software\RoomCard Bridge. Elsewhere there is no such key: throws
/// std::runtime_error saying so.
std::unique_ptr<SettingsKey> machineSettingsKey();

/// The text for an option that only the Windows service has, given on another system.
extern const char* const kServicesAreWindowsOnly;

/// The error texts of a settings key, shared by its back ends.
std::string readErrorText(std::string_view path, std::string_view name);
std::string createErrorText(std::string_view path);
std::string writeErrorText(std::string_view root, std::string_view path);

}  // namespace roomcard
