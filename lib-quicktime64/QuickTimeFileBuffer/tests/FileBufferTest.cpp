/*
 * Checks the library's buffers, file handles and readers against small real files in a temporary
 * folder. A FileBuffer holds a block-aligned window around the requested range, with lead bytes
 * before it, and its cursor counts from the start of that range. The readers fill such buffers:
 * the synchronous one within Read, the asynchronous one between Read and Wait. One table of cases
 * on a 1030-byte file drives both. Expected results are mostly bare numbers whose meaning depends
 * on the class: 1 is no memory from a buffer but no handle from a reader.
 */
#include "kavro/quicktime/QuickTimeFileBuffer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "kavro/testing/Support.h"

using kavro::testing::TempDir;

namespace {

// The term i * 7 alone would repeat after 256 bytes; i / 251 breaks that period, so data taken
// from a wrong block is noticed. Byte 0 is 0, while byte 512 is 3584 + 2, which is 2 after the cut
// to eight bits.
std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

// The first three fields go into Alloc; lead and span are what it must work out from them.
struct Window {
    int64_t position;
    uint64_t count;
    uint64_t block;
    int64_t lead;
    uint64_t span;
};

TEST(FileBuffer, WindowArithmetic) {
    // The window starts at the position rounded down to a block and ends at the range's end
    // rounded up. For 5000, 4000 and 4096 it runs from 4096 to 12288, as the range ends at 9000:
    // lead 904, span 8192. The row 511, 2, 512 straddles a block edge and so needs two blocks for
    // two bytes.
    const Window cases[] = {
        {1000, 16, 512, 488, 512},
        {1024, 10, 512, 0, 512},
        {0, 0, 512, 0, 0},
        {511, 2, 512, 511, 1024},
        {1000, 16, 4096, 1000, 4096},
        {5000, 4000, 4096, 904, 8192},
        {1000, 16, 2048, 1000, 2048},
        {7, 3, 1, 0, 3},
    };
    for (const auto& c : cases) {
        FileBuffer b;
        ASSERT_EQ(b.Alloc(c.count, c.position, c.block), 0u) << c.position << "/" << c.block;
        EXPECT_EQ(b.lead, c.lead) << c.position << "/" << c.block;
        EXPECT_EQ(b.span, c.span) << c.position << "/" << c.block;
        EXPECT_EQ(static_cast<uint64_t>(c.position - b.lead) % c.block, 0u);
        // The cursor ignores the lead: position 0 is the first requested byte, at data + lead, and
        // length is the requested count, not the span.
        EXPECT_EQ(b.position, 0);
        EXPECT_EQ(b.remaining, static_cast<int64_t>(c.count));
        EXPECT_EQ(b.length, static_cast<int64_t>(c.count));
        // An empty range has a span of 0, so nothing is demanded of its pointer. The others must
        // be aligned to 512 even where the block is 1.
        if (c.span) {
            EXPECT_EQ((uintptr_t)b.data % 512, 0u);
        }
    }
}

TEST(FileBuffer, AllocRefusesWindowsThatWouldOverflow) {
    FileBuffer b;
    // A successful Alloc comes first so that the refusal below has an old window to clear; data,
    // length and remaining must not keep its values.
    ASSERT_EQ(b.Alloc(100, 0, 512), 0u);
    EXPECT_EQ(b.Alloc(UINT64_MAX, 0, 512), 1u);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.remaining, 0);
    // The count alone fits in 63 bits, but position 511 also gives a lead of 511, and the sum of
    // the two does not. A negative position and a block size of 0, by which no rounding is
    // possible, get the same code.
    EXPECT_EQ(b.Alloc(static_cast<uint64_t>(INT64_MAX), 511, 512), 1u);
    EXPECT_EQ(b.Alloc(10, -1, 512), 1u);
    EXPECT_EQ(b.Alloc(10, 0, 0), 1u);
    uint32_t v;
    EXPECT_EQ(b.ReadUInt32(&v), 4u);
}

