#pragma once

#include <algorithm>
#include <string_view>
#include <vector>

namespace roomcard {

/// The entries of a stored or given list of origins or host names: separated by blanks, tabs or
/// commas, in any mix, as an installer's command line or a hand-edited settings file writes them.
inline std::vector<std::string_view> listEntries(std::string_view text) {
    constexpr std::string_view separators = " \t,";
    std::vector<std::string_view> entries;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = text.find_first_not_of(separators, i);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(text.find_first_of(separators, start), text.size());
        entries.push_back(text.substr(start, end - start));
        i = end;
    }
    return entries;
}

}  // namespace roomcard
