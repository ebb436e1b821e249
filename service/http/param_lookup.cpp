#include "service/http/param_lookup.h"

#include "service/http/ascii_case.h"

namespace roomcard {

std::optional<std::string_view> findParam(const std::vector<std::string>& params, std::string_view name) {
    for (const std::string& item : params) {
        const std::size_t equals = item.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        if (equalsIgnoringAsciiCase(std::string_view(item).substr(0, equals), name)) {
            const std::string_view value = std::string_view(item).substr(equals + 1);
            // Only the first item with the name counts, even when its value is empty.
            if (value.empty()) {
                return std::nullopt;
            }
            return value;
        }
    }
    return std::nullopt;
}

}  // namespace roomcard
