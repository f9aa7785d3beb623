/*
 * Hands out 16-byte aligned blocks; a size of 0 or a failure gives null.
 */
#include "kavro/imagescalers/MemAlloc.h"

#include <cstdlib>

void* CMemAlloc::Alloc(unsigned long size) {
    if (size == 0)
        return nullptr;
    void* block = nullptr;
    return posix_memalign(&block, 16, size) == 0 ? block : nullptr;
}

void CMemAlloc::Free(void* block) {
    std::free(block);
}
