#include "service/http/param_lookup.h"

#include "service/http/ascii_case.h"

namespace roomcard {

std::optional<std::size_t> findParamIndex(const std::vector<std::string>& params, std::string_view name) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        const std::size_t equals = params[i].find('=');
        if (equals != std::string::npos &&
            equalsIgnoringAsciiCase(std::string_view(params[i]).substr(0, equals), name)) {
            return i;
        }
    }
    return std::nullopt;
}

std::optional<std::string_view> findParam(const std::vector<std::string>& params, std::string_view name) {
    const std::optional<std::size_t> index = findParamIndex(params, name);
    if (!index) {
        return std::nullopt;
    }
    const std::string& item = params[*index];
    const std::string_view value = std::string_view(item).substr(item.find('=') + 1);
    // Only the first item with the name counts, even when its value is empty.
    if (value.empty()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace roomcard
