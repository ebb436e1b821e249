#include "service/http/open_file_limit.h"

namespace roomcard {

// Sockets on Windows count against no per-process limit that a program could raise.
void raiseOpenFileLimit() {}

std::size_t openFileLimit() {
    return 16384;
}

}  // namespace roomcard
