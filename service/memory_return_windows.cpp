/*
 * Compacts the process's default heap; other heaps are left alone.
 */
#include <windows.h>

#include "service/memory_return.h"

namespace roomcard {

void returnFreeMemory() {
    HeapCompact(GetProcessHeap(), 0);
}

}  // namespace roomcard
