// The video and audio streams: formats, index loading and sample access.
#include <algorithm>
#include <cstring>

#include "AVIReader/AVIBytes.h"
#include "kavro/avireader/AVIReader.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"

using avireader::LeCursor;

namespace {

uint64_t RoundUp16(uint64_t v) {
    // Adding 15 and clearing the low four bits gives the next multiple of 16: 0 stays 0, 1 becomes
    // 16, 16 stays 16, 17 becomes 32.
    return (v + 15) & ~static_cast<uint64_t>(15);
}

}  // namespace

// ---- AVIStream -------------------------------------------------------------

void AVIStream::Destroy() {
    initialised = false;
    header = _avistreamheader{};
    superIndex.Destroy();
    oldIndex.Destroy();
}

AVIIndexBase& AVIStream::Index() {
    if (superIndex.GetEntriesInUse() > 0) {
        return superIndex;
    }
    return oldIndex;
}

AVIStatus AVIStream::Lookup(uint64_t chunk, long long& offset, unsigned int& size) {
    // The indexes take 32-bit numbers, so a larger chunk count would wrap round to a low chunk.
    // The audio walks take a failure from here as the end of the index.
    if (chunk > UINT32_MAX) {
        return AVI_E_FAIL;
    }
    return Index().GetFrameInfo(static_cast<unsigned int>(chunk), offset, size);
}

AVIStatus AVIStream::LoadFrameIndicesAsNeeded() {
    // The idx1 entries are in memory since the open; only a super index has chunks left to load. A
    // stream with neither fails, as it has nothing to look up.
    if (superIndex.GetEntriesInUse() == 0) {
        return oldIndex.Count() > 0 ? AVI_S_OK : AVI_E_FAIL;
    }
    if (superIndex.HasFrameIndexes()) {
        return AVI_S_OK;
    }
    return LoadFrameIndices();
}

AVIStatus AVIStream::LoadFrameIndices() {
    if (!owner || !owner->GetIO()) {
        return AVI_E_POINTER;
    }
    return superIndex.LoadFrameIndexes(owner->GetIO());
}

// ---- AVIVideoStream --------------------------------------------------------

void AVIVideoStream::Destroy() {
    AVIStream::Destroy();
    format = AVIBitmapFormat{};
}

AVIStatus AVIVideoStream::Initialize(const _avistreamheader& h, const CRIFFChunkAVIFileReaderLib& strf) {
    if (!strf.hasData || strf.data.empty()) {
        return AVI_E_FAIL;
    }
    header = h;
    const std::vector<uint8_t>& d = strf.data;
    LeCursor c(d);
    format = AVIBitmapFormat{};
    format.biSize = c.U32();
    format.biWidth = c.S32();
    format.biHeight = c.S32();
    format.biPlanes = c.U16();
    format.biBitCount = c.U16();
    format.biCompression = c.U32();
    format.biSizeImage = c.U32();
    format.biXPelsPerMeter = c.S32();
    format.biYPelsPerMeter = c.S32();
    format.biClrUsed = c.U32();
    format.biClrImportant = c.U32();
    // Both tests keep the unsigned subtractions below from wrapping. The copy is the smallest of
    // what biSize declares, what extra can hold and what the chunk has: biSize 60 with 50 bytes of
    // data copies 10.
    if (format.biSize > AVIBitmapFormat::kHeaderSize && d.size() > AVIBitmapFormat::kHeaderSize) {
        uint64_t extra = std::min<uint64_t>(format.biSize - AVIBitmapFormat::kHeaderSize, AVIBitmapFormat::kMaxExtra);
        extra = std::min<uint64_t>(extra, d.size() - AVIBitmapFormat::kHeaderSize);
        std::memcpy(format.extra, d.data() + AVIBitmapFormat::kHeaderSize, extra);
        format.extraSize = static_cast<uint32_t>(extra);
    }
    initialised = true;
    return AVI_S_OK;
}

