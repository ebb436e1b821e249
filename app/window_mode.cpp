/*
 * Prints a pointer to --headless and returns 2 at once.
 */
#include "app/window_mode.h"

#include <iostream>

namespace roomcard {

int runWindowMode(int, char**) {
    std::cerr << "roomcard-bridge: the window is not built yet; use --headless\n";
    return 2;
}

}  // namespace roomcard
