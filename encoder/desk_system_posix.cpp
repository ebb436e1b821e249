/*
 * Answers with a fixed value; nothing is detected at run time.
 */
#include "base/setup_error_explanation.h"

namespace roomcard {

DeskSystem thisDeskSystem() {
    return DeskSystem::posix;
}

}  // namespace roomcard
