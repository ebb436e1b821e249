/*
 * Converts through localtime_s, whose Windows form takes the result before the time.
 */
#include "encoder/local_time.h"

namespace roomcard {

std::tm localTime(std::time_t seconds) {
    std::tm local{};
    localtime_s(&local, &seconds);
    return local;
}

}  // namespace roomcard
