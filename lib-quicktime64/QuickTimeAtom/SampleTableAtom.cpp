#include "kavro/quicktime/SampleTableAtom.h"

#include <algorithm>
#include <cstring>

#include "QuickTimeAtom/DescriptionSupport.h"

namespace SorvexQuickTime64Atom {

using namespace detail;

namespace {

// The largest number of packets one compressed-audio chunk may list; a
// larger sample-to-chunk run is taken as a damaged table.
constexpr uint64_t kMostPacketsPerChunk = uint64_t(1) << 24;

// Stores a value into an optional output.
template <typename T, typename V>
void Store(T* out, V value) {
    if (out != nullptr)
        *out = T(value);
}

template <typename T>
std::unique_ptr<T> CopyOf(const std::unique_ptr<T>& p) {
    return p ? std::make_unique<T>(*p) : nullptr;
}

// The optional child, made empty when missing.
template <typename T>
T& Made(std::unique_ptr<T>& p) {
    if (!p)
        p = std::make_unique<T>();
    return *p;
}

// Reads an optional child found within `limit` bytes from `payload` into a
// new atom; false when it is present but unreadable.
template <typename T>
bool ReadOptional(std::unique_ptr<T>& child, FileBuffer& buffer, int64_t payload, uint64_t limit, uint32_t code) {
    child.reset();
    QuickTimeAtom::RestorePosition(buffer, payload);
    if (QuickTimeAtom::Find(buffer, code, limit) != 0)
        return true;
    child = std::make_unique<T>();
    if (child->Read(buffer) != 0) {
        child.reset();
        return false;
    }
    return true;
}

// Reads a by-value child when it is found; false when it is present but
// unreadable.
template <typename T>
bool ReadHeldChild(T& child, FileBuffer& buffer, int64_t payload, uint64_t limit, uint32_t code) {
    QuickTimeAtom::RestorePosition(buffer, payload);
    if (QuickTimeAtom::Find(buffer, code, limit) != 0)
        return true;
    return child.Read(buffer) == 0;
}

}  // namespace

SampleTableAtom::SampleTableAtom(uint32_t type) : QuickTimeAtom(kStbl), sampleDescription(type), mediaType(type) {}

SampleTableAtom::SampleTableAtom(const SampleTableAtom& other)
    : QuickTimeAtom(other),
      sampleDescription(other.sampleDescription),
      sampleSize(other.sampleSize),
      sampleToChunk(other.sampleToChunk),
      chunkOffset(other.chunkOffset),
      timeToSample(CopyOf(other.timeToSample)),
      syncSample(CopyOf(other.syncSample)),
      compositionOffsets(CopyOf(other.compositionOffsets)),
      sampleDependencies(CopyOf(other.sampleDependencies)),
      mediaType(other.mediaType),
      optimizationTable(other.optimizationTable) {}

SampleTableAtom::~SampleTableAtom() = default;

SampleTableAtom& SampleTableAtom::operator=(const SampleTableAtom& other) {
    if (this != &other) {
        QuickTimeAtom::operator=(other);
        sampleDescription = other.sampleDescription;
        sampleSize = other.sampleSize;
        sampleToChunk = other.sampleToChunk;
        chunkOffset = other.chunkOffset;
        timeToSample = CopyOf(other.timeToSample);
        syncSample = CopyOf(other.syncSample);
        compositionOffsets = CopyOf(other.compositionOffsets);
        sampleDependencies = CopyOf(other.sampleDependencies);
        mediaType = other.mediaType;
        optimizationTable = other.optimizationTable;
        chunkSampleTotalCache.clear();
        sampleIndex_ = SampleIndex();
    }
    return *this;
}

// ------------------------------------------------------------ read and write

uint32_t SampleTableAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    if (QuickTimeAtom::Read(buffer, kStbl) != 0) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    const int64_t payload = buffer.position;
    const uint64_t header = uint64_t(payload - start);
    if (size < header || size > uint64_t(buffer.length - start)) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    const uint64_t limit = size - header;
    bool ok = ReadHeldChild(sampleDescription, buffer, payload, limit, kStsd) &&
              ReadHeldChild(sampleSize, buffer, payload, limit, kStsz) &&
              ReadHeldChild(sampleToChunk, buffer, payload, limit, kStsc);
    if (ok) {
        Restore(buffer, payload);
        bool found = Find(buffer, kStco, limit) == 0;
        if (!found) {
            Restore(buffer, payload);
            found = Find(buffer, kCo64, limit) == 0;
        }
        ok = !found || chunkOffset.Read(buffer) == 0;
    }
    ok = ok && ReadOptional(timeToSample, buffer, payload, limit, kStts) &&
         ReadOptional(syncSample, buffer, payload, limit, kStss) &&
         ReadOptional(compositionOffsets, buffer, payload, limit, kCtts) &&
         ReadOptional(sampleDependencies, buffer, payload, limit, kSdtp);
    if (!ok) {
        Restore(buffer, start);
        return kQTAtomReadFailure;
    }
    SeekToAtomEnd(buffer, start, size);
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtom::Write(buffer) != 0 || sampleDescription.Write(buffer) != 0 || sampleSize.Write(buffer) != 0 ||
        sampleToChunk.Write(buffer) != 0 || chunkOffset.Write(buffer) != 0)
        return kQTAtomWriteFailure;
    if ((timeToSample && timeToSample->Write(buffer) != 0) || (syncSample && syncSample->Write(buffer) != 0) ||
        (compositionOffsets && compositionOffsets->Write(buffer) != 0) ||
        (sampleDependencies && sampleDependencies->Write(buffer) != 0))
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t SampleTableAtom::Size() const {
    uint64_t total = QuickTimeAtom::Size() + sampleDescription.Size() + sampleSize.Size() + sampleToChunk.Size() +
                     chunkOffset.Size();
    if (timeToSample)
        total += timeToSample->Size();
    if (syncSample)
        total += syncSample->Size();
    if (compositionOffsets)
        total += compositionOffsets->Size();
    if (sampleDependencies)
        total += sampleDependencies->Size();
    return total;
}

