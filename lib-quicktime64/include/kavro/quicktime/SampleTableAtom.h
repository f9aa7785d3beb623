// The sample table ("stbl"): where every sample of a track lies, how large
// it is, when it is presented and which samples are key frames, with the
// sample access built on its children and the chunk appends of the writer.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kavro/quicktime/SampleDescriptionAtom.h"
#include "kavro/quicktime/SampleTableChildAtoms.h"

namespace SorvexQuickTime64Atom {

struct SampleAccessOptimizationEntry {
    uint32_t first = 0;
    uint32_t second = 0;
};

// One cached compressed-audio chunk.
struct ChunkSampleTotalMapValue {
    ChunkSampleTotalMapValue(uint64_t samplesInChunk, uint64_t samplesThroughChunk, uint32_t bytesInChunk,
                             std::vector<uint64_t> sampleSizes)
        : samplesInChunk(samplesInChunk),
          samplesThroughChunk(samplesThroughChunk),
          bytesInChunk(bytesInChunk),
          sampleSizes(std::move(sampleSizes)) {}
    uint64_t samplesInChunk;
    uint64_t samplesThroughChunk;  // from the start of the table, this chunk included
    uint32_t bytesInChunk;
    std::vector<uint64_t> sampleSizes;
};

class SampleTableAtom : public QuickTimeAtom {
public:
    using TimeToSampleTableEntry = TimeToSampleAtom::TimeToSampleTableEntry;
    using CompositionOffsetsTableEntry = CompositionOffsetsAtom::CompositionOffsetsTableEntry;

    explicit SampleTableAtom(uint32_t mediaType);
    SampleTableAtom(const SampleTableAtom& other);
    ~SampleTableAtom() override;
    using QuickTimeAtom::operator=;
    SampleTableAtom& operator=(const SampleTableAtom& other);

    uint32_t Read(FileBuffer& buffer) override;
    using QuickTimeAtom::Read;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t level) const override;
    void Cat(std::string* text, uint32_t level) const override;
    uint64_t Size() const override;

    uint32_t GetNumberOfSamples(uint32_t* count) const;
    uint32_t GetNumberOfChunks(uint32_t* count) const;
    uint32_t GetSampleDuration(uint32_t* duration) const;

