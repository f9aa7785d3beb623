// The engine's byte buffer: reuse of a fitting block, adoption of external
// memory, alignment rules, the allocator hook and failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kavro/render/SXMediaPlayerGenericBuffer.h"

namespace {

namespace E = SXMediaPlayerError;

// Counts what passes through it and hands out heap memory.
struct CountingAllocator : SXMediaPlayerAllocator {
    void* Allocate(int64_t size) override {
        ++plain;
        return std::malloc(static_cast<size_t>(size));
    }
    void Free(void* block) override {
        ++plainFreed;
        std::free(block);
    }
    void* AllocateAligned(int64_t size, int64_t alignment) override {
        ++aligned;
        void* p = nullptr;
        return posix_memalign(&p, static_cast<size_t>(alignment), static_cast<size_t>(size)) == 0 ? p : nullptr;
    }
    void FreeAligned(void* block) override {
        ++alignedFreed;
        std::free(block);
    }
    int plain = 0, plainFreed = 0, aligned = 0, alignedFreed = 0;
};

TEST(GenericBuffer, ReusesAFittingOwnBlock) {
    SXMediaPlayerGenericBuffer b;
    ASSERT_EQ(b.Alloc(1000, 16, nullptr), E::ERROR_OKAY);
    uint8_t* first = b.Buffer();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    ASSERT_EQ(b.Alloc(500, 16, nullptr), E::ERROR_OKAY);
    EXPECT_EQ(b.Buffer(), first);
    EXPECT_EQ(b.BufferSize(), 1000);
    EXPECT_EQ(b.SupposedAllocSize(), 500);
    int64_t count = 0;
    EXPECT_EQ(b.GetByteCount(&count), E::ERROR_OKAY);
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(b.GetByteCount(nullptr), E::ERROR_OKAY);

    // Size 0 keeps the block; a larger alignment takes a new one.
    EXPECT_EQ(b.Alloc(0, 64, nullptr), E::ERROR_OKAY);
    EXPECT_EQ(b.Buffer(), first);
    ASSERT_EQ(b.Alloc(500, 4096, nullptr), E::ERROR_OKAY);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Buffer()) % 4096, 0u);
    EXPECT_EQ(b.BufferSize(), 500);
    EXPECT_EQ(b.BufferAlignment(), 4096);
}

TEST(GenericBuffer, ExternalBlocksAreAdoptedButNeverFreedOrReused) {
    std::vector<uint8_t> outside(256, 7);
    SXMediaPlayerGenericBuffer b;
    ASSERT_EQ(b.Alloc(256, 1, outside.data()), E::ERROR_OKAY);
    EXPECT_EQ(b.Buffer(), outside.data());
    EXPECT_TRUE(b.IsExternal());
    // A smaller request still takes memory of its own.
    ASSERT_EQ(b.Alloc(16, 1, nullptr), E::ERROR_OKAY);
    EXPECT_NE(b.Buffer(), outside.data());
    EXPECT_FALSE(b.IsExternal());
    EXPECT_EQ(outside[0], 7);  // untouched and still ours (ASan would catch a free)
}

TEST(GenericBuffer, AlignmentsAndFailures) {
    const struct {
        int64_t size, alignment;
        E::Type result;
    } cases[] = {
        {64, 0, E::ERROR_OKAY},   {64, 1, E::ERROR_OKAY},       {64, 2, E::ERROR_OKAY},       {64, 4, E::ERROR_OKAY},
        {64, 512, E::ERROR_OKAY}, {64, 24, E::ERROR_MEM_ALLOC}, {-5, 16, E::ERROR_MEM_ALLOC},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alignment);
        SXMediaPlayerGenericBuffer b;
        ASSERT_EQ(b.Alloc(8, 1, nullptr), E::ERROR_OKAY);
        EXPECT_EQ(b.Alloc(c.size, c.alignment, nullptr), c.result);
        if (c.result == E::ERROR_OKAY) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(b.Buffer()) % (c.alignment < 8 ? 1 : c.alignment), 0u);
        } else {
            EXPECT_EQ(b.Buffer(), nullptr);
            EXPECT_EQ(b.BufferSize(), 0);
            EXPECT_EQ(b.BufferAlignment(), 0);
        }
    }
}

TEST(GenericBuffer, AllocatorIsUsedAndCanOnlyBeCleared) {
    CountingAllocator allocator;
    {
        SXMediaPlayerGenericBuffer b(&allocator);
        EXPECT_EQ(b.SetAllocator(&allocator), E::ERROR_IMMUTABLE);
        ASSERT_EQ(b.Alloc(100, 32, nullptr), E::ERROR_OKAY);
        ASSERT_EQ(b.Alloc(200, 0, nullptr), E::ERROR_OKAY);  // does not fit: replaced
        EXPECT_EQ(allocator.aligned, 1);
        EXPECT_EQ(allocator.alignedFreed, 1);
        EXPECT_EQ(allocator.plain, 1);
    }
    EXPECT_EQ(allocator.plainFreed, 1);

    SXMediaPlayerGenericBuffer heap(&allocator);
    EXPECT_EQ(heap.SetAllocator(nullptr), E::ERROR_OKAY);
    ASSERT_EQ(heap.Alloc(100, 16, nullptr), E::ERROR_OKAY);
    EXPECT_EQ(allocator.aligned, 1);
}

TEST(GenericBuffer, NullifyForgetsWithoutFreeing) {
    SXMediaPlayerGenericBuffer b;
    ASSERT_EQ(b.Alloc(64, 16, nullptr), E::ERROR_OKAY);
    void* block = b.Buffer();
    EXPECT_EQ(b.Nullify(), E::ERROR_OKAY);
    EXPECT_EQ(b.Buffer(), nullptr);
    EXPECT_EQ(b.BufferSize(), 0);
    EXPECT_EQ(b.Release(), E::ERROR_OKAY);
    std::free(block);  // the block went to us; LeakSanitizer checks the rest
}

}  // namespace
