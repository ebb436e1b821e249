/*
 * Converts through localtime_r, which fills this call's own struct, not a shared one.
 */
#include "encoder/local_time.h"

namespace roomcard {

std::tm localTime(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

}  // namespace roomcard