AVIStatus AVIVideoStream::GetSampleParameters(unsigned int frame, unsigned int alignment, unsigned int* size,
                                              int* offsetInBlock, unsigned long long* alignedPosition,
                                              unsigned int* alignedSize) {
    if (alignment == 0) {
        alignment = 512;
    }
    long long position = 0;
    unsigned int frameSize = 0;
    if (LoadFrameIndicesAsNeeded() != AVI_S_OK || Index().GetFrameInfo(frame, position, frameSize) != AVI_S_OK ||
        position < 0) {
        return AVI_E_FAIL;
    }
    // In an OpenDML standard index the top bit of a size marks a frame that is not a key frame. It
    // is no part of the length and must go before the checks below.
    frameSize &= 0x7FFFFFFFu;
    // An entry may give any size: one that runs past the end of the file is
    // refused before a caller sizes a buffer by it.
    if (owner && (owner->FileSize() < 0 || static_cast<int64_t>(frameSize) > owner->FileSize() - position)) {
        return AVI_E_FAIL;
    }
    // Position 1000, size 700 and alignment 512 give inBlock 488 and a span of 1188, rounded up to
    // 1536. The read then covers 512 up to 2048, around the frame's bytes 1000 to 1699.
    const uint64_t inBlock = static_cast<uint64_t>(position) % alignment;
    uint64_t span = frameSize + inBlock;
    if (span % alignment) {
        span += alignment - span % alignment;
    }
    if (span > UINT32_MAX) {
        return AVI_E_FAIL;
    }
    // The outputs are optional and written only after the last check, so a failed call leaves them
    // unchanged.
    if (size) {
        *size = frameSize;
    }
    if (offsetInBlock) {
        *offsetInBlock = static_cast<int>(inBlock);
    }
    if (alignedPosition) {
        *alignedPosition = static_cast<unsigned long long>(position) - inBlock;
    }
    if (alignedSize) {
        *alignedSize = static_cast<unsigned int>(span);
    }
    return AVI_S_OK;
}

unsigned int AVIVideoStream::GetFrameSize(unsigned int frame) {
    unsigned int size = 0;
    return GetSampleParameters(frame, 0, &size, nullptr, nullptr, nullptr) == AVI_S_OK ? size : 0;
}

AVIStatus AVIVideoStream::ReadSample(FileIO* io, unsigned long long position, unsigned long long length, void* buffer,
                                     unsigned long long* bytesRead) {
    if (!io || !buffer) {
        return AVI_E_INVALIDARG;
    }
    if (bytesRead) {
        *bytesRead = 0;
    }
    if (position > static_cast<unsigned long long>(INT64_MAX)) {
        return AVI_E_FAIL;
    }
    uint64_t got = 0;
    // A short read succeeds as long as one byte came, because a span widened to whole blocks can
    // run past the end of the file. The caller has to compare bytesRead with what it needs.
    if (io->read(buffer, length, &got, static_cast<int64_t>(position)) != 0 || got == 0) {
        return AVI_E_FAIL;
    }
    if (bytesRead) {
        *bytesRead = got;
    }
    return AVI_S_OK;
}

int32_t AVIVideoStream::IsKeyFrame(unsigned int frame) {
    if (LoadFrameIndicesAsNeeded() != AVI_S_OK) {
        return AVI_E_FAIL;
    }
    return Index().IsKeyFrame(frame);
}

void AVIVideoStream::SetPixelAspectRatio(int num, int den) {
    if (num <= 0 || den <= 0) {
        return;
    }
    int a = num, b = den;
    // Euclid's algorithm leaves the greatest common divisor in a: 40 and 30 give 10, so the stored
    // ratio is 4:3. Since both inputs are positive, a cannot end as 0 and the divisions below are
    // defined.
    while (b) {
        int t = a % b;
        a = b;
        b = t;
    }
    pixelAspect[0] = num / a;
    pixelAspect[1] = den / a;
}

void AVIVideoStream::ComputePixelAspectRatio(int width, int height) {
    // With 4:3 pixels a stored width of 1440 is shown as 1920, which makes the picture 16:9.
    if (width == 1440 && height == 1080) {
        SetPixelAspectRatio(4, 3);
    } else {
        SetPixelAspectRatio(1, 1);
    }
}

// ---- AVIAudioStream --------------------------------------------------------

void AVIAudioStream::Destroy() {
    AVIStream::Destroy();
    format = AVIWaveFormat{};
    m_currentChunk = 0;
    sampleInChunk = 0;
    currentPosition = 0;
}

