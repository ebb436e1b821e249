#pragma once

#include <string_view>

namespace roomcard {

/// The test page's text in Big5: "this is my test string....加中文", a lone CR, "現在時間:" (42 bytes).
std::string_view testPageText();

/// The fixed table page in Big5, one line without a line end (827 bytes).
std::string_view tablePageText();

}  // namespace roomcard
