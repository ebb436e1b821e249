#include "base/program_version.h"

#include "program_version_text.h"

namespace roomcard {

// The build writes the version text, with its commit, into a header that only this file reads.
std::string_view programVersion() {
    return ROOMCARD_VERSION_TEXT;
}

}  // namespace roomcard
