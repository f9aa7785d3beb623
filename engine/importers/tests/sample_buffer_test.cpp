// Sample buffers: the sector-aligned span of a file buffer (checked by
// really reading an ffmpeg-made movie), the pipeline buffer's fields and
// image map, and the pool's recycling.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "kavro/importers/SXMediaPlayerSampleBufferManager.h"
#include "kavro/testing/Support.h"

namespace {

namespace E = SXMediaPlayerError;
namespace kt = kavro::testing;
using SXMediaPlayerEnums::ImageTypes;

// Makes ownership visible: the destructor adds one to the caller's counter, so a test can tell
// when a sample buffer lets go of its data. The counter is held by plain pointer and must outlive
// the object.
struct CountedUserData : SXMediaPlayerImporterUserData {
    explicit CountedUserData(int* deletions) : deletions_(deletions) {}
    ~CountedUserData() override { ++*deletions_; }
    uint32_t GetSubtype() const override { return 0x53584844; }
    int* deletions_;
};

TEST(FileBuffer, SpanCoversThePayloadInWholeSectors) {
    // The span starts at the sector boundary at or below the offset and ends at the first one at
    // or past the payload's end. For 100 bytes at 1000 the start is 512, so the payload lies 488
    // bytes in, and the end 1100 rounds up to 1536: a span of 1024. 513 bytes at 511 end exactly
    // on 1024, while one byte more needs a third sector.
    const struct {
        int64_t length, offset, sector, payloadOffset, span;
    } cases[] = {
        {100, 1000, 512, 488, 1024},  // crosses one sector boundary
        {100, 0, 512, 0, 512},       {512, 512, 512, 0, 512},      {513, 511, 512, 511, 1024},
        {514, 511, 512, 511, 1536},  {10, 4095, 4096, 4095, 8192}, {7, 3, 1, 0, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        SXMediaPlayerFileBuffer b;
        ASSERT_EQ(b.Alloc(c.length, c.offset, c.sector), E::ERROR_OKAY);
        EXPECT_EQ(b.PayloadOffset(), c.payloadOffset);
        EXPECT_EQ(b.SpanLength(), c.span);
        int64_t count = 0;
        b.GetByteCount(&count);
        EXPECT_EQ(count, c.length);
        EXPECT_EQ(b.Buffer(), b.NakedBuffer() + c.payloadOffset);
        // The memory itself is aligned to 512 bytes for every case, including those whose sector
        // size is 1 or 4096.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.NakedBuffer()) % 512, 0u);
    }
}

TEST(FileBuffer, RefusesSectorSizeZeroAndOverflowingSpans) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    // The last case overflows only in the rounding: 1000 lies 488 bytes into its sector, and max -
    // 600 + 488 still fits, but the next multiple of 512 is max + 1.
    const struct {
        int64_t length, offset, sector;
    } cases[] = {
        {100, 1000, 0}, {100, 1000, -512}, {-1, 0, 512}, {1, -1, 512}, {max, 1000, 512}, {max - 600, 1000, 512},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        SXMediaPlayerFileBuffer b;
        // A good allocation comes first, so the checks below can show that a refused Alloc leaves
        // the old memory and payload length in place.
        ASSERT_EQ(b.Alloc(64, 0, 512), E::ERROR_OKAY);
        uint8_t* before = b.NakedBuffer();
        EXPECT_EQ(b.Alloc(c.length, c.offset, c.sector), E::ERROR_INVALID_ARG);
        EXPECT_EQ(b.NakedBuffer(), before);
        EXPECT_EQ(b.PayloadLength(), 64);
    }
}

TEST(FileBuffer, SectorReadsPlaceTheSampleAtBuffer) {
    if (!kt::haveProgram("ffmpeg") || !kt::haveProgram("dd"))
        GTEST_SKIP() << "ffmpeg and dd are needed";
    kt::TempDir dir;
    const std::string movie = dir.file("clip.mov");
    ASSERT_TRUE(kt::ffmpeg(
        {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=1", "-c:v", "libx264", "-g", "10", movie}));
    std::vector<kt::ProbedPacket> packets = kt::probePackets(movie, "v:0");
    ASSERT_GE(packets.size(), 10u);
    int fd = open(movie.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    SXMediaPlayerFileBuffer b;  // reused for every sample, as the readers do
    for (size_t i : {size_t(0), size_t(3), packets.size() - 1}) {
        const kt::ProbedPacket& p = packets[i];
        SCOPED_TRACE(p.pos);
        ASSERT_EQ(b.Alloc(p.size, p.pos, 512), E::ERROR_OKAY);
        // The file offset steps back by PayloadOffset to a sector boundary, which places the
        // sample itself at Buffer().
        ssize_t got = pread(fd, b.NakedBuffer(), static_cast<size_t>(b.SpanLength()), p.pos - b.PayloadOffset());
        // A read near the end of the file may return less than the whole span, so only the bytes
        // up to the end of the payload are required.
        ASSERT_GE(got, b.PayloadOffset() + p.size);
        // dd serves as an independent reader. The two iflag values make skip and count mean bytes;
        // without them they would count blocks of 4096.
        kt::ProcessResult dd = kt::run({"dd", "if=" + movie, "iflag=skip_bytes,count_bytes", "bs=4096",
                                        "skip=" + std::to_string(p.pos), "count=" + std::to_string(p.size)});
        ASSERT_EQ(dd.exitCode, 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Buffer()), static_cast<size_t>(p.size)), dd.out);
    }
    close(fd);
}

TEST(PipelineSampleBuffer, FieldsMapAndClear) {
    SXMediaPlayerSampleBufferAsyncPipeline s;
    EXPECT_EQ(s.GetKey(), s.GetGUID().Get());
    // 36 characters is the usual text form of a GUID: 32 hex digits and four hyphens.
    EXPECT_EQ(s.GetKey().size(), 36u);

    SXMediaPlayerSampleBufferAsyncPipeline::ImageMap map;
    // A map without entries counts as a failure, not as an empty result; Clear brings the buffer
    // back to this state.
    EXPECT_EQ(s.GetMap(&map), E::ERROR_OP_FAILED);
    EXPECT_EQ(s.GetMap(nullptr), E::ERROR_INVALID_ARG);
    SXMediaPlayerCrossPlatformGUID left, right, other;
    EXPECT_EQ(s.SetMapEntry(static_cast<ImageTypes>(4), left), E::ERROR_INVALID_ARG);
    EXPECT_EQ(s.SetMapEntry(SXMediaPlayerEnums::IMAGETYPE_PREVIEW, left), E::ERROR_INVALID_ARG);
    EXPECT_EQ(s.SetMapEntry(SXMediaPlayerEnums::IMAGETYPE_FIRST, left), E::ERROR_OKAY);
    // An image type can be set once; the refused second call must leave the first GUID in place,
    // which the lookup after GetMap confirms.
    EXPECT_EQ(s.SetMapEntry(SXMediaPlayerEnums::IMAGETYPE_FIRST, other), E::ERROR_OP_FAILED);
    EXPECT_EQ(s.SetMapEntry(SXMediaPlayerEnums::IMAGETYPE_SECOND, right), E::ERROR_OKAY);
    // A stray entry in the caller's map shows that GetMap replaces the contents: were it merging,
    // the size would be 3.
    map[static_cast<ImageTypes>(32)] = other;
    ASSERT_EQ(s.GetMap(&map), E::ERROR_OKAY);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map[SXMediaPlayerEnums::IMAGETYPE_FIRST], left);
    EXPECT_EQ(map[SXMediaPlayerEnums::IMAGETYPE_SECOND], right);

    SXMediaPlayerEnums::Resolution resolution;
    SXMediaPlayerEnums::ColorSpace space;
    SXMediaPlayerEnums::BitDepth depth;
    bool swap = true;
    ASSERT_EQ(s.GetResolution(&resolution), E::ERROR_OKAY);
    ASSERT_EQ(s.GetColorSpace(&space), E::ERROR_OKAY);
    ASSERT_EQ(s.GetBitDepth(&depth), E::ERROR_OKAY);
    ASSERT_EQ(s.GetSwapChannels(&swap), E::ERROR_OKAY);
    // These are the defaults of a new buffer. Resolution, bit depth and channel swapping are
    // checked for the same values after Clear.
    EXPECT_EQ(resolution, 2u);
    EXPECT_EQ(space, 6u);
    EXPECT_EQ(depth, 8u);
    EXPECT_FALSE(swap);
    EXPECT_EQ(s.GetResolution(nullptr), E::ERROR_INVALID_ARG);
    EXPECT_EQ(s.GetPlayListEntryGUID(nullptr), E::ERROR_INVALID_ARG);

    // Declared after s, so it is destroyed before s. The user data must therefore be gone by the
    // end of the test, which Clear sees to.
    int deletions = 0;
    const std::string key = s.GetKey();
    s.SetResolution(SXMediaPlayerEnums::RESOLUTION_QUARTER);
    s.SetColorSpace(static_cast<SXMediaPlayerEnums::ColorSpace>(3));
    s.SetBitDepth(SXMediaPlayerEnums::BITDEPTH_16);
    s.SetSwapChannels(true);
    s.SetPlayListEntryGUID("entry");
    s.SetPixelAspectRatio(4, 3);
    s.SetImporterUserData(std::make_unique<CountedUserData>(&deletions));
    ASSERT_EQ(s.Alloc(100, 0, 512), E::ERROR_OKAY);
    uint8_t* bytes = s.NakedBuffer();

    // Clear resets what describes the sample and deletes the user data, but the buffer keeps its
    // identity and its allocation.
    EXPECT_EQ(s.Clear(), E::ERROR_OKAY);
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(s.GetImporterUserData(), nullptr);
    EXPECT_EQ(s.GetKey(), key);
    EXPECT_EQ(s.NakedBuffer(), bytes);  // memory stays for the next sample
    EXPECT_EQ(s.GetMap(&map), E::ERROR_OP_FAILED);
    std::string entry = "x";
    s.GetPlayListEntryGUID(&entry);
    EXPECT_EQ(entry, "");
    uint32_t n = 0, d = 0;
    // False reports that no ratio is set, yet both outputs are still written, as 1:1.
    EXPECT_FALSE(s.GetPixelAspectRatio(&n, &d));
    EXPECT_EQ(n, 1u);
    EXPECT_EQ(d, 1u);
    s.GetResolution(&resolution);
    s.GetBitDepth(&depth);
    s.GetSwapChannels(&swap);
    EXPECT_EQ(resolution, 2u);
    EXPECT_EQ(depth, 8u);
    EXPECT_FALSE(swap);

    // The destructor deletes data still held.
    {
        SXMediaPlayerSampleBufferAsyncPipeline t;
        t.SetImporterUserData(std::make_unique<CountedUserData>(&deletions));
    }
    EXPECT_EQ(deletions, 2);
}

TEST(SampleBufferPool, KeepsAtMostTheTargetAndRefusesOccupiedSlots) {
    SXMediaPlayerSampleBufferManager pool;
    unsigned target = 0;
    ASSERT_EQ(pool.GetTargetSampleBufferQuantity(&target), E::ERROR_OKAY);
    EXPECT_EQ(target, 10u);
    EXPECT_EQ(pool.GetTargetSampleBufferQuantity(nullptr), E::ERROR_INVALID_ARG);
    EXPECT_EQ(pool.AcquireAvailableSampleBuffer(nullptr), E::ERROR_INVALID_ARG);
    EXPECT_EQ(pool.ReleaseSampleBuffer(nullptr), E::ERROR_INVALID_ARG);

    // Two more than the target: the target does not limit how many buffers can be lent at once,
    // only how many are kept on return.
    std::vector<SXMediaPlayerSampleBuffer*> lent(12, nullptr);
    for (auto& b : lent)
        ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&b), E::ERROR_OKAY);
    // The slot must be null on entry. Overwriting a pointer that is still lent would lose the
    // buffer it names.
    EXPECT_EQ(pool.AcquireAvailableSampleBuffer(&lent[0]), E::ERROR_INVALID_ARG);
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 12u);

    // Returned in order: a buffer is deleted while the others tracked reach
    // the target (10), kept from then on.
    for (size_t i = 0; i < lent.size(); ++i) {
        // With 12 tracked, the first return leaves 11 others and the second 10, so both buffers
        // are deleted. The third leaves 9 and is kept. From here on lent[0] and lent[1] dangle.
        ASSERT_EQ(pool.ReleaseSampleBuffer(lent[i]), E::ERROR_OKAY);
        EXPECT_EQ(pool.NumTrackedSampleBuffers(), i == 0 ? 11u : 10u) << i;
    }

    // A free buffer comes back cleared, with its memory.
    SXMediaPlayerSampleBuffer* again = nullptr;
    ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&again), E::ERROR_OKAY);
    // The free buffers are handed out oldest first, and lent[2] was the first one kept.
    EXPECT_EQ(again, lent[2]);
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 10u);
    ASSERT_EQ(pool.ReleaseSampleBuffer(again), E::ERROR_OKAY);

    // A lower target takes effect one return at a time: the buffer returned below leaves 9 others,
    // well over 2, so it is deleted and the count drops from 10 to 9.
    ASSERT_EQ(pool.SetTargetSampleBufferQuantity(2), E::ERROR_OKAY);
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 10u);  // nothing freed at once
    SXMediaPlayerSampleBuffer* b = nullptr;
    ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&b), E::ERROR_OKAY);
    pool.ReleaseSampleBuffer(b);
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 9u);
}