TEST(FileBuffer, SeekRules) {
    FileBuffer b;
    ASSERT_EQ(b.Alloc(10, 0, 512), 0u);
    struct Case {
        int64_t start;
        int64_t offset;
        int32_t origin;
        uint32_t result;
        int64_t position;
    };
    // Columns are start, offset, origin, result and final position, on a length of 10. Origin 0
    // may land exactly on the end, but origins 1 and 2 refuse it with 5, even for a move of 0 made
    // there. A refused seek leaves the position as it was. INT64_MIN has no positive counterpart
    // in 64 bits, so code that negates the offset would fail on the last two rows.
    const Case cases[] = {
        {0, 0, 2, 5, 0}, {0, 10, 0, 0, 10}, {0, 11, 0, 5, 0},        {0, -1, 0, 6, 0},        {4, 6, 1, 5, 4},
        {4, 5, 1, 0, 9}, {4, -4, 1, 0, 0},  {4, -5, 1, 6, 4},        {4, -10, 2, 0, 0},       {4, -11, 2, 6, 4},
        {4, 1, 3, 7, 4}, {10, 0, 1, 5, 10}, {4, INT64_MIN, 2, 6, 4}, {4, INT64_MIN, 1, 6, 4},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(b.Seek(c.start, 0), 0u);
        EXPECT_EQ(b.Seek(c.offset, c.origin), c.result) << c.offset << " from " << c.origin;
        EXPECT_EQ(b.position, c.position) << c.offset << " from " << c.origin;
        EXPECT_EQ(b.position + b.remaining, b.length);
    }
}

TEST(FileBuffer, BigEndianFieldsAndShortfalls) {
    FileBuffer b;
    // The fields take 1 + 2 + 4 + 8 = 15 bytes, so they fill the buffer exactly and one more byte
    // is refused. Position 3 gives a lead of 3, which is why the stored bytes are looked up from
    // data[3]. Their values count from 1 to 15, so a field in the wrong byte order shows at once.
    ASSERT_EQ(b.Alloc(15, 3, 512), 0u);
    EXPECT_EQ(b.WriteUInt8(0x01), 0u);
    EXPECT_EQ(b.WriteUInt16(0x0203), 0u);
    EXPECT_EQ(b.WriteUInt32(0x04050607), 0u);
    EXPECT_EQ(b.WriteUInt64(0x08090A0B0C0D0E0Full), 0u);
    EXPECT_EQ(b.WriteUInt8(0xFF), 5u);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(b.data[3 + i], i + 1);
    ASSERT_EQ(b.Seek(0, 0), 0u);
    uint8_t u8;
    uint16_t u16;
    uint32_t u32;
    uint64_t u64;
    EXPECT_EQ(b.ReadUInt8(&u8), 0u);
    EXPECT_EQ(b.ReadUInt16(&u16), 0u);
    EXPECT_EQ(b.ReadUInt32(&u32), 0u);
    EXPECT_EQ(b.ReadUInt64(&u64), 0u);
    EXPECT_EQ(u8, 1);
    EXPECT_EQ(u16, 0x0203);
    EXPECT_EQ(u32, 0x04050607u);
    EXPECT_EQ(u64, 0x08090A0B0C0D0E0Full);
    // Three bytes remain here, one too few for a 32-bit field. Reads and writes must refuse
    // without moving, or the following checks would start elsewhere.
    ASSERT_EQ(b.Seek(12, 0), 0u);
    EXPECT_EQ(b.ReadUInt32(&u32), 4u);
    EXPECT_EQ(b.position, 12);
    EXPECT_EQ(b.WriteUInt32(1), 5u);
    uint8_t three[3];
    // The refusal has to come before any copying, because the array holds only three bytes.
    EXPECT_EQ(b.ReadBytes(three, 4), 4u);
    EXPECT_EQ(b.ReadBytes(three, 3), 0u);
    EXPECT_EQ(b.remaining, 0);
}

// Keeps a separate balance for plain and aligned memory, so a block released through the wrong
// function leaves one count too high and the other too low.
struct CountingAllocator : QuickTime64IAllocator {
    int plain = 0, aligned = 0;
    void* Allocate(size_t n) override {
        ++plain;
        return malloc(n);
    }
    void Free(void* p) override {
        --plain;
        free(p);
    }
    void* AllocateAligned(size_t n, size_t a) override {
        void* p = nullptr;
        ++aligned;
        return posix_memalign(&p, a, n) == 0 ? p : nullptr;
    }
    void FreeAligned(void* p) override {
        --aligned;
        free(p);
    }
};

