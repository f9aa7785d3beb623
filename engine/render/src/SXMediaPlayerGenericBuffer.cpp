/*
 * Holds one block of memory and records how it was obtained, so that it can be given back in the
 * matching way. Alloc keeps, adopts or obtains a block, Release returns an owned one, and Nullify
 * lets go of the pointer without freeing it. Each of them clears the record through Forget when no
 * block remains.
 */
#include "kavro/render/SXMediaPlayerGenericBuffer.h"

#include <cstdlib>

namespace E = SXMediaPlayerError;

SXMediaPlayerGenericBuffer::~SXMediaPlayerGenericBuffer() {
    // Not virtual dispatch: a derived part is already gone here.
    SXMediaPlayerGenericBuffer::Release();
}

E::Type SXMediaPlayerGenericBuffer::SetAllocator(SXMediaPlayerAllocator* allocator) {
    if (allocator)
        return E::ERROR_IMMUTABLE;
    allocator_ = nullptr;
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerGenericBuffer::Alloc(int64_t size, int64_t alignment, void* external) {
    if (size == 0)
        return E::ERROR_OKAY;
    if (data_) {
        // An owned block that is large and aligned enough is kept, contents included. With 4096
        // bytes held at alignment 16, a request for 1000 at 16 ends here, and GetByteCount still
        // reports 4096.
        if (!external_ && size > 0 && allocatedSize_ >= size && alignment_ >= alignment) {
            requestedSize_ = size;
            return E::ERROR_OKAY;
        }
        Release();
        external_ = false;
    }

    void* block = nullptr;
    bool adopted = false;
    if (external) {
        block = external;
        adopted = true;
    } else if (size < 0) {
        // No memory for a negative size.
    } else if (allocator_) {
        block = alignment > 0 ? allocator_->AllocateAligned(size, alignment) : allocator_->Allocate(size);
    } else if (alignment <= 1) {
        block = std::malloc(static_cast<size_t>(size));
    } else if ((alignment & (alignment - 1)) == 0) {
        // Only powers of two can be had; 2 and 4 are raised to the
        // pointer size the system asks for at least.
        size_t align = static_cast<size_t>(alignment < 8 ? 8 : alignment);
        if (posix_memalign(&block, align, static_cast<size_t>(size)) != 0)
            block = nullptr;
    }

    if (!block) {
        Forget();
        return E::ERROR_MEM_ALLOC;
    }
    data_ = static_cast<uint8_t*>(block);
    external_ = adopted;
    allocatedSize_ = size;
    requestedSize_ = size;
    alignment_ = alignment;
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerGenericBuffer::Release() {
    if (data_ && !external_) {
        if (allocator_) {
            // The recorded alignment picks the call that pairs with the one in Alloc, where a
            // value above 0 chose AllocateAligned.
            if (alignment_ > 0)
                allocator_->FreeAligned(data_);
            else
                allocator_->Free(data_);
        } else {
            // Memory from posix_memalign is returned with free too, so both system paths meet
            // here.
            std::free(data_);
        }
    }
    Forget();
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerGenericBuffer::GetByteCount(int64_t* count) const {
    if (count)
        *count = allocatedSize_;
    return E::ERROR_OKAY;
}

E::Type SXMediaPlayerGenericBuffer::Nullify() {
    Forget();
    return E::ERROR_OKAY;
}

void SXMediaPlayerGenericBuffer::Forget() {
    data_ = nullptr;
    allocatedSize_ = 0;
    alignment_ = 0;
    requestedSize_ = 0;
    external_ = false;
}
