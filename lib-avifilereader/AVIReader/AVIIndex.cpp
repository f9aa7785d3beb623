// The old index (idx1) and the OpenDML super and standard indexes.
#include "AVIReader/AVIBytes.h"
#include "kavro/avireader/AVIReader.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"

using avireader::Le16;
using avireader::Le32;
using avireader::Le64;

namespace {
constexpr uint32_t kKeyFrameFlag = 0x10;           // idx1 flags: key frame
constexpr uint32_t kNotKeyFrameBit = 0x80000000u;  // ix## size: not a key frame
}  // namespace

// ---- AVIOldIndex -----------------------------------------------------------

AVIStatus AVIOldIndex::Allocate(uint32_t count) {
    // Replaces any earlier table with zeroed slots for SetEntry to fill. After a count of 0,
    // SetEntry and GetFrameInfo answer AVI_E_POINTER, as for a table that was never allocated.
    entries.assign(count, Entry{});
    return AVI_S_OK;
}

AVIStatus AVIOldIndex::SetEntry(uint32_t i, int64_t offset, uint32_t size, uint32_t flags) {
    if (entries.empty()) {
        return AVI_E_POINTER;
    }
    if (i >= entries.size()) {
        return AVI_E_FAIL;
    }
    entries[i] = Entry{offset, size, flags};
    return AVI_S_OK;
}

// Offset and size are written only on success, unlike in AVISuperIndex, which zeroes them first.
AVIStatus AVIOldIndex::GetFrameInfo(unsigned int frame, long long& offset, unsigned int& size) {
    if (entries.empty()) {
        return AVI_E_POINTER;
    }
    if (frame >= entries.size()) {
        return AVI_E_FAIL;
    }
    offset = entries[frame].offset;
    size = entries[frame].size;
    return AVI_S_OK;
}

int32_t AVIOldIndex::IsKeyFrame(unsigned int frame) {
    // A frame past the end counts as not a key frame.
    return frame < entries.size() && (entries[frame].flags & kKeyFrameFlag) ? 1 : 0;
}

void AVIOldIndex::Destroy() {
    std::vector<Entry>().swap(entries);
}

// ---- AVISuperIndex ---------------------------------------------------------

AVIStatus AVISuperIndex::InitializeFromINDX(const CRIFFChunkAVIFileReaderLib& chunk) {
    // Also drops frameIndexes, so LoadFrameIndexes has to run again after this.
    Destroy();
    fcc = chunk.id;
    cb = static_cast<uint32_t>(chunk.size);
    const std::vector<uint8_t>& d = chunk.data;
    // The fixed fields below are read without further bounds checks, so this test must come first.
    // It also refuses a chunk that was read without its data.
    if (chunk.size < kHeaderSize || !chunk.hasData || d.size() < kHeaderSize) {
        return AVI_E_FAIL;
    }
    wLongsPerEntry = Le16(d.data());
    bIndexSubType = d[2];
    bIndexType = d[3];
    const uint32_t stated = Le32(d.data() + 4);
    dwChunkId = Le32(d.data() + 8);
    for (int i = 0; i < 3; ++i) {
        dwReserved[i] = Le32(d.data() + 12 + 4 * i);
    }
    // Never more entries than the chunk holds.
    const uint64_t room = (d.size() - kHeaderSize) / kEntrySize;
    // A stated count of 10 in a chunk with room for 4 entries gives 4; the division drops a
    // partial entry at the end.
    nEntriesInUse = static_cast<uint32_t>(stated < room ? stated : room);
    entries.resize(nEntriesInUse);
    for (uint32_t i = 0; i < nEntriesInUse; ++i) {
        const uint8_t* e = d.data() + kHeaderSize + static_cast<size_t>(i) * kEntrySize;
        entries[i] = Entry{Le64(e), Le32(e + 8), Le32(e + 12)};
    }
    return AVI_S_OK;
}

AVIStatus AVISuperIndex::Read(FileIO* io) {
    CRIFFChunkAVIFileReaderLib chunk;
    AVIStatus st = chunk.Read(io, true);
    if (st != AVI_S_OK) {
        return st;
    }
    if (!chunk.IsINDXChunk()) {
        return AVI_E_FAIL;
    }
    return InitializeFromINDX(chunk);
}

void AVISuperIndex::Destroy() {
    fcc = cb = 0;
    wLongsPerEntry = 0;
    bIndexSubType = bIndexType = 0;
    nEntriesInUse = 0;
    dwChunkId = 0;
    dwReserved[0] = dwReserved[1] = dwReserved[2] = 0;
    std::vector<Entry>().swap(entries);
    frameIndexes.reset();
}