TEST(GenericBuffer, ReusesOwnedMemoryAndNeverFreesExternal) {
    GenericBuffer g;
    ASSERT_EQ(g.Alloc(1024, 512, nullptr), 0u);
    uint8_t* first = g.data;
    // The owned block is large enough and its 512-byte alignment also satisfies 16, so the pointer
    // stays and the capacity remains that of the first request.
    EXPECT_EQ(g.Alloc(100, 16, nullptr), 0u);
    EXPECT_EQ(g.data, first);
    EXPECT_EQ(g.capacity, 1024u);
    EXPECT_EQ(g.Alloc(0, 0, nullptr), 0u);
    alignas(16) uint8_t stack[64];
    // Owned memory is freed first; the external memory is adopted, and
    // freeing it would trip the sanitizer.
    EXPECT_EQ(g.Alloc(64, 0, stack), 0u);
    EXPECT_EQ(g.data, stack);
    EXPECT_TRUE(g.external);
    // External memory is not reused, although its 64 bytes would hold 32; the buffer goes back to
    // memory of its own.
    EXPECT_EQ(g.Alloc(32, 0, nullptr), 0u);
    EXPECT_FALSE(g.external);
    EXPECT_NE(g.data, stack);

    CountingAllocator counting;
    {
        GenericBuffer a(&counting);
        ASSERT_EQ(a.Alloc(10, 0, nullptr), 0u);
        EXPECT_EQ(counting.plain, 1);
        // The larger aligned request cannot reuse the ten plain bytes, so they must go back before
        // or during this call. The aligned block is returned when the inner scope ends, while the
        // allocator still exists.
        ASSERT_EQ(a.Alloc(4096, 512, nullptr), 0u);
        EXPECT_EQ(counting.plain, 0);
        EXPECT_EQ(counting.aligned, 1);
    }
    EXPECT_EQ(counting.aligned, 0);
}

TEST(FileIO, WriteStylesAndRefusals) {
    TempDir dir;
    const std::string path = dir.file("f.bin");
    FileIO io;
    char buf[16];
    EXPECT_EQ(io.read(buf, 4, nullptr), 3u);
    EXPECT_EQ(io.write("x", 1), 3u);
    EXPECT_EQ(io.openReadWrite(path.c_str(), FIO_OpenWriteTruncate), 3u);

    ASSERT_EQ(io.openWrite(path.c_str(), FIO_OpenWriteTruncate), 0u);
    EXPECT_TRUE(io.canWrite());
    EXPECT_FALSE(io.canRead());
    EXPECT_EQ(io.write("abcdef", 6), 0u);
    EXPECT_EQ(io.read(buf, 1, nullptr), 3u);
    // The handle is still open from the truncating open; opening again without a close is allowed
    // and replaces the old mode.
    ASSERT_EQ(io.openWrite(path.c_str(), FIO_OpenWriteAppend), 0u);
    EXPECT_EQ(io.write("gh", 2), 0u);
    EXPECT_EQ(kavro::testing::readFile(path), "abcdefgh");
    // A style outside the named ones opens without truncating or appending. XY therefore replaces
    // the first two of abcdefgh, and Z written at offset 5 replaces the f.
    ASSERT_EQ(io.openWrite(path.c_str(), static_cast<FIO_OpenWriteStyle>(7)), 0u);
    EXPECT_EQ(io.write("XY", 2), 0u);
    EXPECT_EQ(io.write("Z", 1, 5), 0u);
    EXPECT_EQ(kavro::testing::readFile(path), "XYcdeZgh");
    ASSERT_EQ(io.openWrite(path.c_str(), FIO_OpenWriteTruncate), 0u);
    io.close();
    EXPECT_EQ(kavro::testing::readFile(path), "");

    ASSERT_TRUE(kavro::testing::writeFile(path, "0123456789"));
    ASSERT_EQ(io.openRead(path.c_str()), 0u);
    EXPECT_EQ(io.setFilePointerOffset(3, FIO_SetFPosFromStart), 0u);
    int64_t size = -1;
    EXPECT_EQ(io.getFileSize(&size), 0u);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(io.getFilePointerOffset(), 3);
    EXPECT_EQ(io.setFilePointerOffset(0, static_cast<FIO_SetFPosMethod>(3)), 3u);
    uint64_t got = 0;
    // Only bytes 8 and 9 exist, so the read is reported as short, yet the count still tells that
    // two bytes arrived.
    EXPECT_EQ(io.read(buf, 4, &got, 8), 1u);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(io.read(buf, 4, &got, 2), 0u);
    EXPECT_EQ(std::string(buf, 4), "2345");
    EXPECT_EQ(io.read(buf, 4, &got, -5), 3u);
    // A failed open also gives up the file that was open before.
    EXPECT_EQ(io.openRead(dir.file("missing").c_str()), 3u);
    EXPECT_FALSE(io.isOpen());
}

