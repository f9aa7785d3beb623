#include "kavro/quicktime/SampleTableChildAtoms.h"

#include <endian.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

#include "QuickTimeAtom/LeafAtomSupport.h"

namespace SorvexQuickTime64Atom {

using detail::DumpSink;

namespace {

void DumpBegin(DumpSink& sink, const QuickTimeAtomStandardToFlags* base, uint32_t indent, const char* name) {
    Dump::Begin(sink.Out(), indent, name);
    sink.BaseLines(base, indent + 1);
}

void DumpEnd(DumpSink& sink, uint32_t indent, const char* name) {
    Dump::End(sink.Out(), indent, name);
}

uint32_t Load32(const uint8_t* at) {
    uint32_t word;
    std::memcpy(&word, at, 4);
    return be32toh(word);
}

uint64_t Load64(const uint8_t* at) {
    uint64_t word;
    std::memcpy(&word, at, 8);
    return be64toh(word);
}

uint64_t Load32Wide(const uint8_t* at) {
    return Load32(at);
}

TimeToSampleAtom::TimeToSampleTableEntry MakeTimeToSample(const uint8_t* at) {
    return {Load32(at), Load32(at + 4)};
}

SampleToChunkAtom::SampleToChunkTableEntry MakeSampleToChunk(const uint8_t* at) {
    return {Load32(at), Load32(at + 4), Load32(at + 8)};
}

CompositionOffsetsAtom::CompositionOffsetsTableEntry MakeCompositionOffset(const uint8_t* at) {
    return {Load32(at), static_cast<int32_t>(Load32(at + 4))};
}

// The entries of a table where they lie in the buffer, `Width` bytes each,
// each made by `Make` as it is read. Random access, so that a vector is
// assigned them at its final size in one pass: no zero-fill first and no
// copy between.
template <class T, size_t Width, T (*Make)(const uint8_t*)>
class EntriesInPlace {
public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = T;

