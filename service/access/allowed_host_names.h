#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace roomcard {

/// Further names under which clients reach this computer (an alias in the hotel's DNS, a name in
/// the desks' hosts files), beyond its own names and addresses. Empty by default.
///
/// Immutable once parsed, so any thread may ask it.
class AllowedHostNames {
public:
    AllowedHostNames() = default;

    /// Reads names separated by blanks or commas; an empty text gives the empty list. A name is
    /// kept lower case and without a closing dot, repeats once. Throws std::invalid_argument
    /// naming the entry for anything that is no host: a port, a scheme, a path, a wildcard.
    static AllowedHostNames parse(std::string_view text);

    bool empty() const { return names_.empty(); }
    /// True when `host` (lower case, no port, no closing dot) is listed.
    bool contains(std::string_view host) const;
    /// The names in their order, separated by single blanks; parse() reads it back.
    std::string text() const;

private:
    std::vector<std::string> names_;
};

}  // namespace roomcard
