#include "service/thread_failure.h"

#include <cstdio>

namespace roomcard {

void reportThreadFailure(std::string_view thread, std::string_view what) noexcept {
    // One fprintf call, so that reports of different threads do not interleave within a line.
    std::fprintf(stderr, "roomcard: %.*s: unexpected error: %.*s\n", static_cast<int>(thread.size()),
                 thread.data(), static_cast<int>(what.size()), what.data());
}

}  // namespace roomcard