// A FIFO would hold a blocking open until a writer came; it, a folder and a
// character device are refused at once by every way in, and no descriptor
// is left behind.
TEST(FileIO, OpensOnlyFilesWhoseReadsNeverWait) {
    TempDir dir;
    const std::string fifo = dir.file("clip.mov");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {fifo, dir.path(), std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        const size_t descriptors = kavro::testing::openDescriptors();
        uint32_t plain = 0, block = 0, sync = 0, async = 0, blockSize = 0;
        EXPECT_TRUE(kavro::testing::returnsWithoutFifoWriter(fifo, [&] {
            FileIO io;
            plain = io.openRead(path.c_str());
            BlockFileIO blockIO;
            block = blockIO.openRead(path.c_str());
            // Its result is not looked at: for a path that is refused, the block size must still
            // come out as 512 rather than stay 0.
            BlockFileIO::getFileSystemBlockSize(path.c_str(), &blockSize);
            sync = SyncFileReader().Open(path.c_str());
            async = AsyncFileReader().Open(path.c_str());
        }));
        EXPECT_EQ(plain, kFileIOUnavailable);
        EXPECT_EQ(block, kFileIOUnavailable);
        EXPECT_EQ(blockSize, 512u);
        EXPECT_EQ(sync, kFileReaderNoHandle);
        EXPECT_EQ(async, kFileReaderNoHandle);
        // The handles and readers ended with the lambda, so a higher count would mean that a
        // refused open kept its descriptor.
        EXPECT_EQ(kavro::testing::openDescriptors(), descriptors);
    }
}

// Gives each test two fresh files: 1030 bytes, which is two 512-byte blocks and 6 more, and 1024
// bytes, which ends exactly on a block edge.
class ReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        content = Pattern(1030);
        path = dir.file("movie.bin");
        ASSERT_TRUE(kavro::testing::writeFile(path, content));
        exact = dir.file("exact.bin");
        ASSERT_TRUE(kavro::testing::writeFile(exact, content.substr(0, 1024)));
    }
    TempDir dir;
    std::string content, path, exact;
};

struct ReadCase {
    int64_t position;
    uint64_t count;
    uint64_t block;
    uint32_t result;
};

// The window cases of the reader, on the 1030-byte file.
const ReadCase kReadCases[] = {
    {1000, 16, 512, 0},  {1024, 10, 512, 10},  {1024, 6, 512, 0},  {0, 1030, 512, 0},
    {1000, 16, 4096, 0}, {1000, 31, 4096, 10}, {100, 900, 256, 0}, {2000, 1, 512, 10},
};

TEST_F(ReaderTest, SyncReadsWindowsAndReportsShortFiles) {
    SyncFileReader reader(path.c_str());
    ASSERT_NE(reader.GetHandle(), nullptr);
    // What counts is whether the requested range lies in the file, not whether the window does.
    // From 1024, 6 bytes end at 1030 and succeed though their block is cut short; 10 bytes would
    // end at 1034 and give 10.
    for (const auto& c : kReadCases) {
        reader.SetBlockSize(c.block);
        FileBuffer b;
        EXPECT_EQ(reader.Read(b, c.position, c.count), c.result) << c.position << "+" << c.count << "/" << c.block;
        if (c.result == 0) {
            EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Begin()), c.count), content.substr(c.position, c.count));
            EXPECT_EQ(b.remaining, static_cast<int64_t>(c.count));
        }
    }
    SyncFileReader atEnd(exact.c_str());
    // The read starts exactly at the end of the file, so not one byte comes back; that too is
    // reported as an ended file.
    FileBuffer b;
    EXPECT_EQ(atEnd.Read(b, 1024, 4), 10u);
}