AVIStatus AVISuperIndex::LoadFrameIndexes(FileIO* io) {
    if (!io) {
        return AVI_E_POINTER;
    }
    // The table is set before anything is read, so a non-null frameIndexes shows only that loading
    // began; the returned status tells whether it finished.
    frameIndexes = std::make_unique<std::vector<CFrameIndex>>(entries.size());
    int64_t fileSize = 0;
    if (io->getFileSize(&fileSize) != 0) {
        return AVI_E_FAIL;
    }
    // Standard index chunks never overlap in a sound file, so together they
    // hold no more bytes than the file; a table that claims more is refused
    // before it can multiply the memory it takes.
    uint64_t loadedBytes = 0;
    uint32_t frame = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const uint64_t at = entries[i].qwOffset;
        // The offset is unsigned in the file; above INT64_MAX the cast would not keep its value.
        if (at > static_cast<uint64_t>(INT64_MAX) ||
            io->setFilePointerOffset(static_cast<int64_t>(at), FIO_SetFPosFromStart) != 0) {
            return AVI_E_FAIL;
        }
        CRIFFChunkAVIFileReaderLib chunk;
        if (chunk.Read(io, true) != AVI_S_OK || !chunk.IsIXnnChunk() || chunk.data.size() < kStdHeaderSize) {
            return AVI_E_FAIL;
        }
        const uint8_t* d = chunk.data.data();
        if (d[2] != 0 || d[3] != 1) {  // bIndexSubType 0, bIndexType 1 (index of chunks)
            return AVI_E_FAIL;
        }
        // Bytes count once per table entry, even if several name the same chunk: in a 1000-byte
        // file, three entries naming one 400-byte index reach 1200 and are refused.
        loadedBytes += chunk.data.size();
        if (loadedBytes > static_cast<uint64_t>(fileSize)) {
            return AVI_E_FAIL;
        }
        const uint32_t stated = Le32(d + 4);
        const uint64_t room = (chunk.data.size() - kStdHeaderSize) / kStdEntrySize;
        CFrameIndex& fi = (*frameIndexes)[i];
        fi.entries = static_cast<uint32_t>(stated < room ? stated : room);
        // Frames are numbered through the indexes in table order: with 100 and 50 entries the
        // second index starts at frame 100, and frame 120 is its entry 20.
        fi.startFrame = frame;
        fi.data = std::move(chunk.data);
        fi.loaded = true;
        frame += fi.entries;
    }
    return AVI_S_OK;
}

// Needs a frame this index covers, as the subtraction is unsigned and unchecked. Entry offsets are
// relative to the 64-bit base at byte 12: base 5000 and offset 208 give 5208. The size still
// carries the key frame bit.
void AVISuperIndex::CFrameIndex::Lookup(uint32_t frame, long long& offset, unsigned int& size) const {
    const uint8_t* e = data.data() + kStdHeaderSize + static_cast<size_t>(frame - startFrame) * kStdEntrySize;
    const uint64_t base = Le64(data.data() + 12);
    offset = static_cast<long long>(base + Le32(e));
    size = Le32(e + 4);
}

// Needs frameIndexes to be set, which GetFrameInfo and IsKeyFrame test before calling. Returns the
// size with its flag bit, because IsKeyFrame needs it.
AVIStatus AVISuperIndex::Find(unsigned int frame, long long& offset, unsigned int& size) const {
    for (const CFrameIndex& fi : *frameIndexes) {
        if (fi.Covers(frame)) {
            fi.Lookup(frame, offset, size);
            return AVI_S_OK;
        }
    }
    return AVI_E_FAIL;
}

AVIStatus AVISuperIndex::GetFrameInfo(unsigned int frame, long long& offset, unsigned int& size) {
    offset = 0;
    size = 0;
    if (!frameIndexes) {
        return AVI_E_POINTER;
    }
    if (Find(frame, offset, size) != AVI_S_OK) {
        return AVI_E_FAIL;
    }
    // Strips the flag: a stored 0x80000400 is a size of 1024 bytes.
    size &= ~kNotKeyFrameBit;
    return AVI_S_OK;
}

int32_t AVISuperIndex::IsKeyFrame(unsigned int frame) {
    if (!frameIndexes) {
        return AVI_E_POINTER;
    }
    long long offset = 0;
    unsigned int size = 0;
    if (Find(frame, offset, size) != AVI_S_OK) {
        return 0;
    }
    // The bit works the other way round from the idx1 flag: 0x80000400 gives 0 and 0x400 gives 1.
    return (size & kNotKeyFrameBit) ? 0 : 1;
}