void SampleTableAtom::Dump(std::string& out, uint32_t level, bool forCat) const {
    Line(out, level, "***** SampleTableAtom Begin");
    QuickTimeAtom::Cat(&out, level + 1);
    auto child = [&](auto& atom) {
        if (forCat) {
            atom.Cat(&out, level + 1);
        } else {
            Emit(out);
            out.clear();
            atom.Print(level + 1);
        }
    };
    child(sampleDescription);
    child(sampleSize);
    child(sampleToChunk);
    child(chunkOffset);
    if (timeToSample)
        child(*timeToSample);
    if (syncSample)
        child(*syncSample);
    if (compositionOffsets)
        child(*compositionOffsets);
    if (sampleDependencies)
        child(*sampleDependencies);
    Line(out, level, "***** SampleTableAtom End");
}

void SampleTableAtom::Print(uint32_t level) const {
    std::string out;
    Dump(out, level, false);
    Emit(out);
}

void SampleTableAtom::Cat(std::string* text, uint32_t level) const {
    if (text != nullptr)
        Dump(*text, level, true);
}

// ------------------------------------------------------------------- counts

uint32_t SampleTableAtom::GetNumberOfSamples(uint32_t* count) const {
    if (count == nullptr)
        return kQTAtomBadArgument;
    *count = sampleSize.sampleCount;
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::GetNumberOfChunks(uint32_t* count) const {
    if (count == nullptr)
        return kQTAtomBadArgument;
    *count = uint32_t(chunkOffset.chunkOffsetTable.size());
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::GetSampleDuration(uint32_t* duration) const {
    if (!timeToSample)
        return kQTAtomMissing;
    if (duration == nullptr)
        return kQTAtomBadArgument;
    if (timeToSample->timeToSampleTable.size() != 1)
        return kQTAtomConflict;
    *duration = timeToSample->timeToSampleTable[0].sampleDuration;
    return kQTAtomNoError;
}

// ----------------------------------------------------- video, text, telemetry

SampleTableAtom::SampleIndex::Source SampleTableAtom::CurrentIndexSource() const {
    SampleIndex::Source source;
    source.sizes = sampleSize.revision.value();
    source.runs = sampleToChunk.revision.value();
    source.chunks = chunkOffset.revision.value();
    const std::vector<uint32_t>& sizes = sampleSize.sampleSizeTable;
    const std::vector<SampleToChunkAtom::SampleToChunkTableEntry>& runs = sampleToChunk.sampleToChunkTable;
    const std::vector<uint64_t>& chunks = chunkOffset.chunkOffsetTable;
    source.sizesBegin = sizes.data();
    source.sizesEnd = sizes.data() + sizes.size();
    source.runsBegin = runs.data();
    source.runsEnd = runs.data() + runs.size();
    source.chunksBegin = chunks.data();
    source.chunksEnd = chunks.data() + chunks.size();
    source.uniformSize = sampleSize.sampleSize;
    return source;
}

void SampleTableAtom::BuildSampleIndex() {
    SampleIndex& built = sampleIndex_;
    built.count = 0;
    built.source = CurrentIndexSource();
    if (sampleSize.sampleSize != 0 || !sampleToChunk.RunsInOrder())
        return;
    const std::vector<uint32_t>& sizes = sampleSize.sampleSizeTable;
    const std::vector<SampleToChunkAtom::SampleToChunkTableEntry>& runs = sampleToChunk.sampleToChunkTable;
    const std::vector<uint64_t>& chunks = chunkOffset.chunkOffsetTable;
    // Room for the most samples the size table can give, left as allocated.
    if (built.capacity < sizes.size()) {
        built.offsets.reset(new uint64_t[sizes.size()]);
        built.capacity = sizes.size();
    }
    uint64_t* out = built.offsets.get();
    const size_t known = sizes.size();
    // Places the samples of run r's chunks from `s` on; false at the first
    // chunk that is not wholly inside the tables, too long or too large.
    // The runs start at chunk 1 and rise, so the chunks of run r are its
    // first chunk up to the next run's first chunk, the last run's up to the
    // last chunk offset.
    size_t s = 0;
    auto placeRun = [&](size_t r) {
        const uint64_t perChunk = runs[r].samplesPerChunk;
        const uint64_t first = runs[r].firstChunk;
        const uint64_t end =
            r + 1 < runs.size() ? std::min<uint64_t>(runs[r + 1].firstChunk, chunks.size() + 1) : chunks.size() + 1;
        if (first >= end)
            return true;
        if (perChunk > kMostPacketsPerChunk)
            return false;
        if (perChunk == 1) {
            // Each sample at its chunk's offset, as far as the sizes go (a
            // loop: most runs are a few chunks long).
            const uint64_t placed = std::min<uint64_t>(end - first, known - s);
            const uint64_t* from = chunks.data() + (first - 1);
            for (uint64_t k = 0; k < placed; ++k)
                out[s + k] = from[k];
            s += size_t(placed);
            return placed == end - first;
        }
        for (uint64_t chunk = first; chunk < end; ++chunk) {
            if (perChunk > known - s)
                return false;
            const uint64_t base = chunks[chunk - 1];
            uint64_t inChunk = 0;
            for (size_t k = s, last = s + perChunk; k < last; ++k) {
                out[k] = base + inChunk;
                inChunk += sizes[k];
            }
            if (inChunk > UINT32_MAX)
                return false;
            s += perChunk;
        }
        return true;
    };
    for (size_t r = 0; r < runs.size() && placeRun(r); ++r) {
    }
    built.count = s;
}

uint32_t SampleTableAtom::LocateChunk(uint64_t index, uint32_t* chunk, uint32_t* indexInChunk,
                                      uint32_t* samplesPerChunk, uint64_t* chunkFileOffset) {
    *chunk = 0;
    *indexInChunk = 0;
    *samplesPerChunk = 0;
    sampleToChunk.MapSampleToChunk(index, chunk, indexInChunk, samplesPerChunk);
    if (*chunk == 0 || *chunk > chunkOffset.chunkOffsetTable.size())
        return kQTAtomBadArgument;
    *chunkFileOffset = chunkOffset.chunkOffsetTable[*chunk - 1];
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::FindVideoSampleOffsetInChunk(uint64_t index, uint32_t indexInChunk, uint32_t* offset) const {
    if (offset == nullptr)
        return kQTAtomBadArgument;
    *offset = 0;
    if (indexInChunk > index)
        return kQTAtomBadArgument;
    if (sampleSize.sampleSize != 0) {
        *offset = indexInChunk * sampleSize.sampleSize;
        return kQTAtomNoError;
    }
    // Running sums answer at once; a run past the table is summed as far as
    // it goes, which leaves the partial sum in *offset.
    uint64_t bytes = 0;
    if (sampleSize.SumOfSizes(index - indexInChunk, indexInChunk, &bytes)) {
        *offset = uint32_t(bytes);
        return kQTAtomNoError;
    }
    const std::vector<uint32_t>& table = sampleSize.sampleSizeTable;
    for (uint64_t s = index - indexInChunk; s < index; ++s) {
        if (s >= table.size())
            return kQTAtomBadArgument;
        *offset += table[size_t(s)];
    }
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::FindVideoChunkSize(uint64_t index, uint32_t indexInChunk, uint32_t samplesPerChunk,
                                             uint64_t* size) const {
    if (size == nullptr)
        return kQTAtomBadArgument;
    if (sampleSize.sampleSize != 0) {
        *size = uint32_t(samplesPerChunk * sampleSize.sampleSize);
        return kQTAtomNoError;
    }
    const std::vector<uint32_t>& table = sampleSize.sampleSizeTable;
    if (indexInChunk > index || index >= table.size() || index - indexInChunk + samplesPerChunk > table.size())
        return kQTAtomBadArgument;
    uint32_t total = 0;
    for (uint64_t s = index - indexInChunk, end = s + samplesPerChunk; s < end; ++s)
        total += table[size_t(s)];
    *size = total;
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffsetOut,
                                                                            uint32_t* chunkSizeOut,
                                                                            uint64_t* offsetInChunkOut,
                                                                            uint32_t* sampleSizeOut) {
    uint32_t chunk, k, n, offsetInChunk, size;
    uint64_t base = 0, chunkSize = 0;
    uint64_t indexed = 0;
    if (LocateChunk(index, &chunk, &k, &n, &base) != 0)
        return kQTAtomBadArgument;
    if (IndexedOffset(index, &indexed))
        offsetInChunk = uint32_t(indexed - base);
    else if (FindVideoSampleOffsetInChunk(index, k, &offsetInChunk) != 0)
        return kQTAtomBadArgument;
    if (!SizeOfSample(index, &size) || FindVideoChunkSize(index, k, n, &chunkSize) != 0)
        return kQTAtomBadArgument;
    Store(chunkOffsetOut, base);
    Store(chunkSizeOut, uint32_t(chunkSize));
    Store(offsetInChunkOut, offsetInChunk);
    Store(sampleSizeOut, size);
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::PlaceVideoSample(uint64_t index, uint64_t* fileOffset, uint32_t* sampleSizeOut) {
    if (fileOffset != nullptr && !IndexedOffset(index, fileOffset)) {
        uint32_t chunk, k, n, offsetInChunk;
        uint64_t base = 0;
        if (LocateChunk(index, &chunk, &k, &n, &base) != 0 ||
            FindVideoSampleOffsetInChunk(index, k, &offsetInChunk) != 0)
            return kQTAtomBadArgument;
        *fileOffset = base + offsetInChunk;
    }
    if (sampleSizeOut != nullptr && !SizeOfSample(index, sampleSizeOut))
        return kQTAtomBadArgument;
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::SampleAtTime(int64_t time, uint32_t* index) {
    if (!timeToSample)
        return kQTAtomMissing;
    return timeToSample->MapSampleTimeToSampleIndex(time, index) == 0 ? kQTAtomNoError : kQTAtomBadArgument;
}

uint32_t SampleTableAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* chunkOffsetOut,
                                                                           uint32_t* chunkSizeOut,
                                                                           uint64_t* offsetInChunkOut,
                                                                           uint32_t* sampleSizeOut) {
    uint32_t index = 0;
    const uint32_t r = SampleAtTime(time, &index);
    return r != 0 ? r
                  : GetVideoSampleRetrievalInformationFromSampleIndex(index, chunkOffsetOut, chunkSizeOut,
                                                                      offsetInChunkOut, sampleSizeOut);
}

uint32_t SampleTableAtom::GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* fileOffset,
                                                                           uint32_t* sampleSizeOut) {
    uint32_t index = 0;
    const uint32_t r = SampleAtTime(time, &index);
    return r != 0 ? r : GetVideoSampleRetrievalInformationFromSampleIndex(index, fileOffset, sampleSizeOut);
}

uint32_t SampleTableAtom::GetTextSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* a, uint32_t* b,
                                                                           uint64_t* c, uint32_t* d) {
    return GetVideoSampleRetrievalInformationFromSampleIndex(index, a, b, c, d);
}

uint32_t SampleTableAtom::GetTextSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset,
                                                                           uint32_t* size) {
    return GetVideoSampleRetrievalInformationFromSampleIndex(index, fileOffset, size);
}

uint32_t SampleTableAtom::GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* a,
                                                                                    uint32_t* b, uint64_t* c,
                                                                                    uint32_t* d) {
    return GetVideoSampleRetrievalInformationFromSampleIndex(index, a, b, c, d);
}

uint32_t SampleTableAtom::GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t index,
                                                                                    uint64_t* fileOffset,
                                                                                    uint32_t* size) {
    return GetVideoSampleRetrievalInformationFromSampleIndex(index, fileOffset, size);
}

