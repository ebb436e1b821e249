#pragma once

#include <string_view>

namespace roomcard {

/// True when `presented` equals `expected`. The time taken depends on the length of `presented`
/// only, never on where the texts differ or on the length of `expected`, so that timing a
/// guess tells nothing about the stored text.
bool equalInConstantTime(std::string_view expected, std::string_view presented);

}  // namespace roomcard
