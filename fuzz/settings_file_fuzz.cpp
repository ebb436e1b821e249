// The settings file parser fed any text: what it reads, written back and read again, is the same.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/settings/settings_file_format.h"
#include "fuzz/property.h"

using namespace roomcard;
using roomcard::fuzz::require;

// Feeds arbitrary bytes to the settings parser and checks properties of the parsed values rather
// than of the text. Their names must be non-empty and distinct, and the values, formatted under
// one fixed key and parsed again, must come back equal and in the same order.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<NamedSettingsValue> values = parseSettingsFile(text);
    for (std::size_t i = 0; i < values.size(); ++i) {
        require(!values[i].name.empty(), "every value has a name");
        for (std::size_t j = i + 1; j < values.size(); ++j) {
            require(!sameValueName(values[i].name, values[j].name), "a name is read once");
        }
    }
    const std::string written = formatSettingsFile("HKEY_CURRENT_USER\\Form1", values);
    std::size_t lines = 0;
    for (char c : written) {
        lines += c == '\n' ? 1 : 0;
    }
    // With no values only the title's line break is counted; two values must give three, so a raw
    // line break written inside a value fails here.
    require(lines == values.size() + 1, "the key title and each value take one line");
    require(parseSettingsFile(written) == values, "what was read is written back and read again alike");
    return 0;
}