// ---------------------------------------------------------------- time code

uint32_t SampleTableAtom::GetTimeCodeRetrievalInformation(uint64_t* a, uint32_t* b, uint64_t* c, uint32_t* d) {
    return GetVideoSampleRetrievalInformationFromSampleIndex(0, a, b, c, d);
}

uint32_t SampleTableAtom::GetTimeCodeCalculationInformation(uint32_t* timeScale, uint32_t* frameDuration,
                                                            uint8_t* framesPerSecond, char* reelName,
                                                            uint32_t reelNameLength) {
    if ((timeScale && sampleDescription.GetTimeCodeTimeScale(timeScale) != 0) ||
        (frameDuration && sampleDescription.GetTimeCodeFrameDuration(frameDuration) != 0) ||
        (framesPerSecond && sampleDescription.GetTimeCodeNumberOfRealFramesPerSecond(framesPerSecond) != 0))
        return kQTAtomPreparation;
    if (reelName != nullptr && reelNameLength != 0) {
        std::memset(reelName, 0, reelNameLength);
        if (const char* name = sampleDescription.GetTimeCodeReelName())
            std::memcpy(reelName, name, strnlen(name, reelNameLength - 1));
    }
    return kQTAtomNoError;
}

// -------------------------------------------------------------------- audio

