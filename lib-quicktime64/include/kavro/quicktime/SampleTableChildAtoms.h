// The child atoms of a sample table: sample sizes, time-to-sample, sync
// samples, sample-to-chunk, chunk offsets (32 and 64 bits), composition
// offsets and sample dependencies, with their mapping and append operations.
#pragma once

#include <climits>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "kavro/quicktime/QuickTimeAtom.h"

// Inside a table entry class: copies, the entry's width in bytes, reading
// and writing one entry, and its dump text (Dump, behind Print and Cat, also
// serves the table's dump). Entries are plain values without a vtable, so
// that a table of them is as small as its fields and is freed at once.
#define SX_TABLE_ENTRY_OPERATIONS(Entry, width) \
    Entry(const Entry&) = default;              \
    Entry& operator=(const Entry&) = default;   \
    uint64_t Size() const {                     \
        return width;                           \
    }                                           \
    uint32_t Read(FileBuffer& buffer);          \
    uint32_t Write(FileBuffer& buffer) const;   \
    void Print() const;                         \
    void Cat(std::string* text) const;          \
    void Dump(::SorvexQuickTime64Atom::detail::DumpSink& sink) const;

namespace SorvexQuickTime64Atom {

// A mark of a table's contents that its atom's mutators renew. Each renewal
// takes a number no table of the process had before, so two equal marks mean
// the same contents, also across copies: the sample table keeps the marks its
// sample index was built from and builds it again when one differs. A mark is
// never 0, so a record of 0 matches no table.
class TableRevision {
public:
    TableRevision() { Renew(); }
    void Renew();
    uint64_t value() const { return value_; }
    bool operator==(const TableRevision& other) const { return value_ == other.value_; }

private:
    uint64_t value_ = 0;
};

// "stsz": a uniform size, or one size per sample.
class SampleSizeAtom : public QuickTimeAtomStandardToFlags {
public:
    SampleSizeAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Appends one sample of `size` bytes; 1 for size 0.
    uint32_t SetSampleSize(uint32_t size);
    // Appends `count` samples of `size` bytes; 1 for size 0.
    uint32_t SetSamplesSize(uint32_t size, uint32_t count);

    // The bytes of `count` samples from sample `first` on. Returns false
    // when they run past the samples known.
    bool SumOfSizes(uint64_t first, uint64_t count, uint64_t* bytes) const;

    uint32_t sampleSize = 0;  // 0 when the sizes are in the table
    uint32_t sampleCount = 0;
    // Read and SetSamplesSize renew the revision below; code that edits
    // the sizes in place must renew it too.
    std::vector<uint32_t> sampleSizeTable;
    TableRevision revision;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "stts": runs of samples of one duration.
class TimeToSampleAtom : public QuickTimeAtomStandardToFlags {
public:
    class TimeToSampleTableEntry {
    public:
        TimeToSampleTableEntry() = default;
        TimeToSampleTableEntry(uint32_t count, uint32_t duration) : sampleCount(count), sampleDuration(duration) {}
        SX_TABLE_ENTRY_OPERATIONS(TimeToSampleTableEntry, 8)

        uint32_t sampleCount = 0;
        uint32_t sampleDuration = 0;
    };

    TimeToSampleAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    uint32_t MapSampleTimeToSampleIndex(int64_t time, uint32_t* index);
    // The time of a sample: 0, or 1 without an output, with an empty table
    // or outside it. A sample in the run of the last answer is timed here.
    uint32_t MapSampleIndexToSampleTime(uint32_t index, int64_t* time) {
        if (time != nullptr && lastPlace_.risen && lastPlace_.run < timeToSampleTable.size() &&
            index >= lastPlace_.first) {
            const TimeToSampleTableEntry& e = timeToSampleTable[lastPlace_.run];
            if (index < static_cast<uint32_t>(lastPlace_.first + e.sampleCount)) {
                *time = lastPlace_.start + static_cast<uint32_t>(e.sampleDuration * (index - lastPlace_.first));
                return kQTAtomNoError;
            }
        }
        return MapSampleIndexToSampleTimeWalked(index, time);
    }
    uint32_t GetMinimumAndMaximumSampleDuration(uint32_t* minimum, uint32_t* maximum);
    uint32_t SetSampleCountAndDuration(uint32_t count, uint32_t duration);
    uint32_t SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries);
    uint32_t AppendContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries);

    uint32_t numberOfEntries = 0;
    // Read and the table setters keep the place below valid; code that edits
    // runs other than the last in place must call ForgetLastPlace.
    std::vector<TimeToSampleTableEntry> timeToSampleTable;

