#include "service/http/memory_return.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace roomcard {

void returnFreeMemory() {
#if defined(__GLIBC__)
    // glibc keeps freed memory of its thread arenas unless asked; other C libraries return it.
    malloc_trim(0);
#endif
}

}  // namespace roomcard
