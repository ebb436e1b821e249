#pragma once

#include <string_view>

namespace roomcard {

/// The program's version, as --version prints it and the API's status tells it: x.y.z, with
/// +g and the short commit when it was built from a git checkout (1.1.0+g467ff87).
std::string_view programVersion();

}  // namespace roomcard