AVIStatus AVIAudioStream::Initialize(const _avistreamheader& h, const CRIFFChunkAVIFileReaderLib& strf) {
    if (!strf.hasData || strf.data.empty()) {
        return AVI_E_FAIL;
    }
    header = h;
    LeCursor c(strf.data);
    format.wFormatTag = c.U16();
    format.nChannels = c.U16();
    format.nSamplesPerSec = c.U32();
    format.nAvgBytesPerSec = c.U32();
    format.nBlockAlign = c.U16();
    format.wBitsPerSample = c.U16();
    format.cbSize = c.U16();
    format.extra[0] = c.U8();
    format.extra[1] = c.U8();
    initialised = true;
    return AVI_S_OK;
}

// Walks the chunks from the current one, target blocks of blockSize bytes
// forward; stops inside the chunk that holds the target or at the end of
// the index.
AVIStatus AVIAudioStream::WalkToSample(uint64_t target, uint32_t blockSize) {
    for (;;) {
        long long offset = 0;
        unsigned int size = 0;
        // Running off the end is no error here: m_currentChunk stays past the last chunk, and the
        // next GetData fails at its own Lookup.
        if (Lookup(m_currentChunk, offset, size) != AVI_S_OK) {
            return AVI_S_OK;
        }
        // Callers rule out a blockSize of 0. Only whole blocks count: from the first of several
        // 2000-byte chunks with 4-byte blocks, target 600 uses up 500 there and ends at block 100
        // of the second.
        const uint64_t blocks = size / blockSize;
        if (target < blocks) {
            if (size) {
                sampleInChunk = target;
            }
            return AVI_S_OK;
        }
        target -= blocks;
        ++m_currentChunk;
        if (size == 0) {
            return AVI_S_OK;
        }
    }
}

AVIStatus AVIAudioStream::SetReadPointerToStart() {
    if (!owner) {
        return AVI_E_POINTER;
    }
    const uint64_t start = RoundUp16(header.dwStart);
    if (start > UINT32_MAX) {
        return AVI_E_FAIL;
    }
    header.dwStart = static_cast<uint32_t>(start);
    m_currentChunk = 0;
    sampleInChunk = 0;
    currentPosition = 0;
    // A start of 0 needs no walk, so it succeeds without loading an index.
    if (start == 0) {
        return AVI_S_OK;
    }
    if (header.dwScale == 0 || LoadFrameIndicesAsNeeded() != AVI_S_OK) {
        return AVI_E_FAIL;
    }
    return WalkToSample(start, header.dwScale);
}

AVIStatus AVIAudioStream::SetReadPointerToSampleForVideoFrame(unsigned int frame, float fps,
                                                              unsigned int& samplesPerFrame, unsigned int blockSize) {
    if (!owner) {
        return AVI_E_POINTER;
    }
    // The negated comparison also refuses a NaN, which a plain test for fps <= 0 would let
    // through.
    if (!(fps > 0.0f) || header.dwScale == 0 || blockSize == 0) {
        return AVI_E_INVALIDARG;
    }
    const float perFrame = static_cast<float>(header.dwRate) / static_cast<float>(header.dwScale) / fps;
    const float rounded = perFrame + 0.5f;
    const float product = static_cast<float>(frame) * perFrame;
    // Both must fit their integer forms before they are truncated.
    if (!(rounded < 4294967296.0f) || !(product < 1.8e19f)) {
        return AVI_E_INVALIDARG;
    }
    samplesPerFrame = static_cast<unsigned int>(rounded);
    // At rate 44100, scale 1 and 30 fps, a frame spans 1470 samples. Frame 3 is then at 4410,
    // which becomes 4416 when dwStart is 0.
    const uint64_t target = RoundUp16(static_cast<uint64_t>(product) + header.dwStart);
    m_currentChunk = 0;
    sampleInChunk = 0;
    if (target == 0) {
        currentPosition = 0;
        return AVI_S_OK;
    }
    if (LoadFrameIndicesAsNeeded() != AVI_S_OK) {
        return AVI_E_FAIL;
    }
    return WalkToSample(target, blockSize);
}

