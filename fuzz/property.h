#pragma once

#include <cstdio>
#include <cstdlib>

namespace roomcard::fuzz {

/// Stops the run when a property of the code under test does not hold, so that libFuzzer keeps
/// the input as a crash: an assert that stays on in every build type.
inline void require(bool holds, const char* property) {
    if (!holds) {
        std::fprintf(stderr, "property violated: %s\n", property);
        std::abort();
    }
}

}  // namespace roomcard::fuzz
