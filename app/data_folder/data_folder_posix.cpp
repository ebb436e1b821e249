#include <cstdlib>

#include "app/data_folder/data_folder.h"

namespace roomcard {

std::filesystem::path dataFolder(DataScope scope) {
    if (scope == DataScope::machine) {
        return "/var/lib/roomcard-bridge";
    }
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && *state != '\0') {
        return std::filesystem::path(state) / "roomcard-bridge";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "") / ".local" / "state" / "roomcard-bridge";
}

}  // namespace roomcard
