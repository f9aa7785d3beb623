// The allocator interface that the scalers draw their scratch memory from,
// and its 16-byte-aligned heap implementation. The owner of a scaler makes
// the allocator, hands it to the scaler and keeps it alive longer than the
// scaler. Thread-safe as the C heap is.
#pragma once

class IMemAlloc {
public:
    // Returns a block of size bytes, or null.
    virtual void* Alloc(unsigned long size) = 0;
    // Returns a block from Alloc; null does nothing.
    virtual void Free(void* block) = 0;
    virtual ~IMemAlloc() = default;
};

class CMemAlloc : public IMemAlloc {
public:
    // A 16-byte-aligned block, or null (also for size 0).
    void* Alloc(unsigned long size) override;
    void Free(void* block) override;
};