TEST(SampleBufferPool, ASecondReturnNeverQueuesABufferTwice) {
    SXMediaPlayerSampleBufferManager pool;
    SXMediaPlayerSampleBuffer* a = nullptr;
    ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&a), E::ERROR_OKAY);
    ASSERT_EQ(pool.ReleaseSampleBuffer(a), E::ERROR_OKAY);
    // The pointer is still valid here because the first return kept the buffer, no others being
    // tracked. The repeated return reports success but changes nothing.
    ASSERT_EQ(pool.ReleaseSampleBuffer(a), E::ERROR_OKAY);
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 1u);

    SXMediaPlayerSampleBuffer* first = nullptr;
    SXMediaPlayerSampleBuffer* second = nullptr;
    ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&first), E::ERROR_OKAY);
    ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&second), E::ERROR_OKAY);
    // Had the buffer been queued twice, both calls would have handed out the same pointer to two
    // owners.
    EXPECT_NE(first, second);
    pool.ReleaseSampleBuffer(first);
    pool.ReleaseSampleBuffer(second);
    // Destruction deletes each once (AddressSanitizer reports a double free).
}

TEST(SampleBufferPool, AdoptsABufferItDidNotLend) {
    SXMediaPlayerSampleBufferManager pool;
    // Must come from new, since returning it passes ownership to the pool, which later deletes it.
    auto* foreign = new SXMediaPlayerSampleBuffer();
    ASSERT_EQ(pool.ReleaseSampleBuffer(foreign), E::ERROR_OKAY);
    EXPECT_EQ(pool.NumTrackedSampleBuffers(), 1u);
    SXMediaPlayerSampleBuffer* got = nullptr;
    ASSERT_EQ(pool.AcquireAvailableSampleBuffer(&got), E::ERROR_OKAY);
    EXPECT_EQ(got, foreign);
    // Still handed out when the pool goes: the pool deletes it.
}

TEST(SampleBufferPool, ThreadsShareThePool) {
    SXMediaPlayerSampleBufferManager pool;
    std::vector<std::thread> threads;
    // Each thread holds at most one buffer at a time, so at most four are ever tracked. That is
    // below the target of 10, so no return deletes one and at least one remains at the end.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool] {
            for (int i = 0; i < 500; ++i) {
                SXMediaPlayerSampleBuffer* b = nullptr;
                if (pool.AcquireAvailableSampleBuffer(&b) != E::ERROR_OKAY)
                    return;
                // Runs on a buffer lent to this thread alone, with lengths from 64 to 70 and
                // changing offsets, so recycled memory is laid out anew on each turn.
                b->Alloc(64 + i % 7, i * 3, 512);
                pool.ReleaseSampleBuffer(b);
            }
        });
    }
    // The counts below are read only after all threads have ended, when nothing can change them
    // any more.
    for (auto& t : threads)
        t.join();
    EXPECT_LE(pool.NumTrackedSampleBuffers(), 10u);
    EXPECT_GE(pool.NumTrackedSampleBuffers(), 1u);
}

}  // namespace
