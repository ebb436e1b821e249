#include "base/program_version.h"

namespace roomcard {

// The build gives the project's version to this file alone, so a new version recompiles one file.
std::string_view programVersion() {
    return ROOMCARD_VERSION;
}

}  // namespace roomcard