TEST_F(ReaderTest, SyncHandleOwnership) {
    SyncFileReader none;
    FileBuffer b;
    EXPECT_EQ(none.Read(b, 0, 1), 1u);
    EXPECT_EQ(none.Open(dir.file("missing").c_str()), 1u);
    EXPECT_EQ(none.GetHandle(), nullptr);  // a handle that failed to open is not kept
    EXPECT_EQ(none.Read(b, 0, 1), 1u);
    AsyncFileReader asyncNone;
    EXPECT_EQ(asyncNone.Open(dir.file("missing").c_str()), 1u);
    EXPECT_EQ(asyncNone.GetHandle(), nullptr);
    EXPECT_EQ(asyncNone.Read(b, 0, 1), 1u);
    // The cast picks the overload that takes a handle; a bare nullptr would fit the path overload
    // as well.
    EXPECT_EQ(none.Open((FileIO*)nullptr), 1u);

    FileIO borrowed;
    ASSERT_EQ(borrowed.openRead(path.c_str()), 0u);
    {
        // A reader given a handle only borrows it: Close keeps it attached, and neither Close nor
        // the destructor closes the file.
        SyncFileReader reader(&borrowed);
        EXPECT_EQ(reader.Read(b, 1000, 16), 0u);
        EXPECT_EQ(reader.Close(), 0u);
        EXPECT_EQ(reader.GetHandle(), &borrowed);
    }
    EXPECT_TRUE(borrowed.isOpen());
    // A plain FileIO has no short-read allowance: the last partial block is
    // a failed read unless the window ends exactly at the file's end.
    SyncFileReader plain(&borrowed);
    EXPECT_EQ(plain.Read(b, 1024, 6), 0u);
    FileIO writer;
    ASSERT_EQ(writer.openWrite(dir.file("w").c_str(), FIO_OpenWriteTruncate), 0u);
    SyncFileReader writeOnly(&writer);
    EXPECT_EQ(writeOnly.Read(b, 0, 1), 2u);
}

TEST_F(ReaderTest, AsyncReadsMatchSyncReads) {
    AsyncFileReader reader(path.c_str());
    for (const auto& c : kReadCases) {
        reader.SetBlockSize(c.block);
        FileBuffer b;
        // Read only starts the request, so it succeeds even for ranges beyond the file. The
        // shortfall appears in Wait, which then leaves the buffer with a length of 0.
        ASSERT_EQ(reader.Read(b, c.position, c.count), 0u);
        EXPECT_EQ(reader.Wait(b), c.result) << c.position << "+" << c.count << "/" << c.block;
        if (c.result == 0)
            EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Begin()), c.count), content.substr(c.position, c.count));
        else
            EXPECT_EQ(b.length, 0);
    }
}

TEST_F(ReaderTest, AsyncPendingTable) {
    AsyncFileReader reader(path.c_str());
    FileBuffer a, b;
    EXPECT_EQ(reader.Wait(a), 8u);
    ASSERT_EQ(reader.Read(a, 0, 100), 0u);
    uint8_t* memory = a.data;
    // The second request must be refused before the buffer is resized, since 100000 bytes would
    // need new memory while the first read still targets the old.
    EXPECT_EQ(reader.Read(a, 0, 100000), 9u);
    EXPECT_EQ(a.data, memory);  // untouched while the worker may write into it
    ASSERT_EQ(reader.Read(b, 500, 10), 0u);
    // Waiting for the later read first shows that completion is tracked per buffer. A successful
    // Wait also uses up the entry, so a repeated one finds nothing outstanding.
    EXPECT_EQ(reader.Wait(b), 0u);
    EXPECT_EQ(reader.Wait(a), 0u);
    EXPECT_EQ(reader.Wait(a), 8u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.Begin()), 10), content.substr(500, 10));

    // Many outstanding reads, collected in reverse order.
    std::vector<FileBuffer> buffers(40);
    for (size_t i = 0; i < buffers.size(); ++i)
        ASSERT_EQ(reader.Read(buffers[i], static_cast<int64_t>(i) * 25, 25), 0u);
    // The index is unsigned, so it is tested before it is lowered; the loop runs from 39 down to
    // 0. The last range ends at 1000, inside the file.
    for (size_t i = buffers.size(); i-- > 0;) {
        ASSERT_EQ(reader.Wait(buffers[i]), 0u);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffers[i].Begin()), 25), content.substr(i * 25, 25));
    }
}

TEST_F(ReaderTest, AsyncDestroyedWithOutstandingReads) {
    // The buffers are declared outside the reader's scope, so their memory outlives it while it
    // shuts down with eight reads nobody waited for. The test passes if that neither hangs nor
    // crashes.
    std::vector<FileBuffer> buffers(8);
    {
        AsyncFileReader reader(path.c_str());
        for (auto& b : buffers)
            ASSERT_EQ(reader.Read(b, 0, 1030), 0u);
    }
    AsyncFileReader none;
    FileBuffer b;
    EXPECT_EQ(none.Read(b, 0, 1), 1u);
    EXPECT_EQ(none.Open((FileIO*)nullptr), 1u);
}

}  // namespace