    // Video, text and telemetry samples.
    uint32_t GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* chunkOffset, uint32_t* chunkSize,
                                                              uint64_t* offsetInChunk, uint32_t* sampleSize);
    uint32_t GetVideoSampleRetrievalInformationFromSampleTime(int64_t time, uint64_t* fileOffset, uint32_t* sampleSize);
    uint32_t GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset,
                                                               uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                               uint32_t* sampleSize);
    // A sample the index as built holds is answered here (its size is its
    // entry in the size table: see IndexHolds); any other, and the first
    // after the tables changed, by the walk of its chunk's run, which builds
    // the index again first. Nothing here calls out but in its last step.
    uint32_t GetVideoSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset, uint32_t* bytes) {
        if (fileOffset != nullptr && bytes != nullptr && IndexSourceIsCurrent() && index < sampleIndex_.count) {
            *fileOffset = sampleIndex_.offsets[static_cast<size_t>(index)];
            *bytes = sampleSize.sampleSizeTable[static_cast<size_t>(index)];
            return kQTAtomNoError;
        }
        return PlaceVideoSample(index, fileOffset, bytes);
    }
    uint32_t GetTextSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset,
                                                              uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                              uint32_t* sampleSize);
    uint32_t GetTextSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset,
                                                              uint32_t* sampleSize);
    uint32_t GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* chunkOffset,
                                                                       uint32_t* chunkSize, uint64_t* offsetInChunk,
                                                                       uint32_t* sampleSize);
    uint32_t GetKavroMetadataSampleRetrievalInformationFromSampleIndex(uint64_t index, uint64_t* fileOffset,
                                                                       uint32_t* sampleSize);

    // Time code.
    uint32_t GetTimeCodeRetrievalInformation(uint64_t* chunkOffset, uint32_t* chunkSize, uint64_t* offsetInChunk,
                                             uint32_t* sampleSize);
    uint32_t GetTimeCodeCalculationInformation(uint32_t* timeScale, uint32_t* frameDuration, uint8_t* framesPerSecond,
                                               char* reelName, uint32_t reelNameLength);

    // Audio: uncompressed frames, whole chunks, compressed packets. The
    // track index is not used here.
    uint32_t GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* chunkOffset, uint32_t* chunkSize,
                                                             uint64_t* offsetInChunk, uint32_t* frameSize);
    uint32_t GetAudioFrameRetrievalInformationFromFrameIndex(uint64_t frame, uint64_t* fileOffset, uint32_t* frameSize);
    uint32_t GetAudioFrameRetrievalInformationFromChunkIndex(int32_t trackIndex, uint64_t chunk, uint64_t* chunkOffset,
                                                             uint32_t* chunkBytes, uint32_t* samplesInChunk,
                                                             std::vector<unsigned long>* sampleSizes);
    // A packet of compressed sound the index as built holds, before any
    // chunk was listed, is answered here; any other by the walk of its
    // chunk's run, as above.
    uint32_t GetAudioSampleRetrievalInformationFromSampleIndex(uint32_t trackIndex, uint64_t index,
                                                               uint64_t* fileOffset, uint32_t* bytes) {
        if (fileOffset != nullptr && bytes != nullptr && !UncompressedAudio() && chunkSampleTotalCache.empty() &&
            IndexSourceIsCurrent() && index < sampleIndex_.count) {
            *fileOffset = sampleIndex_.offsets[static_cast<size_t>(index)];
            *bytes = sampleSize.sampleSizeTable[static_cast<size_t>(index)];
            return kQTAtomNoError;
        }
        return PlacePacket(trackIndex, index, fileOffset, bytes);
    }

    // Whether a sample (from 0) is a key frame: every sample without a sync
    // table. 0, or 1 without an output.
    uint32_t IsKeyFrame(uint32_t index, uint8_t* isKey) {
        if (isKey == nullptr)
            return kQTAtomBadArgument;
        *isKey = !syncSample || syncSample->Holds(index + 1) ? 1 : 0;
        return kQTAtomNoError;
    }
    uint32_t GetVideoSampleSize(uint32_t index, uint32_t* size) const;
    uint32_t BuildOptimizationTable(bool);
    uint32_t FindVideoSampleOffsetInChunk(uint64_t index, uint32_t indexInChunk, uint32_t* offset) const;
    uint32_t FindVideoChunkSize(uint64_t index, uint32_t indexInChunk, uint32_t samplesPerChunk, uint64_t* size) const;

    // Whole tables.
    uint32_t GetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) const;
    uint32_t SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries);
    uint32_t SetContentsOfSyncSampleTable(std::set<uint32_t>* numbers);
    uint32_t SetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries);
    uint32_t SetContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes);

    // Chunk appends of the writer, one chunk at a time.
    uint32_t SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes, uint32_t duration);
    uint32_t SetVideoChunkRetrievalInformation(uint64_t offset, uint32_t count, uint32_t* sizes, uint32_t* durations);
    uint32_t SetAudioFramesChunkRetrievalInformation(uint64_t offset, uint32_t frames);
    uint32_t SetCompressedAudioChunkRetrievalInformation(int32_t trackIndex, uint64_t offset, uint32_t duration,
                                                         const std::vector<unsigned long>& sizes);
    uint32_t SetTimeCodeChunkRetrievalInformation(uint64_t offset, uint32_t size);
    uint32_t SetKavroMetadataSampleRetrievalInformation(uint64_t offset, uint32_t size, uint32_t duration);

    // Preparation of a new, empty table for writing.
    uint32_t PrepareForVideo(uint32_t width, uint32_t height, uint32_t horizontalSpacing, uint32_t verticalSpacing,
                             uint16_t depth, uint32_t dataFormat, uint32_t vendor, uint16_t version,
                             const char* compressorName);
    uint32_t PrepareForAudio(uint16_t channels, uint32_t bytesPerPacket, uint16_t sampleSize, uint32_t sampleRate,
                             SoundSampleDescription::SupportedCodecFormats format,
                             SoundSampleDescription::Endian endian);
    uint32_t PrepareForTimeCode(uint32_t timeScale, uint32_t frameDuration, uint8_t framesPerSecond);
    uint32_t PrepareForKavroMetadata();

    SampleDescriptionAtom sampleDescription;
    SampleSizeAtom sampleSize;
    SampleToChunkAtom sampleToChunk;
    ChunkOffsetAtom chunkOffset;
    std::unique_ptr<TimeToSampleAtom> timeToSample;
    std::unique_ptr<SyncSampleAtom> syncSample;
    std::unique_ptr<CompositionOffsetsAtom> compositionOffsets;
    std::unique_ptr<SampleDependenciesAtom> sampleDependencies;
    uint32_t mediaType;
    std::vector<SampleAccessOptimizationEntry> optimizationTable;
    std::map<uint64_t, ChunkSampleTotalMapValue> chunkSampleTotalCache;