    void ForgetLastPlace() { lastPlace_ = Place(); }

private:
    // A run of the table with the samples and the time before it, as the
    // walk from the first run counts them (`risen`: the sample counts did not
    // pass 32 bits on the way).
    struct Place {
        size_t run = 0;
        uint32_t first = 0;
        int64_t start = 0;
        bool risen = true;
    };
    // Walks the runs from `from` until `stop(entry, place)` holds; false when
    // no run does. The run it stops in is remembered, so that a mapping at
    // or after it starts there instead of at the first run.
    template <class Stop>
    bool Walk(Place from, Stop stop);
    Place lastPlace_;
    // MapSampleIndexToSampleTime by a walk over the runs.
    uint32_t MapSampleIndexToSampleTimeWalked(uint32_t index, int64_t* time);
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "stss": the key frames, as sample numbers counted from 1.
class SyncSampleAtom : public QuickTimeAtomStandardToFlags {
public:
    struct SyncSampleTableEntryOperators {
        bool operator()(uint32_t a, uint32_t b) const { return a < b; }
    };
    using SyncSampleTable = std::set<uint32_t, SyncSampleTableEntryOperators>;

    SyncSampleAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    uint32_t GetContentsOfSyncSampleTable(std::set<uint32_t>* numbers);
    uint32_t SetContentsOfSyncSampleTable(std::set<uint32_t>* numbers);
    uint32_t AppendContentsOfSyncSampleTable(std::set<uint32_t>* numbers);

    // Whether the table lists `number` (counted from 1). Answered from a
    // sorted copy of the table and the place of the last answer, so that
    // asking for rising numbers costs a step each instead of a tree search;
    // a number between the last answer's neighbours is answered here.
    bool Holds(uint32_t number) {
        const Sorted& s = sorted_;
        if (s.revision == revision.value() && s.count == syncSampleTable.size() && s.next < s.numbers.size() &&
            number <= s.numbers[s.next] && (s.next == 0 || s.numbers[s.next - 1] < number))
            return s.numbers[s.next] == number;
        return HoldsSearched(number);
    }

    uint32_t numberOfEntries = 0;
    // Read and the table setters renew the revision below; code that edits
    // the numbers in place must renew it too.
    SyncSampleTable syncSampleTable;
    TableRevision revision;

private:
    // The sorted copy behind Holds, with the revision (0 before the first
    // copy: no table has it) and size of the table it was made from, and the
    // index of the first number at or above the last one asked for.
    struct Sorted {
        std::vector<uint32_t> numbers;
        uint64_t revision = 0;
        size_t count = 0;
        size_t next = 0;
    };
    Sorted sorted_;
    // Holds when the copy is renewed first or the place moves.
    bool HoldsSearched(uint32_t number);
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "stsc": runs of chunks with the same number of samples.
class SampleToChunkAtom : public QuickTimeAtomStandardToFlags {
public:
    class SampleToChunkTableEntry {
    public:
        SampleToChunkTableEntry() = default;
        SampleToChunkTableEntry(uint32_t first, uint32_t perChunk, uint32_t description)
            : firstChunk(first), samplesPerChunk(perChunk), sampleDescriptionID(description) {}
        SX_TABLE_ENTRY_OPERATIONS(SampleToChunkTableEntry, 12)

        uint32_t firstChunk = 0;  // counted from 1
        uint32_t samplesPerChunk = 0;
        uint32_t sampleDescriptionID = 0;
    };

    SampleToChunkAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Chunk number (from 1; 0 when the table cannot place the sample), the
    // sample's position in it and the chunk's samples per chunk. Every
    // output is optional; always 0.
    uint32_t MapSampleToChunk(uint64_t index, uint32_t* chunk, uint32_t* indexInChunk, uint32_t* samplesPerChunk);
    uint32_t GetSamplesPerChunk(uint32_t chunkIndex, uint32_t* count);
    uint32_t GetNumberOfSamples(uint32_t lastChunk, uint32_t* count);
    uint32_t SetNumberOfSamples(uint32_t count);

    uint32_t numberOfEntries = 0;
    // Read and SetNumberOfSamples keep the run index below in step and renew
    // the revision; code that edits entries in place without changing their
    // number must call ForgetRunIndex, which does both.
    std::vector<SampleToChunkTableEntry> sampleToChunkTable;
    uint32_t nextChunkNumber = 1;
    TableRevision revision;

    void ForgetRunIndex() {
        runIndexSize_ = SIZE_MAX;
        revision.Renew();
    }

