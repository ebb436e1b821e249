#include "app/settings/registry_settings_key.h"

#include <windows.h>

#include <stdexcept>
#include <vector>

namespace roomcard {
namespace {

constexpr UINT kBig5 = 950;

std::wstring widen(std::string_view text, UINT codePage) {
    if (text.empty()) {
        return {};
    }
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

std::string narrow(std::wstring_view text, UINT codePage) {
    if (text.empty()) {
        return {};
    }
    const int n = WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(), n, nullptr,
                        nullptr);
    return bytes;
}

/// Closes a registry key when it goes out of scope.
class OpenKey {
public:
    OpenKey() = default;
    ~OpenKey() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;

    HKEY* out() { return &key_; }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

HKEY rootKey(RegistrySettingsKey::Root root) {
    return root == RegistrySettingsKey::Root::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

}  // namespace

RegistrySettingsKey::RegistrySettingsKey(std::string path, Root root) : path_(std::move(path)), root_(root) {}

std::string RegistrySettingsKey::location() const {
    // The user's key has always been named by its path alone.
    return root_ == Root::localMachine ? rootName() + "\\" + path_ : path_;
}

std::string RegistrySettingsKey::rootName() const {
    return root_ == Root::localMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::optional<SettingsValue> RegistrySettingsKey::read(const std::string& name) {
    OpenKey key;
    const LSTATUS opened =
        RegOpenKeyExW(rootKey(root_), widen(path_, CP_ACP).c_str(), 0, KEY_READ, key.out());
    if (opened == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (opened != ERROR_SUCCESS) {
        throw std::runtime_error(readErrorText(path_, name));
    }
    const std::wstring wideName = widen(name, CP_ACP);
    DWORD type = 0;
    DWORD size = 0;
    std::vector<BYTE> data;
    LSTATUS status = RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, nullptr, &size);
    // The value may grow between asking for its size and reading it; then ask again.
    while (status == ERROR_SUCCESS) {
        data.resize(size);
        status = RegQueryValueExW(key.get(), wideName.c_str(), nullptr, &type, data.data(), &size);
        if (status == ERROR_SUCCESS) {
            data.resize(size);
            break;
        }
        if (status == ERROR_MORE_DATA) {
            status = ERROR_SUCCESS;
        }
    }
    if (status == ERROR_FILE_NOT_FOUND) {
        return std::nullopt;
    }
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error(readErrorText(path_, name));
    }
    if (type == REG_SZ) {
        std::wstring_view text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
        if (const auto zero = text.find(L'\0'); zero != std::wstring_view::npos) {
            text = text.substr(0, zero);
        }
        return SettingsValue::sz(narrow(text, kBig5));
    }
    return SettingsValue{type, std::string(data.begin(), data.end())};
}

void RegistrySettingsKey::write(const std::string& name, const SettingsValue& value) {
    OpenKey key;
    if (RegCreateKeyExW(rootKey(root_), widen(path_, CP_ACP).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_WRITE, nullptr, key.out(), nullptr) != ERROR_SUCCESS) {
        throw std::runtime_error(createErrorText(path_));
    }
    const std::wstring wideName = widen(name, CP_ACP);
    LSTATUS status = ERROR_SUCCESS;
    if (value.type == SettingsValue::Sz) {
        // Texts go through the Unicode interface, with their terminating zero.
        const std::wstring text = widen(value.data, kBig5);
        status = RegSetValueExW(key.get(), wideName.c_str(), 0, REG_SZ,
                                reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    } else {
        status = RegSetValueExW(key.get(), wideName.c_str(), 0, value.type,
                                reinterpret_cast<const BYTE*>(value.data.data()),
                                static_cast<DWORD>(value.data.size()));
    }
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error(writeErrorText(rootName(), path_));
    }
}

}  // namespace roomcard
