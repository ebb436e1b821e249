#include "service/http/thread_failure.h"
#include "base/console_text.h"

#include <cstdio>

namespace roomcard {

void reportThreadFailure(std::string_view thread, std::string_view what) noexcept {
    try {
        printErrorLine("roomcard: " + std::string(thread) + ": unexpected error: " + std::string(what));
    } catch (...) {
        // No memory for the line: the fixed text still tells that a thread failed.
        std::fputs("roomcard: a thread failed and its error could not be written\n", stderr);
    }
}

}  // namespace roomcard
