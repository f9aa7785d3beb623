// The engine's byte buffer: the pixel store of engine images and the base of
// the importers' compressed-sample buffers.
//
// A buffer owns one block of memory of a given size and alignment, goes on
// using it while later requests fit (the block never shrinks), can wrap a
// block that someone else owns (never freed here), and draws its memory
// from an SXMediaPlayerAllocator when it was made with one, else from the C
// heap.
//
// Not synchronized: one thread uses a buffer at a time.
#pragma once

#include <cstdint>

#include "kavro/playlist/SXMediaPlayerError.h"

// An optional source of memory for buffers. No engine code supplies one;
// it exists for hosts that manage sample memory themselves.
class SXMediaPlayerAllocator {
public:
    virtual ~SXMediaPlayerAllocator() = default;
    virtual void* Allocate(int64_t size) = 0;
    virtual void Free(void* block) = 0;
    virtual void* AllocateAligned(int64_t size, int64_t alignment) = 0;
    virtual void FreeAligned(void* block) = 0;
};

class SXMediaPlayerGenericBuffer {
public:
    // An empty buffer drawing on the allocator (null: the C heap). The
    // allocator must outlive the buffer.
    explicit SXMediaPlayerGenericBuffer(SXMediaPlayerAllocator* allocator = nullptr) : allocator_(allocator) {}
    SXMediaPlayerGenericBuffer(const SXMediaPlayerGenericBuffer&) = delete;
    SXMediaPlayerGenericBuffer& operator=(const SXMediaPlayerGenericBuffer&) = delete;
    // Releases the memory.
    virtual ~SXMediaPlayerGenericBuffer();

    // Returns the start of the usable bytes (the block here), null when empty.
    virtual uint8_t* Buffer() const { return data_; }
    // Returns the capacity of the held block in bytes.
    virtual int64_t BufferSize() const { return allocatedSize_; }
    // Returns the alignment the block was made with.
    virtual int64_t BufferAlignment() const { return alignment_; }
    // Returns the size asked for by the last Alloc (at most the capacity).
    virtual int64_t SupposedAllocSize() const { return requestedSize_; }

    // Only clearing is allowed: null removes the allocator and returns 0;
    // any other pointer returns ERROR_IMMUTABLE (8) and changes nothing.
    virtual SXMediaPlayerError::Type SetAllocator(SXMediaPlayerAllocator* allocator);
    // Makes at least size bytes usable at the alignment (values up to 1 mean
    // none; 2 and 4 become 8; others must be powers of two), or adopts the
    // external block when one is given. A size of 0 changes nothing. An own
    // block that is large and aligned enough is kept. Returns: 0;
    // ERROR_MEM_ALLOC (6) when no memory could be had (also for a negative
    // size or a bad alignment), the buffer then empty.
    virtual SXMediaPlayerError::Type Alloc(int64_t size, int64_t alignment, void* external);
    // Gives an own block back where it came from and empties the buffer.
    // Returns: 0.
    virtual SXMediaPlayerError::Type Release();
    // Writes the capacity when count is not null. Returns: 0.
    virtual SXMediaPlayerError::Type GetByteCount(int64_t* count) const;
    // Returns the block's start, without any payload offset of a derived kind.
    virtual uint8_t* NakedBuffer() const { return data_; }
    // Forgets the block without freeing it (it was handed to another owner);
    // the allocator stays. Returns: 0.
    virtual SXMediaPlayerError::Type Nullify();

    // Returns whether the block belongs to someone else.
    bool IsExternal() const { return external_; }

private:
    // Clears every field but the allocator.
    void Forget();

    uint8_t* data_ = nullptr;
    int64_t allocatedSize_ = 0;
    int64_t alignment_ = 0;
    int64_t requestedSize_ = 0;
    bool external_ = false;
    SXMediaPlayerAllocator* allocator_ = nullptr;
};
