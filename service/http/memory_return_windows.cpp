#include <windows.h>

#include "service/http/memory_return.h"

namespace roomcard {

void returnFreeMemory() {
    HeapCompact(GetProcessHeap(), 0);
}

}  // namespace roomcard
