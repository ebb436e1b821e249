#include "app/settings/settings_file_format.h"

#include "base/hex_digit.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace roomcard {
namespace {

void appendQuoted(std::string& out, std::string_view bytes) {
    out.push_back('"');
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            out.push_back('\\');
            out.push_back(c);
        } else if (b < 0x20 || b == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", b);
            out += escaped;
        } else {
            out.push_back(c);
        }
    }
    out.push_back('"');
}

void appendHexBytes(std::string& out, std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof hex, i == 0 ? "%02x" : ",%02x", static_cast<unsigned char>(bytes[i]));
        out += hex;
    }
}

/// Reads a hexadecimal number of 1 to `maxDigits` digits that makes up all of `text`.
std::optional<std::uint32_t> parseHexNumber(std::string_view text, std::size_t maxDigits) {
    if (text.empty() || text.size() > maxDigits) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (char c : text) {
        const int digit = hexDigitValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    return number;
}

/// Reads a quoted text at the start of `line`; on success `line` is left after the closing quote.
std::optional<std::string> takeQuoted(std::string_view& line) {
    if (line.empty() || line.front() != '"') {
        return std::nullopt;
    }
    std::string bytes;
    std::size_t i = 1;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '"') {
            line.remove_prefix(i + 1);
            return bytes;
        }
        if (c != '\\') {
            bytes.push_back(c);
            ++i;
            continue;
        }
        if (i + 1 >= line.size()) {
            return std::nullopt;
        }
        const char next = line[i + 1];
        if (next == '\\' || next == '"') {
            bytes.push_back(next);
            i += 2;
        } else if (next == 'x' && i + 3 < line.size()) {
            const auto byte = parseHexNumber(line.substr(i + 2, 2), 2);
            if (!byte) {
                return std::nullopt;
            }
            bytes.push_back(static_cast<char>(*byte));
            i += 4;
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

/// "01,02,ff" (or nothing) as bytes.
std::optional<std::string> parseHexBytes(std::string_view text) {
    std::string bytes;
    while (!text.empty()) {
        const auto byte = parseHexNumber(text.substr(0, 2), 2);
        if (!byte || text.size() < 2) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<char>(*byte));
        text.remove_prefix(2);
        if (!text.empty()) {
            if (text.front() != ',' || text.size() == 1) {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
    }
    return bytes;
}

std::optional<SettingsValue> parseValue(std::string_view text) {
    if (!text.empty() && text.front() == '"') {
        auto bytes = takeQuoted(text);
        if (!bytes || !text.empty()) {
            return std::nullopt;
        }
        return SettingsValue::sz(*bytes);
    }
    constexpr std::string_view kDword = "dword:";
    if (text.starts_with(kDword)) {
        const auto number = parseHexNumber(text.substr(kDword.size()), 8);
        return number ? std::optional(SettingsValue::dword(*number)) : std::nullopt;
    }
    std::uint32_t type = SettingsValue::Binary;
    if (text.starts_with("hex(")) {
        const auto close = text.find("):");
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        const auto number = parseHexNumber(text.substr(4, close - 4), 8);
        if (!number) {
            return std::nullopt;
        }
        type = *number;
        text.remove_prefix(close + 2);
    } else if (text.starts_with("hex:")) {
        text.remove_prefix(4);
    } else {
        return std::nullopt;
    }
    auto bytes = parseHexBytes(text);
    if (!bytes) {
        return std::nullopt;
    }
    return SettingsValue{type, std::move(*bytes)};
}

std::optional<NamedSettingsValue> parseLine(std::string_view line) {
    auto name = takeQuoted(line);
    if (!name || name->empty() || line.empty() || line.front() != '=') {
        return std::nullopt;
    }
    line.remove_prefix(1);
    auto value = parseValue(line);
    if (!value) {
        return std::nullopt;
    }
    return NamedSettingsValue{std::move(*name), std::move(*value)};
}

}  // namespace

bool sameValueName(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

std::string formatSettingsFile(std::string_view keyTitle, const std::vector<NamedSettingsValue>& values) {
    std::string out = "[" + std::string(keyTitle) + "]\n";
    for (const auto& [name, value] : values) {
        appendQuoted(out, name);
        out.push_back('=');
        if (value.type == SettingsValue::Sz) {
            appendQuoted(out, value.data);
        } else if (value.type == SettingsValue::Dword && value.data.size() == 4) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "dword:%08x", static_cast<unsigned>(*value.number()));
            out += hex;
        } else {
            if (value.type == SettingsValue::Binary) {
                out += "hex:";
            } else {
                char prefix[24];
                std::snprintf(prefix, sizeof prefix, "hex(%x):", static_cast<unsigned>(value.type));
                out += prefix;
            }
            appendHexBytes(out, value.data);
        }
        out.push_back('\n');
    }
    return out;
}

std::vector<NamedSettingsValue> parseSettingsFile(std::string_view text) {
    std::vector<NamedSettingsValue> values;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        auto parsed = parseLine(line);
        if (!parsed) {
            continue;
        }
        auto same =
            std::ranges::find_if(values, [&](const auto& v) { return sameValueName(v.name, parsed->name); });
        if (same != values.end()) {
            same->value = std::move(parsed->value);
        } else {
            values.push_back(std::move(*parsed));
        }
    }
    return values;
}

}  // namespace roomcard