private:
    // The file offset of every sample, built on the first query after the
    // size, sample-to-chunk or chunk offset table changed (their revisions
    // and where their entries lie tell), so that a query is one look-up
    // instead of placing the sample in its chunk and summing the sizes
    // before it. Built only for a size table (not a uniform size) whose runs
    // are in order; it holds whole chunks, up to the first chunk that is not
    // wholly inside the tables, longer than a compressed-audio chunk may be,
    // or larger than 32 bits can sum: the samples beyond are placed the long
    // way.
    struct SampleIndex {
        // What the index was built from; revision 0 (no table has it) before
        // the first build.
        struct Source {
            uint64_t sizes = 0, runs = 0, chunks = 0;  // revisions
            // Where each table's entries began and ended.
            const uint32_t* sizesBegin = nullptr;
            const uint32_t* sizesEnd = nullptr;
            const SampleToChunkAtom::SampleToChunkTableEntry* runsBegin = nullptr;
            const SampleToChunkAtom::SampleToChunkTableEntry* runsEnd = nullptr;
            const uint64_t* chunksBegin = nullptr;
            const uint64_t* chunksEnd = nullptr;
            uint32_t uniformSize = 0;
        };
        // Written in place when built, without zero-filling first: `count`
        // offsets of the `capacity` allocated.
        std::unique_ptr<uint64_t[]> offsets;
        size_t count = 0;
        size_t capacity = 0;
        Source source;
    };
    SampleIndex sampleIndex_;
    SampleIndex::Source CurrentIndexSource() const;
    // Whether the index was built from the tables as they are now, field by
    // field: this runs for every sample asked for.
    bool IndexSourceIsCurrent() const {
        const SampleIndex::Source& s = sampleIndex_.source;
        const std::vector<uint32_t>& sizes = sampleSize.sampleSizeTable;
        const auto& runs = sampleToChunk.sampleToChunkTable;
        const std::vector<uint64_t>& chunks = chunkOffset.chunkOffsetTable;
        return s.sizes == sampleSize.revision.value() && s.runs == sampleToChunk.revision.value() &&
               s.chunks == chunkOffset.revision.value() && s.uniformSize == sampleSize.sampleSize &&
               s.sizesBegin == sizes.data() && s.sizesEnd == sizes.data() + sizes.size() &&
               s.runsBegin == runs.data() && s.runsEnd == runs.data() + runs.size() && s.chunksBegin == chunks.data() &&
               s.chunksEnd == chunks.data() + chunks.size();
    }
    void BuildSampleIndex();
    // The sample's file offset from the index (built first when the tables
    // changed); false when the index does not hold the sample.
    bool IndexedOffset(uint64_t index, uint64_t* offset) {
        if (!IndexHolds(index))
            return false;
        *offset = sampleIndex_.offsets[static_cast<size_t>(index)];
        return true;
    }
    // Whether the index (built first when the tables changed) holds the
    // sample. A sample it holds is inside the size table, which is not
    // uniform: its size is its table entry.
    bool IndexHolds(uint64_t index) {
        if (!IndexSourceIsCurrent())
            BuildSampleIndex();
        return index < sampleIndex_.count;
    }

    // Size of one sample: the uniform size or its table entry; false
    // outside the table.
    bool SizeOfSample(uint64_t index, uint32_t* size) const {
        if (sampleSize.sampleSize != 0) {
            *size = sampleSize.sampleSize;
            return true;
        }
        if (index >= sampleSize.sampleSizeTable.size())
            return false;
        *size = sampleSize.sampleSizeTable[static_cast<size_t>(index)];
        return true;
    }
    // Chunk (from 1) of a sample and its offset; 1 when the chunk is not in
    // the chunk offset table.
    uint32_t LocateChunk(uint64_t index, uint32_t* chunk, uint32_t* indexInChunk, uint32_t* samplesPerChunk,
                         uint64_t* chunkFileOffset);
    // Whether the first description's format (as GetDataFormat gives it)
    // is uncompressed sound.
    bool UncompressedAudio() const {
        const SampleDescriptionSX* first = sampleDescription.FirstEntry();
        return first != nullptr && (first->dataFormat == kSowt || first->dataFormat == kTwos);
    }
    // The two queries above for the samples the index does not answer.
    uint32_t PlaceVideoSample(uint64_t index, uint64_t* fileOffset, uint32_t* sampleSize);
    uint32_t PlacePacket(uint32_t trackIndex, uint64_t index, uint64_t* fileOffset, uint32_t* sampleSize);
    // Whether `count` packets after the first `before` lie inside the size
    // table (or the sample count for uniform sizes), and are not more than
    // one chunk may list.
    bool PacketsKnown(uint64_t before, uint64_t count) const;
    // The sample at a time: 0, 1 when no sample is there, 2 without a
    // time-to-sample atom.
    uint32_t SampleAtTime(int64_t time, uint32_t* index);
    // After a description was prepared with `result`: a new, empty
    // time-to-sample atom when it succeeded.
    uint32_t AttachTimeToSample(uint32_t result);
    uint32_t AppendChunk(uint64_t offset, uint32_t samples);
    // The sizes, then the chunk: 0, or 10 for a size of 0 (nothing more is
    // appended) or without a time-to-sample atom.
    uint32_t AppendVideoChunk(uint64_t offset, uint32_t count, const uint32_t* sizes);
    void Dump(std::string& out, uint32_t level, bool forCat) const;
};

}  // namespace SorvexQuickTime64Atom