AVIStatus AVIAudioStream::FindAudioChunk(long long position, unsigned int sampleSize) {
    if (sampleSize == 0) {
        return AVI_E_FAIL;
    }
    if (position < 0 || static_cast<unsigned long long>(position) > INT64_MAX / sampleSize) {
        return AVI_E_INVALIDARG;
    }
    AVIStatus st = LoadFrameIndicesAsNeeded();
    if (st != AVI_S_OK) {
        return st;
    }
    // The search runs in bytes from chunk 0. Position 300 with 4-byte samples is byte 1200; after
    // a first chunk of 1000 bytes 200 remain, which is sample 50 of chunk 1. The check by division
    // above keeps this product within 64 bits.
    int64_t remaining = position * static_cast<int64_t>(sampleSize);
    for (uint64_t chunk = 0;; ++chunk) {
        long long offset = 0;
        unsigned int size = 0;
        st = Lookup(chunk, offset, size);
        if (st != AVI_S_OK) {
            return st;
        }
        // The comparison is strict, so empty chunks are passed over, and a position at or past the
        // end runs on until Lookup fails. The read pointer changes only when a chunk is found.
        if (remaining < static_cast<int64_t>(size)) {
            m_currentChunk = chunk;
            sampleInChunk = static_cast<uint64_t>(remaining) / sampleSize;
            return AVI_S_OK;
        }
        remaining -= size;
    }
}

AVIStatus AVIAudioStream::GetData(unsigned char* buffer, int count, unsigned int sampleSize, int* samplesRead,
                                  FileIO* io) {
    if (!buffer) {
        return AVI_E_INVALIDARG;
    }
    if (!io && owner) {
        io = owner->GetIO();
    }
    if (!owner || !samplesRead || !io) {
        return AVI_E_POINTER;
    }
    *samplesRead = 0;
    if (count < 0) {
        return AVI_E_INVALIDARG;
    }
    if (sampleSize == 0 || LoadFrameIndicesAsNeeded() != AVI_S_OK) {
        return AVI_E_FAIL;
    }
    const uint64_t requested = static_cast<uint64_t>(count) * sampleSize;
    long long offset = 0;
    unsigned int size = 0;
    if (Lookup(m_currentChunk, offset, size) != AVI_S_OK) {
        return AVI_E_FAIL;
    }
    uint64_t done = 0;
    AVIStatus result = AVI_S_OK;
    for (;;) {
        // A position carried over from a walk in other units may lie past
        // the chunk's end; nothing of that chunk is left then.
        const uint64_t start = sampleInChunk <= UINT32_MAX ? sampleInChunk * sampleSize : UINT64_MAX;
        const uint64_t available = start < size ? size - start : 0;
        const uint64_t take = std::min(requested - done, available);
        if (take > 0) {
            uint64_t got = 0;
            const uint64_t at = static_cast<uint64_t>(offset) + start;
            if (offset < 0 || at > static_cast<uint64_t>(INT64_MAX) ||
                io->read(buffer + done, take, &got, static_cast<int64_t>(at)) > 1 || got < take) {
                result = AVI_E_FAIL;
                break;
            }
        }
        done += take;
        sampleInChunk += take / sampleSize;
        // Tested before moving on, so a request that ends with its chunk leaves the pointer there
        // and the next call steps over. With 4-byte samples, 1024 bytes take the 600 left in one
        // chunk and 424 from the next, ending at its block 106.
        if (done == requested) {
            break;
        }
        ++m_currentChunk;
        sampleInChunk = 0;
        // Running out of chunks is a failure, yet samplesRead still reports the whole blocks
        // delivered, so a caller near the end must look at both.
        if (Lookup(m_currentChunk, offset, size) != AVI_S_OK) {
            result = AVI_E_FAIL;
            break;
        }
    }
    *samplesRead = static_cast<int>(done / sampleSize);
    return result;
}

AVIStatus AVIAudioStream::GetDataFromPosition(long long position, unsigned char* buffer, int count,
                                              unsigned int sampleSize, int* samplesRead, FileIO* io) {
    if (samplesRead) {
        *samplesRead = 0;
    }
    // Reading on from where the last call ended avoids the search from chunk 0. This relies on
    // currentPosition staying in step with m_currentChunk and sampleInChunk.
    if (position == currentPosition) {
        const AVIStatus st = GetData(buffer, count, sampleSize, samplesRead, io);
        if (samplesRead) {
            // The position advances even when GetData fails, because the read pointer has already
            // moved past the blocks it reports.
            currentPosition += *samplesRead;
        }
        return st;
    }
    AVIStatus st = FindAudioChunk(position, sampleSize);
    if (st != AVI_S_OK) {
        return st;
    }
    st = GetData(buffer, count, sampleSize, samplesRead, io);
    if (st == AVI_S_OK) {
        // GetData refuses a null samplesRead, so after a success the pointer can be read without a
        // test.
        currentPosition = position + *samplesRead;
    }
    return st;
}
