#include <sys/resource.h>

#include "service/http/open_file_limit.h"

namespace roomcard {

void raiseOpenFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        // Failing leaves the old limit, which only lowers how many clients can wait at once.
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

std::size_t openFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 65536;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace roomcard