    // Whether the runs start at chunk 1 with rising first chunks and count
    // fewer than 2^32 samples before the last run: then the chunks hold the
    // samples one after another in chunk order, as MapSampleToChunk places
    // them.
    // Told by the run index when it is current, by a count over the runs
    // otherwise (the run index is built by the first query that needs it).
    bool RunsInOrder() const { return RunIndexCurrent() ? runsInOrder_ : CountRunsInOrder(); }

    // MapSampleToChunk, and whether the chunks before the sample's chunk hold
    // exactly `index - indexInChunk` samples as GetSamplesPerChunk counts
    // them chunk by chunk, with `samplesPerChunk` that chunk's count (runs
    // from chunk 1 in rising order, counts within 32 bits).
    bool MapSampleToChunkInOrder(uint64_t index, uint32_t* chunk, uint32_t* indexInChunk, uint32_t* samplesPerChunk);

private:
    // Where each run of the table starts and ends in samples and the largest
    // first chunk up to it, built on the first query after a change, so that
    // a query is a binary search instead of a walk from the first run, and
    // sequential queries try the run of the last one first.
    bool RunIndexCurrent() const {
        return runIndexSize_ == sampleToChunkTable.size() && runIndexData_ == sampleToChunkTable.data();
    }
    void UpdateRunIndex() {
        if (!RunIndexCurrent())
            BuildRunIndex();
    }
    void BuildRunIndex();
    // The test behind RunsInOrder, over the table as it is.
    bool CountRunsInOrder() const;
    std::vector<uint32_t> runBefore_;     // samples before each run (32-bit, as the walk counts)
    std::vector<uint64_t> runEnd_;        // runBefore_ + the run's samples, for every run but the last
    std::vector<uint32_t> runFirstMost_;  // the largest first chunk of the runs up to each
    bool runEndsAscending_ = false;
    bool runsInOrder_ = false;  // see MapSampleToChunkInOrder
    size_t lastSampleRun_ = 0;  // the answers of the last queries
    size_t lastChunkRun_ = 0;
    size_t runIndexSize_ = SIZE_MAX;
    const void* runIndexData_ = nullptr;
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "stco" or "co64": file offsets of the chunks.
class ChunkOffsetAtom : public QuickTimeAtomStandardToFlags {
public:
    static const uint32_t fourccs[2];  // "stco", "co64"

    ChunkOffsetAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    // Appends one chunk offset; an offset above 32 bits turns the atom into
    // "co64" for good. 0.
    uint32_t SetOffset(uint64_t offset);

    uint32_t numberOfEntries = 0;
    // Read and SetOffset renew the revision; code that edits offsets in
    // place must renew it too.
    std::vector<uint64_t> chunkOffsetTable;
    TableRevision revision;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "ctts": composition offsets in runs.
class CompositionOffsetsAtom : public QuickTimeAtomStandardToFlags {
public:
    class CompositionOffsetsTableEntry {
    public:
        CompositionOffsetsTableEntry() = default;
        CompositionOffsetsTableEntry(uint32_t count, int32_t offset) : sampleCount(count), sampleOffset(offset) {}
        SX_TABLE_ENTRY_OPERATIONS(CompositionOffsetsTableEntry, 8)

        uint32_t sampleCount = 0;
        int32_t sampleOffset = 0;
    };

    CompositionOffsetsAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;

    uint32_t SetContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries);
    uint32_t AppendContentsOfCompositionOffsetTable(std::vector<CompositionOffsetsTableEntry>* entries);

    uint32_t numberOfEntries = 0;
    std::vector<CompositionOffsetsTableEntry> compositionOffsetsTable;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

// "sdtp": one dependency byte per sample. Its version and flags stay
// private to it.
class SampleDependenciesAtom : protected QuickTimeAtomStandardToFlags {
public:
    SampleDependenciesAtom();

    using QuickTimeAtomStandardToFlags::Read;
    uint32_t Read(FileBuffer& buffer) override;
    uint32_t Write(FileBuffer& buffer) override;
    void Print(uint32_t indent) const override;
    void Cat(std::string* text, uint32_t indent) const override;
    uint64_t Size() const override;
    using QuickTimeAtomStandardToFlags::Type;

    uint32_t AppendContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes);

    std::vector<uint8_t> sampleDependenciesTable;

private:
    // The dump behind Print and Cat.
    void Dump(detail::DumpSink& sink, uint32_t indent) const;
};

}  // namespace SorvexQuickTime64Atom