bool SampleTableAtom::PacketsKnown(uint64_t before, uint64_t count) const {
    const uint64_t known = sampleSize.sampleSize != 0 ? sampleSize.sampleCount : sampleSize.sampleSizeTable.size();
    return count <= kMostPacketsPerChunk && before + count <= known;
}

uint32_t SampleTableAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* chunkOffsetOut,
                                                                          uint32_t* chunkSizeOut,
                                                                          uint64_t* offsetInChunkOut,
                                                                          uint32_t* frameSizeOut) {
    uint32_t chunk, k, n, bytesPerFrame = 0;
    uint64_t base = 0;
    if (LocateChunk(frame, &chunk, &k, &n, &base) != 0)
        return kQTAtomBadArgument;
    uint32_t r = sampleDescription.GetAudioFrameSize(&bytesPerFrame);
    if (r != 0)
        return r;
    Store(chunkOffsetOut, base);
    Store(chunkSizeOut, n * bytesPerFrame);
    Store(offsetInChunkOut, uint32_t(k * bytesPerFrame));
    Store(frameSizeOut, bytesPerFrame);
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* fileOffset,
                                                                          uint32_t* frameSize) {
    if (fileOffset != nullptr) {
        uint64_t base = 0, offsetInChunk = 0;
        const uint32_t r =
            GetAudioFrameRetrievalInformationFromFrameIndex(frame, &base, nullptr, &offsetInChunk, nullptr);
        if (r != 0)
            return r;
        *fileOffset = base + offsetInChunk;
    }
    if (frameSize != nullptr)
        return sampleDescription.GetAudioFrameSize(frameSize);
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::GetAudioFrameRetrievalInformationFromChunkIndex(int32_t, uint64_t chunkIndex,
                                                                          uint64_t* chunkOffsetOut,
                                                                          uint32_t* chunkBytesOut,
                                                                          uint32_t* samplesInChunkOut,
                                                                          std::vector<unsigned long>* sampleSizes) {
    const uint32_t chunk = uint32_t(chunkIndex);
    if (uint32_t(chunk + 1) == 0 || uint64_t(chunk) + 1 > chunkOffset.chunkOffsetTable.size())
        return kQTAtomBadArgument;
    const uint64_t base = chunkOffset.chunkOffsetTable[chunk];
    uint32_t chunkBytes = 0;
    uint32_t samplesInChunk = 0;
    const std::vector<uint64_t>* sizes = nullptr;
    std::vector<uint64_t> none;

    if (UncompressedAudio()) {
        // Every table sample is one frame, whatever size the size table
        // gives it (1 in older files, the frame's bytes in others).
        uint32_t bytesPerFrame = 0, perChunk = 0;
        uint32_t r = sampleDescription.GetAudioFrameSize(&bytesPerFrame);
        if (r == 0)
            r = sampleToChunk.GetSamplesPerChunk(chunk, &perChunk);
        if (r != 0)
            return r;
        const uint64_t bytes = uint64_t(bytesPerFrame) * perChunk;
        if (bytes > 0xFFFFFFFFu)
            return kQTAtomBadArgument;
        chunkBytes = uint32_t(bytes);
        sizes = &none;
    } else {
        auto cached = chunkSampleTotalCache.upper_bound(chunk);
        if (cached != chunkSampleTotalCache.begin() && std::prev(cached)->first == chunk) {
            const ChunkSampleTotalMapValue& value = std::prev(cached)->second;
            samplesInChunk = uint32_t(value.samplesInChunk);
            chunkBytes = value.bytesInChunk;
            sizes = &value.sampleSizes;
        } else {
            uint64_t first = 0, before = 0;
            if (cached != chunkSampleTotalCache.begin()) {
                first = std::prev(cached)->first + 1;
                before = std::prev(cached)->second.samplesThroughChunk;
            }
            for (uint64_t j = first; j < chunk; ++j) {
                uint32_t perChunk = 0;
                uint32_t r = sampleToChunk.GetSamplesPerChunk(uint32_t(j), &perChunk);
                if (r != 0)
                    return r;
                before += perChunk;
            }
            uint32_t n = 0;
            uint32_t r = sampleToChunk.GetSamplesPerChunk(chunk, &n);
            if (r != 0)
                return r;
            if (!PacketsKnown(before, n))
                return kQTAtomBadArgument;
            std::vector<uint64_t> list;
            list.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                uint32_t size = 0;
                SizeOfSample(before + i, &size);
                list.push_back(size);
                chunkBytes += size;
            }
            auto inserted = chunkSampleTotalCache.emplace(
                chunk, ChunkSampleTotalMapValue(n, before + n, chunkBytes, std::move(list)));
            samplesInChunk = n;
            sizes = &inserted.first->second.sampleSizes;
        }
    }
    Store(chunkBytesOut, chunkBytes);
    Store(chunkOffsetOut, base);
    Store(samplesInChunkOut, samplesInChunk);
    if (sampleSizes)
        sampleSizes->assign(sizes->begin(), sizes->end());
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::PlacePacket(uint32_t trackIndex, uint64_t index, uint64_t* fileOffset,
                                      uint32_t* sampleSizeOut) {
    if (fileOffset == nullptr || sampleSizeOut == nullptr)
        return kQTAtomBadArgument;
    if (UncompressedAudio())
        return kQTAtomConflict;
    // A packet of a chunk wholly inside the tables, placed as the listing of
    // its chunk would place it (once chunks were listed, their listing
    // answers as it always did).
    if (chunkSampleTotalCache.empty() && IndexedOffset(index, fileOffset)) {
        SizeOfSample(index, sampleSizeOut);
        return kQTAtomNoError;
    }
    uint32_t chunk = 0, k = 0, perChunk = 0;
    const bool inOrder = sampleToChunk.MapSampleToChunkInOrder(index, &chunk, &k, &perChunk);
    if (chunk == 0)
        return kQTAtomMediaDataHeader;
    if (inOrder && chunkSampleTotalCache.count(chunk - 1) == 0) {
        // The chunks before hold index - k packets, as the chunk listing
        // would count them: the packet is placed from the size table
        // directly, without listing (and caching) its chunk.
        if (chunk > chunkOffset.chunkOffsetTable.size() || !PacketsKnown(index - k, perChunk))
            return kQTAtomBadArgument;
        uint64_t offset = chunkOffset.chunkOffsetTable[chunk - 1];
        uint32_t size = 0;
        for (uint64_t s = index - k; s < index; ++s) {
            SizeOfSample(s, &size);
            offset += size;
        }
        SizeOfSample(index, sampleSizeOut);
        *fileOffset = offset;
        return kQTAtomNoError;
    }
    uint64_t base = 0;
    uint32_t n = 0;
    std::vector<unsigned long> sizes;
    uint32_t r =
        GetAudioFrameRetrievalInformationFromChunkIndex(int32_t(trackIndex), chunk - 1, &base, nullptr, &n, &sizes);
    if (r != 0)
        return r;
    if (k >= n || k >= sizes.size())
        return kQTAtomMediaDataHeader;
    uint64_t offset = base;
    for (uint32_t i = 0; i < k; ++i)
        offset += sizes[i];
    *fileOffset = offset;
    *sampleSizeOut = uint32_t(sizes[k]);
    return kQTAtomNoError;
}

// ------------------------------------------------------------- other queries

uint32_t SampleTableAtom::GetVideoSampleSize(uint32_t index, uint32_t* size) const {
    if (size == nullptr || !timeToSample)
        return kQTAtomMissing;
    return SizeOfSample(index, size) ? kQTAtomNoError : kQTAtomBadArgument;
}

uint32_t SampleTableAtom::BuildOptimizationTable(bool) {
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::GetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) const {
    if (!timeToSample)
        return kQTAtomNoError;
    if (entries == nullptr)
        return kQTAtomBadArgument;
    *entries = timeToSample->timeToSampleTable;
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) {
    return Made(timeToSample).SetContentsOfTimeToSampleTable(entries);
}

uint32_t SampleTableAtom::SetContentsOfSyncSampleTable(std::set<uint32_t>* numbers) {
    return Made(syncSample).SetContentsOfSyncSampleTable(numbers);
}

uint32_t SampleTableAtom::SetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries) {
    return Made(compositionOffsets).SetContentsOfCompositionOffsetTable(entries);
}

