#include <iostream>

#include "app/modes/window_mode.h"

namespace roomcard {

// A build without a window view (ROOMCARD_WITH_GUI=OFF) has no window; headless mode is the way
// to run it.
int runWindowMode(int, char**, const StartOptions&) {
    std::cerr << "roomcard-bridge: built without the window; use --headless\n";
    return 2;
}

}  // namespace roomcard
