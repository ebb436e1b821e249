#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings_key.h"

namespace roomcard {

/// One value of a settings file.
struct NamedSettingsValue {
    std::string name;
    SettingsValue value;

    bool operator==(const NamedSettingsValue&) const = default;
};

/// The text of a settings file, in the layout of a registry export kept in code page 950:
///
///     [HKEY_CURRENT_USER\Form1]
///     "FormVersion"=dword:00000000
///     "NormPos"="192,138,1175,674"
///     "aPort_ComNumber"=hex(b):02,00,00,00,00,00,00,00
///
/// Texts are written as their bytes; only '\\', '"' and control bytes are escaped (\\, \", \xHH),
/// so a line never breaks inside a value. Binary is "hex:", other types "hex(<type>):".
std::string formatSettingsFile(std::string_view keyTitle, const std::vector<NamedSettingsValue>& values);

/// The values of a settings file in their order. A line that is not one well-formed value
/// (a damaged or hand-edited line) is skipped; a name given twice keeps its last value.
std::vector<NamedSettingsValue> parseSettingsFile(std::string_view text);

/// Registry value names compare without regard to ASCII case.
bool sameValueName(std::string_view a, std::string_view b);

}  // namespace roomcard