    explicit EntriesInPlace(const uint8_t* at) : at_(at) {}
    T operator*() const { return Make(at_); }
    T operator[](difference_type n) const { return Make(at_ + n * difference_type(Width)); }
    EntriesInPlace& operator++() {
        at_ += Width;
        return *this;
    }
    EntriesInPlace operator++(int) {
        EntriesInPlace before = *this;
        at_ += Width;
        return before;
    }
    EntriesInPlace& operator--() {
        at_ -= Width;
        return *this;
    }
    EntriesInPlace operator--(int) {
        EntriesInPlace before = *this;
        at_ -= Width;
        return before;
    }
    EntriesInPlace& operator+=(difference_type n) {
        at_ += n * difference_type(Width);
        return *this;
    }
    EntriesInPlace& operator-=(difference_type n) {
        at_ -= n * difference_type(Width);
        return *this;
    }
    EntriesInPlace operator+(difference_type n) const { return EntriesInPlace(at_ + n * difference_type(Width)); }
    EntriesInPlace operator-(difference_type n) const { return EntriesInPlace(at_ - n * difference_type(Width)); }
    difference_type operator-(const EntriesInPlace& other) const { return (at_ - other.at_) / difference_type(Width); }
    bool operator==(const EntriesInPlace& other) const { return at_ == other.at_; }
    bool operator!=(const EntriesInPlace& other) const { return at_ != other.at_; }
    bool operator<(const EntriesInPlace& other) const { return at_ < other.at_; }

private:
    const uint8_t* at_;
};

// Fills `table` with `count` entries of `Width` bytes each, made by `Make`,
// read where they lie in the buffer: 0, or 4 when the buffer holds fewer
// (nothing is read then, and the table holds `count` default values).
template <class T, size_t Width, T (*Make)(const uint8_t*)>
uint32_t ReadInPlace(FileBuffer& buffer, std::vector<T>& table, size_t count) {
    const uint8_t* at = buffer.Current();
    if (buffer.ReadBytes(nullptr, static_cast<uint64_t>(Width) * count) != 0) {
        table.assign(count, T());
        return kQTAtomReadFailure;
    }
    using Entries = EntriesInPlace<T, Width, Make>;
    table.assign(Entries(at), Entries(at + Width * count));
    return kQTAtomNoError;
}

// Writes header, version, flags, the count and every entry: 0 or 5.
template <class Entry>
uint32_t WriteEntries(QuickTimeAtomStandardToFlags& atom, FileBuffer& buffer, uint32_t numberOfEntries,
                      const std::vector<Entry>& table) {
    if (detail::WriteCountedHeader(atom, buffer, numberOfEntries, table.size()) != 0)
        return kQTAtomWriteFailure;
    for (const auto& e : table)
        if (e.Write(buffer) != 0)
            return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

template <class Entry>
uint32_t ReplaceEntries(const std::vector<Entry>* entries, std::vector<Entry>& table, uint32_t& numberOfEntries) {
    if (entries == nullptr)
        return kQTAtomBadArgument;
    table = *entries;
    numberOfEntries = static_cast<uint32_t>(table.size());
    return kQTAtomNoError;
}

template <class Entry>
uint32_t AppendEntries(const std::vector<Entry>& entries, std::vector<Entry>& table, uint32_t& numberOfEntries) {
    const size_t before = table.size();
    table.insert(table.end(), entries.begin(), entries.end());
    numberOfEntries = static_cast<uint32_t>(table.size());
    return table.size() == before + entries.size() ? kQTAtomNoError : kQTAtomMediaDataHeader;
}

// The dump of a table of entries, ten to a row.
template <class Entry>
void DumpEntries(DumpSink& sink, uint32_t indent, const char* title, const std::vector<Entry>& table) {
    detail::DumpTable(sink, indent, title, table.size(), [&](size_t i) { table[i].Dump(sink); });
}

// The first position in [0, count] where `holds`, false and then true along
// the positions, is true (count when it never is). The last answer and the
// one after it are tried before a binary search, so that sequential queries
// take constant time.
template <class Holds>
size_t FirstHolding(size_t& last, size_t count, Holds holds) {
    auto isFirst = [&](size_t i) { return (i == count || holds(i)) && (i == 0 || !holds(i - 1)); };
    if (last <= count && isFirst(last))
        return last;
    if (last < count && isFirst(last + 1))
        return ++last;
    size_t low = 0, high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (holds(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return last = low;
}

}  // namespace

#define SX_TABLE_ENTRY_PRINT_AND_CAT(Entry)    \
    void Entry::Print() const {                \
        DumpSink sink(nullptr);                \
        Dump(sink);                            \
    }                                          \
    void Entry::Cat(std::string* text) const { \
        if (text == nullptr)                   \
            return;                            \
        DumpSink sink(text);                   \
        Dump(sink);                            \
    }

void TableRevision::Renew() {
    static std::atomic<uint64_t> last{0};
    value_ = last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// ---------------------------------------------------------------- stsz

SampleSizeAtom::SampleSizeAtom() : QuickTimeAtomStandardToFlags(kStsz) {}

uint32_t SampleSizeAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&] {
        QuickTimeAtom::RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (QuickTimeAtomStandardToFlags::Read(buffer, kStsz) != 0)
        return fail();
    uint32_t uniform = 0, count = 0;
    if (buffer.ReadUInt32(&uniform) != 0 || buffer.ReadUInt32(&count) != 0)
        return fail();
    sampleSizeTable.clear();
    sampleSize = uniform;
    sampleCount = count;
    if (uniform == 0) {
        if (count > detail::BytesLeftInAtom(buffer, start, size) / 4)
            return fail();
        if (ReadInPlace<uint32_t, 4, Load32>(buffer, sampleSizeTable, count) != 0)
            return fail();
    }
    revision.Renew();
    if (detail::FinishAtom(buffer, start, size, buffer.position) != 0)
        return fail();
    return kQTAtomNoError;
}

uint32_t SampleSizeAtom::Write(FileBuffer& buffer) {
    if (!sampleSizeTable.empty() && sampleSizeTable.size() != sampleCount)
        return kQTAtomWriteFailure;
    if (QuickTimeAtomStandardToFlags::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    if (buffer.WriteUInt32(sampleSize) != 0 || buffer.WriteUInt32(sampleCount) != 0)
        return kQTAtomWriteFailure;
    for (uint32_t s : sampleSizeTable)
        if (buffer.WriteUInt32(s) != 0)
            return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t SampleSizeAtom::Size() const {
    return HeaderSize() + 12 + 4ull * sampleSizeTable.size();
}

bool SampleSizeAtom::SumOfSizes(uint64_t first, uint64_t count, uint64_t* bytes) const {
    if (sampleSize != 0) {
        *bytes = count * sampleSize;
        return true;
    }
    const uint64_t known = sampleSizeTable.size();
    if (first > known || count > known - first)
        return false;
    uint64_t sum = 0;
    for (uint64_t s = first; s < first + count; ++s)
        sum += sampleSizeTable[size_t(s)];
    *bytes = sum;
    return true;
}

uint32_t SampleSizeAtom::SetSampleSize(uint32_t s) {
    return SetSamplesSize(s, 1);
}

uint32_t SampleSizeAtom::SetSamplesSize(uint32_t s, uint32_t count) {
    if (s == 0)
        return kQTAtomBadArgument;
    if (sampleCount == 0) {
        sampleSize = s;
        sampleSizeTable.clear();
    } else if (sampleSize == 0) {
        sampleSizeTable.insert(sampleSizeTable.end(), count, s);
    } else if (s != sampleSize) {
        sampleSizeTable.assign(sampleCount, sampleSize);
        sampleSizeTable.insert(sampleSizeTable.end(), count, s);
        sampleSize = 0;
    }
    sampleCount += count;
    revision.Renew();
    return kQTAtomNoError;
}

SX_ATOM_PRINT_AND_CAT(SampleSizeAtom)

void SampleSizeAtom::Dump(DumpSink& sink, uint32_t indent) const {
    DumpBegin(sink, this, indent, "SampleSizeAtom");
    Dump::Line(sink.Out(), indent + 1, "SampleSize: %d", static_cast<int>(sampleSize));
    Dump::Line(sink.Out(), indent + 1, "NumberOfEntries: %d", static_cast<int>(sampleCount));
    detail::DumpTable(sink, indent + 1, "SampleSizeTable: ", sampleSizeTable.size(),
                      [&](size_t i) { sink.Format("%010d  ", static_cast<int>(sampleSizeTable[i])); });
    DumpEnd(sink, indent, "SampleSizeAtom");
}

// ---------------------------------------------------------------- stts

uint32_t TimeToSampleAtom::TimeToSampleTableEntry::Read(FileBuffer& buffer) {
    TimeToSampleTableEntry e;
    if (!detail::FieldReader(buffer)(e.sampleCount)(e.sampleDuration).ok())
        return kQTAtomReadFailure;
    *this = e;
    return kQTAtomNoError;
}

uint32_t TimeToSampleAtom::TimeToSampleTableEntry::Write(FileBuffer& buffer) const {
    return detail::FieldWriter(buffer)(sampleCount)(sampleDuration).result();
}

void TimeToSampleAtom::TimeToSampleTableEntry::Dump(DumpSink& sink) const {
    sink.Format("%d,%d  ", static_cast<int>(sampleCount), static_cast<int>(sampleDuration));
}

SX_TABLE_ENTRY_PRINT_AND_CAT(TimeToSampleAtom::TimeToSampleTableEntry)

TimeToSampleAtom::TimeToSampleAtom() : QuickTimeAtomStandardToFlags(kStts) {}

uint32_t TimeToSampleAtom::Read(FileBuffer& buffer) {
    ForgetLastPlace();
    return detail::ReadCountedTable(*this, buffer, kStts, 8, numberOfEntries, [&](uint32_t count) {
        return ReadInPlace<TimeToSampleTableEntry, 8, MakeTimeToSample>(buffer, timeToSampleTable, count);
    });
}

uint32_t TimeToSampleAtom::Write(FileBuffer& buffer) {
    return WriteEntries(*this, buffer, numberOfEntries, timeToSampleTable);
}

uint64_t TimeToSampleAtom::Size() const {
    return HeaderSize() + 8 + 8ull * timeToSampleTable.size();
}

template <class Stop>
bool TimeToSampleAtom::Walk(Place place, Stop stop) {
    for (; place.run < timeToSampleTable.size(); ++place.run) {
        const auto& e = timeToSampleTable[place.run];
        if (stop(e, place)) {
            lastPlace_ = place;
            return true;
        }
        const uint32_t end = place.first + e.sampleCount;
        if (end < place.first)
            place.risen = false;
        place.first = end;
        place.start += static_cast<uint32_t>(e.sampleCount * e.sampleDuration);
    }
    return false;
}

uint32_t TimeToSampleAtom::MapSampleTimeToSampleIndex(int64_t time, uint32_t* index) {
    if (index == nullptr || timeToSampleTable.empty() || time < 0)
        return kQTAtomBadArgument;
    // The runs before the last place end at or before its start.
    const bool resume = lastPlace_.run < timeToSampleTable.size() && time >= lastPlace_.start;
    const bool found = Walk(resume ? lastPlace_ : Place(), [&](const TimeToSampleTableEntry& e, const Place& at) {
        const uint32_t span = e.sampleCount * e.sampleDuration;
        if (span == 0 || time >= at.start + static_cast<int64_t>(span))
            return false;
        const uint64_t into = static_cast<uint64_t>(time - at.start);
        *index = at.first + static_cast<uint32_t>(into * e.sampleCount / span);
        return true;
    });
    return found ? kQTAtomNoError : kQTAtomBadArgument;
}

uint32_t TimeToSampleAtom::MapSampleIndexToSampleTimeWalked(uint32_t index, int64_t* time) {
    if (time == nullptr || timeToSampleTable.empty())
        return kQTAtomBadArgument;
    // The runs before the last place end at or before its first sample
    // unless the counts passed 32 bits on the way.
    const bool resume = lastPlace_.run < timeToSampleTable.size() && lastPlace_.risen && index >= lastPlace_.first;
    const bool found = Walk(resume ? lastPlace_ : Place(), [&](const TimeToSampleTableEntry& e, const Place& at) {
        if (index >= static_cast<uint32_t>(at.first + e.sampleCount))
            return false;
        *time = at.start + static_cast<uint32_t>(e.sampleDuration * (index - at.first));
        return true;
    });
    return found ? kQTAtomNoError : kQTAtomBadArgument;
}

uint32_t TimeToSampleAtom::GetMinimumAndMaximumSampleDuration(uint32_t* minimum, uint32_t* maximum) {
    if (minimum == nullptr || maximum == nullptr)
        return kQTAtomBadArgument;
    if (timeToSampleTable.empty())
        return kQTAtomNoError;
    uint32_t lo = timeToSampleTable.front().sampleDuration, hi = lo;
    for (const auto& e : timeToSampleTable) {
        if (e.sampleDuration < lo)
            lo = e.sampleDuration;
        if (e.sampleDuration > hi)
            hi = e.sampleDuration;
    }
    *minimum = lo;
    *maximum = hi;
    return kQTAtomNoError;
}

uint32_t TimeToSampleAtom::SetSampleCountAndDuration(uint32_t count, uint32_t duration) {
    if (!timeToSampleTable.empty() && timeToSampleTable.back().sampleDuration == duration) {
        timeToSampleTable.back().sampleCount += count;
        return kQTAtomNoError;
    }
    timeToSampleTable.emplace_back(count, duration);
    ++numberOfEntries;
    return kQTAtomNoError;
}

uint32_t TimeToSampleAtom::SetContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) {
    ForgetLastPlace();
    return ReplaceEntries(entries, timeToSampleTable, numberOfEntries);
}

uint32_t TimeToSampleAtom::AppendContentsOfTimeToSampleTable(std::vector<TimeToSampleTableEntry>* entries) {
    if (entries == nullptr)
        return kQTAtomBadArgument;
    if (timeToSampleTable.size() == 1 && entries->size() == 1 &&
        timeToSampleTable[0].sampleDuration == (*entries)[0].sampleDuration) {
        timeToSampleTable[0].sampleCount += (*entries)[0].sampleCount;
        numberOfEntries = 1;
        return kQTAtomNoError;
    }
    return AppendEntries(*entries, timeToSampleTable, numberOfEntries);
}

SX_ATOM_PRINT_AND_CAT(TimeToSampleAtom)

void TimeToSampleAtom::Dump(DumpSink& sink, uint32_t indent) const {
    DumpBegin(sink, this, indent, "TimeToSampleAtom");
    Dump::Line(sink.Out(), indent + 1, "NumberOfEntries: %d", static_cast<int>(numberOfEntries));
    DumpEntries(sink, indent + 1, "TimeToSampleTable: (Sample Count, Sample Duration)", timeToSampleTable);
    DumpEnd(sink, indent, "TimeToSampleAtom");
}

// ---------------------------------------------------------------- stss

SyncSampleAtom::SyncSampleAtom() : QuickTimeAtomStandardToFlags(kStss) {}

uint32_t SyncSampleAtom::Read(FileBuffer& buffer) {
    return detail::ReadCountedTable(*this, buffer, kStss, 4, numberOfEntries, [&](uint32_t count) -> uint32_t {
        syncSampleTable.clear();
        for (uint32_t i = 0; i < count; ++i) {
            uint32_t number = 0;
            if (buffer.ReadUInt32(&number) != 0)
                return kQTAtomReadFailure;
            // Tables list their numbers rising: a hint at the end places
            // each in constant time.
            syncSampleTable.insert(syncSampleTable.end(), number);
        }
        revision.Renew();
        // A repeated number leaves the set short; the buffer stays after the
        // table in that one case.
        return syncSampleTable.size() == count ? 0u : detail::kFailAfterTable;
    });
}

uint32_t SyncSampleAtom::Write(FileBuffer& buffer) {
    if (detail::WriteCountedHeader(*this, buffer, numberOfEntries, syncSampleTable.size()) != 0)
        return kQTAtomWriteFailure;
    for (uint32_t number : syncSampleTable)
        if (buffer.WriteUInt32(number) != 0)
            return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t SyncSampleAtom::Size() const {
    return HeaderSize() + 8 + 4ull * syncSampleTable.size();
}

uint32_t SyncSampleAtom::GetContentsOfSyncSampleTable(std::set<uint32_t>* numbers) {
    if (numbers == nullptr)
        return kQTAtomBadArgument;
    numbers->clear();
    numbers->insert(syncSampleTable.begin(), syncSampleTable.end());
    return kQTAtomNoError;
}

uint32_t SyncSampleAtom::SetContentsOfSyncSampleTable(std::set<uint32_t>* numbers) {
    if (numbers == nullptr)
        return kQTAtomBadArgument;
    syncSampleTable.clear();
    syncSampleTable.insert(numbers->begin(), numbers->end());
    revision.Renew();
    numberOfEntries = static_cast<uint32_t>(syncSampleTable.size());
    return kQTAtomNoError;
}

uint32_t SyncSampleAtom::AppendContentsOfSyncSampleTable(std::set<uint32_t>* numbers) {
    if (numbers == nullptr)
        return kQTAtomBadArgument;
    const size_t before = syncSampleTable.size();
    syncSampleTable.insert(numbers->begin(), numbers->end());
    revision.Renew();
    if (syncSampleTable.size() != before + numbers->size()) {
        syncSampleTable.clear();
        return kQTAtomPreparation;
    }
    numberOfEntries = static_cast<uint32_t>(syncSampleTable.size());
    return kQTAtomNoError;
}

bool SyncSampleAtom::HoldsSearched(uint32_t number) {
    if (sorted_.revision != revision.value() || sorted_.count != syncSampleTable.size()) {
        sorted_.numbers.assign(syncSampleTable.begin(), syncSampleTable.end());
        sorted_.revision = revision.value();
        sorted_.count = syncSampleTable.size();
        sorted_.next = 0;
    }
    const std::vector<uint32_t>& numbers = sorted_.numbers;
    size_t next = sorted_.next;
    // From the last place when the number is at or above the one before it
    // (a few steps at most), by a search otherwise.
    if (next > numbers.size() || (next > 0 && numbers[next - 1] >= number)) {
        next = size_t(std::lower_bound(numbers.begin(), numbers.end(), number) - numbers.begin());
    } else {
        for (int steps = 0; next < numbers.size() && numbers[next] < number; ++next)
            if (++steps == 8) {
                next = size_t(std::lower_bound(numbers.begin() + next, numbers.end(), number) - numbers.begin());
                break;
            }
    }
    sorted_.next = next;
    return next < numbers.size() && numbers[next] == number;
}

SX_ATOM_PRINT_AND_CAT(SyncSampleAtom)

void SyncSampleAtom::Dump(DumpSink& sink, uint32_t indent) const {
    DumpBegin(sink, this, indent, "SyncSampleAtom");
    Dump::Line(sink.Out(), indent + 1, "NumberOfEntries: %d", static_cast<int>(numberOfEntries));
    auto it = syncSampleTable.begin();
    detail::DumpTable(sink, indent + 1, "SyncSampleTable: ", syncSampleTable.size(),
                      [&](size_t) { sink.Format("%010d  ", static_cast<int>(*it++)); });
    DumpEnd(sink, indent, "SyncSampleAtom");
}

// ---------------------------------------------------------------- stsc

uint32_t SampleToChunkAtom::SampleToChunkTableEntry::Read(FileBuffer& buffer) {
    SampleToChunkTableEntry e;
    if (!detail::FieldReader(buffer)(e.firstChunk)(e.samplesPerChunk)(e.sampleDescriptionID).ok())
        return kQTAtomReadFailure;
    *this = e;
    return kQTAtomNoError;
}

uint32_t SampleToChunkAtom::SampleToChunkTableEntry::Write(FileBuffer& buffer) const {
    return detail::FieldWriter(buffer)(firstChunk)(samplesPerChunk)(sampleDescriptionID).result();
}

void SampleToChunkAtom::SampleToChunkTableEntry::Dump(DumpSink& sink) const {
    sink.Format("%d,%d,%d  ", static_cast<int>(firstChunk), static_cast<int>(samplesPerChunk),
                static_cast<int>(sampleDescriptionID));
}

SX_TABLE_ENTRY_PRINT_AND_CAT(SampleToChunkAtom::SampleToChunkTableEntry)

SampleToChunkAtom::SampleToChunkAtom() : QuickTimeAtomStandardToFlags(kStsc) {}

uint32_t SampleToChunkAtom::Read(FileBuffer& buffer) {
    return detail::ReadCountedTable(*this, buffer, kStsc, 12, numberOfEntries, [&](uint32_t count) {
        ForgetRunIndex();
        revision.Renew();
        return ReadInPlace<SampleToChunkTableEntry, 12, MakeSampleToChunk>(buffer, sampleToChunkTable, count);
    });
}

uint32_t SampleToChunkAtom::Write(FileBuffer& buffer) {
    return WriteEntries(*this, buffer, numberOfEntries, sampleToChunkTable);
}

uint64_t SampleToChunkAtom::Size() const {
    return HeaderSize() + 8 + 12ull * sampleToChunkTable.size();
}

void SampleToChunkAtom::BuildRunIndex() {
    const size_t runs = sampleToChunkTable.size();
    // Appended in one pass over reserved space, without zero-filling first.
    runBefore_.clear();
    runEnd_.clear();
    runFirstMost_.clear();
    runBefore_.reserve(runs);
    runEnd_.reserve(runs ? runs - 1 : 0);
    runFirstMost_.reserve(runs);
    bool ascending = true;
    uint32_t before = 0, most = 0;
    for (size_t run = 0; run < runs; ++run) {
        const auto& e = sampleToChunkTable[run];
        most = std::max(most, e.firstChunk);
        runFirstMost_.push_back(most);
        runBefore_.push_back(before);
        if (run + 1 == runs)
            break;
        const uint32_t next = sampleToChunkTable[run + 1].firstChunk;
        const uint32_t inRun = (next - e.firstChunk) * e.samplesPerChunk;
        runEnd_.push_back(static_cast<uint64_t>(before) + inRun);
        if (run > 0 && runEnd_[run] < runEnd_[run - 1])
            ascending = false;
        before += inRun;
    }
    runEndsAscending_ = ascending;
    runsInOrder_ = CountRunsInOrder();
    lastSampleRun_ = lastChunkRun_ = 0;
    runIndexSize_ = runs;
    runIndexData_ = sampleToChunkTable.data();
}

bool SampleToChunkAtom::CountRunsInOrder() const {
    const size_t runs = sampleToChunkTable.size();
    if (runs == 0 || sampleToChunkTable[0].firstChunk != 1)
        return false;
    uint64_t counted = 0;  // the samples before the next run, without a 32-bit wrap
    for (size_t run = 0; run + 1 < runs; ++run) {
        const auto& e = sampleToChunkTable[run];
        const uint32_t next = sampleToChunkTable[run + 1].firstChunk;
        if (next <= e.firstChunk)
            return false;
        counted += static_cast<uint64_t>(next - e.firstChunk) * e.samplesPerChunk;
        if (counted > UINT32_MAX)
            return false;
    }
    return true;
}

uint32_t SampleToChunkAtom::MapSampleToChunk(uint64_t index, uint32_t* chunk, uint32_t* indexInChunk,
                                             uint32_t* samplesPerChunk) {
    MapSampleToChunkInOrder(index, chunk, indexInChunk, samplesPerChunk);
    return kQTAtomNoError;
}

bool SampleToChunkAtom::MapSampleToChunkInOrder(uint64_t index, uint32_t* chunk, uint32_t* indexInChunk,
                                                uint32_t* samplesPerChunk) {
    uint32_t outChunk = 0, outIndex = 0, outPerChunk = 0;
    bool inOrder = false;
    if (!sampleToChunkTable.empty()) {
        UpdateRunIndex();
        // The first run that ends after the sample, else the last run.
        size_t run = 0;
        if (runEndsAscending_) {
            run = FirstHolding(lastSampleRun_, runEnd_.size(), [&](size_t i) { return runEnd_[i] > index; });
        } else {
            while (run < runEnd_.size() && index >= runEnd_[run])
                ++run;
        }
        const uint32_t before = runBefore_[run];
        const auto& e = sampleToChunkTable[run];
        outPerChunk = e.samplesPerChunk;
        // A run of 0 samples per chunk places nothing: chunk 0, which the
        // callers refuse.
        if (e.samplesPerChunk != 0 && index >= before) {
            const uint64_t into = index - before;
            const uint64_t chunkNumber = e.firstChunk + into / e.samplesPerChunk;
            outChunk = static_cast<uint32_t>(chunkNumber);
            outIndex = static_cast<uint32_t>(into % e.samplesPerChunk);
            inOrder = runsInOrder_ && chunkNumber <= UINT32_MAX;
        }
    }
    if (chunk)
        *chunk = outChunk;
    if (indexInChunk)
        *indexInChunk = outIndex;
    if (samplesPerChunk)
        *samplesPerChunk = outPerChunk;
    return inOrder;
}

uint32_t SampleToChunkAtom::GetSamplesPerChunk(uint32_t chunkIndex, uint32_t* count) {
    if (count == nullptr || sampleToChunkTable.empty())
        return kQTAtomBadArgument;
    UpdateRunIndex();
    // The first run that starts at the chunk or beyond (the first whose
    // running largest first chunk reaches it); the run before it when it
    // starts beyond; the last run when none does.
    const uint64_t k = static_cast<uint64_t>(chunkIndex) + 1;
    const size_t runs = sampleToChunkTable.size();
    const size_t at = FirstHolding(lastChunkRun_, runs, [&](size_t i) { return runFirstMost_[i] >= k; });
    size_t found = runs - 1;
    if (at < runs)
        found = (at > 0 && sampleToChunkTable[at].firstChunk > k) ? at - 1 : at;
    *count = sampleToChunkTable[found].samplesPerChunk;
    return kQTAtomNoError;
}

uint32_t SampleToChunkAtom::GetNumberOfSamples(uint32_t lastChunk, uint32_t* count) {
    if (count == nullptr || sampleToChunkTable.empty() || lastChunk < sampleToChunkTable.back().firstChunk)
        return kQTAtomBadArgument;
    uint32_t total = 0;
    for (size_t i = 0; i + 1 < sampleToChunkTable.size(); ++i) {
        const auto& e = sampleToChunkTable[i];
        total += (sampleToChunkTable[i + 1].firstChunk - e.firstChunk) * e.samplesPerChunk;
    }
    const auto& last = sampleToChunkTable.back();
    total += (lastChunk - last.firstChunk + 1) * last.samplesPerChunk;
    *count = total;
    return kQTAtomNoError;
}

uint32_t SampleToChunkAtom::SetNumberOfSamples(uint32_t count) {
    if (sampleToChunkTable.empty() || sampleToChunkTable.back().samplesPerChunk != count) {
        sampleToChunkTable.emplace_back(nextChunkNumber, count, 1);
        ++numberOfEntries;
    }
    ++nextChunkNumber;
    revision.Renew();
    return kQTAtomNoError;
}

SX_ATOM_PRINT_AND_CAT(SampleToChunkAtom)

void SampleToChunkAtom::Dump(DumpSink& sink, uint32_t indent) const {
    DumpBegin(sink, this, indent, "SampleToChunkAtom");
    Dump::Line(sink.Out(), indent + 1, "NumberOfEntries: %d", static_cast<int>(numberOfEntries));
    DumpEntries(sink, indent + 1, "SampleToChunkTable: (FirstChunk, SamplesPerChunk, SampleDescriptionID)",
                sampleToChunkTable);
    DumpEnd(sink, indent, "SampleToChunkAtom");
}

// ---------------------------------------------------------------- stco / co64

const uint32_t ChunkOffsetAtom::fourccs[2] = {kStco, kCo64};

ChunkOffsetAtom::ChunkOffsetAtom() : QuickTimeAtomStandardToFlags(kStco) {}

uint32_t ChunkOffsetAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    if (QuickTimeAtom::Read(buffer) != 0) {
        QuickTimeAtom::RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    }
    const uint32_t found = type;
    QuickTimeAtom::RestorePosition(buffer, start);
    if (found != fourccs[0] && found != fourccs[1])
        return kQTAtomWrongType;
    const uint64_t width = (found == fourccs[1]) ? 8 : 4;
    return detail::ReadCountedTable(*this, buffer, found, width, numberOfEntries, [&](uint32_t count) -> uint32_t {
        revision.Renew();
        if (width == 8)
            return ReadInPlace<uint64_t, 8, Load64>(buffer, chunkOffsetTable, count);
        return ReadInPlace<uint64_t, 4, Load32Wide>(buffer, chunkOffsetTable, count);
    });
}

uint32_t ChunkOffsetAtom::Write(FileBuffer& buffer) {
    const bool wide = type == fourccs[1];
    if (!wide && type != fourccs[0])
        return kQTAtomWriteFailure;
    if (detail::WriteCountedHeader(*this, buffer, numberOfEntries, chunkOffsetTable.size()) != 0)
        return kQTAtomWriteFailure;
    for (uint64_t offset : chunkOffsetTable) {
        const uint32_t r = wide ? buffer.WriteUInt64(offset) : buffer.WriteUInt32(static_cast<uint32_t>(offset));
        if (r != 0)
            return kQTAtomWriteFailure;
    }
    return kQTAtomNoError;
}

uint64_t ChunkOffsetAtom::Size() const {
    if (type == fourccs[0])
        return HeaderSize() + 8 + 4ull * chunkOffsetTable.size();
    if (type == fourccs[1])
        return HeaderSize() + 8 + 8ull * chunkOffsetTable.size();
    return 0;
}

uint32_t ChunkOffsetAtom::SetOffset(uint64_t offset) {
    if (offset > 0xFFFFFFFFull)
        type = fourccs[1];
    chunkOffsetTable.push_back(offset);
    ++numberOfEntries;
    revision.Renew();
    return kQTAtomNoError;
}

SX_ATOM_PRINT_AND_CAT(ChunkOffsetAtom)

void ChunkOffsetAtom::Dump(DumpSink& sink, uint32_t indent) const {
    DumpBegin(sink, this, indent, "ChunkOffsetAtom");
    Dump::Line(sink.Out(), indent + 1, "NumberOfEntries: %d", static_cast<int>(numberOfEntries));
    detail::DumpTable(sink, indent + 1, "ChunkOffsetTable: ", chunkOffsetTable.size(), [&](size_t i) {
        sink.Format("%012llu  ", static_cast<unsigned long long>(chunkOffsetTable[i]));
    });
    DumpEnd(sink, indent, "ChunkOffsetAtom");
}

// ---------------------------------------------------------------- ctts

uint32_t CompositionOffsetsAtom::CompositionOffsetsTableEntry::Read(FileBuffer& buffer) {
    CompositionOffsetsTableEntry e;
    if (!detail::FieldReader(buffer)(e.sampleCount)(e.sampleOffset).ok())
        return kQTAtomReadFailure;
    *this = e;
    return kQTAtomNoError;
}

uint32_t CompositionOffsetsAtom::CompositionOffsetsTableEntry::Write(FileBuffer& buffer) const {
    return detail::FieldWriter(buffer)(sampleCount)(sampleOffset).result();
}

void CompositionOffsetsAtom::CompositionOffsetsTableEntry::Dump(DumpSink& sink) const {
    sink.Format("%d,%d  ", static_cast<int>(sampleCount), static_cast<int>(sampleOffset));
}

SX_TABLE_ENTRY_PRINT_AND_CAT(CompositionOffsetsAtom::CompositionOffsetsTableEntry)

CompositionOffsetsAtom::CompositionOffsetsAtom() : QuickTimeAtomStandardToFlags(kCtts) {}

uint32_t CompositionOffsetsAtom::Read(FileBuffer& buffer) {
    return detail::ReadCountedTable(*this, buffer, kCtts, 8, numberOfEntries, [&](uint32_t count) {
        return ReadInPlace<CompositionOffsetsTableEntry, 8, MakeCompositionOffset>(buffer, compositionOffsetsTable,
                                                                                   count);
    });
}

uint32_t CompositionOffsetsAtom::Write(FileBuffer& buffer) {
    return WriteEntries(*this, buffer, numberOfEntries, compositionOffsetsTable);
}

uint64_t CompositionOffsetsAtom::Size() const {
    return HeaderSize() + 8 + 8ull * compositionOffsetsTable.size();
}

uint32_t CompositionOffsetsAtom::SetContentsOfCompositionOffsetTable(
    std::vector<CompositionOffsetsTableEntry>* entries) {
    return ReplaceEntries(entries, compositionOffsetsTable, numberOfEntries);
}

uint32_t CompositionOffsetsAtom::AppendContentsOfCompositionOffsetTable(
    std::vector<CompositionOffsetsTableEntry>* entries) {
    if (entries == nullptr)
        return kQTAtomBadArgument;
    return AppendEntries(*entries, compositionOffsetsTable, numberOfEntries);
}

SX_ATOM_PRINT_AND_CAT(CompositionOffsetsAtom)

void CompositionOffsetsAtom::Dump(DumpSink& sink, uint32_t indent) const {
    DumpBegin(sink, this, indent, "CompositionOffsetsAtom");
    Dump::Line(sink.Out(), indent + 1, "NumberOfEntries: %d", static_cast<int>(numberOfEntries));
    DumpEntries(sink, indent + 1, "CompositionOffsetsTable: (Sample Count, Sample Delta)", compositionOffsetsTable);
    DumpEnd(sink, indent, "CompositionOffsetsAtom");
}

// ---------------------------------------------------------------- sdtp

SampleDependenciesAtom::SampleDependenciesAtom() : QuickTimeAtomStandardToFlags(kSdtp) {}

uint32_t SampleDependenciesAtom::Read(FileBuffer& buffer) {
    const int64_t start = buffer.position;
    auto fail = [&] {
        QuickTimeAtom::RestorePosition(buffer, start);
        return kQTAtomReadFailure;
    };
    if (QuickTimeAtomStandardToFlags::Read(buffer, kSdtp) != 0)
        return fail();
    const uint64_t fixed = HeaderSize() + 4;
    // A size below header, version and flags holds no table: refused.
    if (size < fixed || size - fixed > detail::BytesLeftInAtom(buffer, start, size))
        return fail();
    const size_t count = static_cast<size_t>(size - fixed);
    const size_t before = sampleDependenciesTable.size();
    sampleDependenciesTable.resize(before + count);
    if (count != 0 && buffer.ReadBytes(sampleDependenciesTable.data() + before, count) != 0) {
        sampleDependenciesTable.resize(before);
        return fail();
    }
    if (detail::FinishAtom(buffer, start, size, buffer.position) != 0) {
        sampleDependenciesTable.resize(before);
        return fail();
    }
    return kQTAtomNoError;
}

uint32_t SampleDependenciesAtom::Write(FileBuffer& buffer) {
    if (QuickTimeAtomStandardToFlags::Write(buffer) != 0)
        return kQTAtomWriteFailure;
    if (!sampleDependenciesTable.empty() &&
        buffer.WriteBytes(sampleDependenciesTable.data(), sampleDependenciesTable.size()) != 0)
        return kQTAtomWriteFailure;
    return kQTAtomNoError;
}

uint64_t SampleDependenciesAtom::Size() const {
    return HeaderSize() + 4 + sampleDependenciesTable.size();
}

uint32_t SampleDependenciesAtom::AppendContentsOfSampleDependenciesTable(std::vector<uint8_t>* bytes) {
    if (bytes == nullptr)
        return kQTAtomBadArgument;
    if (bytes->empty())
        return kQTAtomNoError;
    const size_t before = sampleDependenciesTable.size();
    sampleDependenciesTable.insert(sampleDependenciesTable.end(), bytes->begin(), bytes->end());
    return sampleDependenciesTable.size() == before + bytes->size() ? kQTAtomNoError : kQTAtomMediaDataHeader;
}

SX_ATOM_PRINT_AND_CAT(SampleDependenciesAtom)

void SampleDependenciesAtom::Dump(DumpSink& sink, uint32_t indent) const {
    DumpBegin(sink, this, indent, "SampleDependenciesAtom");
    const bool cat = sink.ToText();
    detail::DumpTable(sink, indent + 1, "SampleDependenciesTable: (Dependency)", sampleDependenciesTable.size(),
                      [&](size_t i) {
                          const int v = sampleDependenciesTable[i];
                          if (cat)
                              sink.Format("%010d  ", v);
                          else
                              sink.Format("%d, ", v);
                      });
    DumpEnd(sink, indent, "SampleDependenciesAtom");
}

}  // namespace SorvexQuickTime64Atom
