#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace roomcard {

/// The index of the first item of `params` whose text before its first "=" equals `name` (letter
/// case not counting), an empty value included; items without "=" never match.
std::optional<std::size_t> findParamIndex(const std::vector<std::string>& params, std::string_view name);

/// The value of `name` in `params`: the text after the first "=" of the first item whose text
/// before that "=" equals `name` (letter case not counting). Items without "=" never match. A
/// missing name or an empty value gives nothing.
std::optional<std::string_view> findParam(const std::vector<std::string>& params, std::string_view name);

}  // namespace roomcard
