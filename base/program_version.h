#pragma once

#include <string_view>

namespace roomcard {

/// The program's version, as --version prints it and the API's status tells it.
std::string_view programVersion();

}  // namespace roomcard