uint32_t SampleTableAtom::SetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) {
    SampleDependenciesAtom& atom = Made(sampleDependencies);
    if (bytes == nullptr)
        return kQTAtomBadArgument;
    atom.sampleDependenciesTable = *bytes;
    return kQTAtomNoError;
}

// ------------------------------------------------------------ chunk appends

uint32_t SampleTableAtom::AppendChunk(uint64_t offset, uint32_t samples) {
    sampleToChunk.SetNumberOfSamples(samples);
    chunkOffset.SetOffset(offset);
    return timeToSample ? kQTAtomNoError : kQTAtomPreparation;
}

uint32_t SampleTableAtom::AppendVideoChunk(uint64_t offset, uint32_t count, const uint32_t* sizes) {
    for (uint32_t i = 0; i < count; ++i)
        if (sampleSize.SetSampleSize(sizes[i]) != 0)
            return kQTAtomPreparation;
    return AppendChunk(offset, count) != 0 ? kQTAtomPreparation : kQTAtomNoError;
}

uint32_t SampleTableAtom::SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes,
                                                            uint32_t duration) {
    if (count != 0 && sizes == nullptr)
        return kQTAtomBadArgument;
    if (AppendVideoChunk(offset, count, sizes) != 0)
        return kQTAtomPreparation;
    timeToSample->SetSampleCountAndDuration(count, duration);
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes,
                                                            uint32_t* durations) {
    if (count != 0 && (sizes == nullptr || durations == nullptr))
        return kQTAtomBadArgument;
    if (AppendVideoChunk(offset, count, sizes) != 0)
        return kQTAtomPreparation;
    for (uint32_t i = 0; i < count; ++i)
        timeToSample->SetSampleCountAndDuration(1, durations[i]);
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::SetAudioFramesChunkRetrievalInformation(uint64_t offset, uint32_t frames) {
    if (sampleSize.SetSamplesSize(1, frames) != 0 || AppendChunk(offset, frames) != 0)
        return kQTAtomPreparation;
    timeToSample->SetSampleCountAndDuration(frames, 1);
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::SetCompressedAudioChunkRetrievalInformation(int32_t, uint64_t offset, uint32_t duration,
                                                                      const std::vector<unsigned long>& sizes) {
    for (unsigned long size : sizes)
        if (sampleSize.SetSamplesSize(uint32_t(size), 1) != 0)
            return kQTAtomPreparation;
    const uint32_t count = uint32_t(sizes.size());
    if (AppendChunk(offset, count) != 0)
        return kQTAtomPreparation;
    timeToSample->SetSampleCountAndDuration(count, duration);
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::SetTimeCodeChunkRetrievalInformation(uint64_t offset, uint32_t size) {
    if (sampleSize.SetSamplesSize(size, 1) != 0)
        return kQTAtomPreparation;
    AppendChunk(offset, 1);
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::SetKavroMetadataSampleRetrievalInformation(uint64_t offset, uint32_t size,
                                                                     uint32_t duration) {
    if (sampleSize.SetSampleSize(size) != 0 || AppendChunk(offset, 1) != 0)
        return kQTAtomPreparation;
    timeToSample->SetSampleCountAndDuration(1, duration);
    return kQTAtomNoError;
}

// -------------------------------------------------------------- preparation

uint32_t SampleTableAtom::AttachTimeToSample(uint32_t result) {
    if (result != 0)
        return result;
    timeToSample = std::make_unique<TimeToSampleAtom>();
    return kQTAtomNoError;
}

uint32_t SampleTableAtom::PrepareForVideo(uint32_t width, uint32_t height, uint32_t horizontalSpacing,
                                          uint32_t verticalSpacing, uint16_t depth, uint32_t dataFormat,
                                          uint32_t vendor, uint16_t version, const char* compressorName) {
    if (mediaType != kVide)
        return kQTAtomPreparation;
    return AttachTimeToSample(sampleDescription.PrepareForVideo(width, height, horizontalSpacing, verticalSpacing,
                                                                depth, dataFormat, vendor, version, compressorName));
}

uint32_t SampleTableAtom::PrepareForAudio(uint16_t channels, uint32_t bytesPerPacket, uint16_t sampleSizeBits,
                                          uint32_t sampleRate, SoundSampleDescription::SupportedCodecFormats format,
                                          SoundSampleDescription::Endian endian) {
    if (mediaType != kSoun)
        return kQTAtomPreparation;
    return AttachTimeToSample(
        sampleDescription.PrepareForAudio(channels, bytesPerPacket, sampleSizeBits, sampleRate, format, endian));
}

uint32_t SampleTableAtom::PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond) {
    if (mediaType != kTmcd)
        return kQTAtomPreparation;
    return AttachTimeToSample(sampleDescription.PrepareForTimeCode(timeScale, frameDuration, framesPerSecond));
}

uint32_t SampleTableAtom::PrepareForKavroMetadata() {
    if (mediaType != kMeta)
        return kQTAtomPreparation;
    return AttachTimeToSample(sampleDescription.PrepareForKavroMetadata());
}

}  // namespace SorvexQuickTime64Atom
