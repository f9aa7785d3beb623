#include "kavro/quicktime/SampleTableChildAtoms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <random>

#include "AtomBytes.h"

using namespace SorvexQuickTime64Atom;
using namespace atombytes;

namespace {

Bytes Stts(std::vector<std::pair<uint32_t, uint32_t>> runs) {
    Bytes p;
    p.u32(static_cast<uint32_t>(runs.size()));
    for (auto& r : runs)
        p.u32(r.first).u32(r.second);
    return FullAtom("stts", 0, 0, p);
}

Bytes Stsc(std::vector<std::array<uint32_t, 3>> runs) {
    Bytes p;
    p.u32(static_cast<uint32_t>(runs.size()));
    for (auto& r : runs)
        p.u32(r[0]).u32(r[1]).u32(r[2]);
    return FullAtom("stsc", 0, 0, p);
}

template <class Atom>
std::unique_ptr<Atom> Parsed(const Bytes& bytes) {
    std::unique_ptr<Atom> atom(new Atom);
    FileBuffer in;
    Load(in, bytes);
    EXPECT_EQ(atom->Read(in), 0u);
    return atom;
}

TEST(SampleTableChildren, EveryKindRoundTripsByteForByte) {
    struct Case {
        const char* what;
        std::function<QuickTimeAtom*()> make;
        Bytes bytes;
    };
    const std::vector<Case> cases = {
        {"stsz uniform", [] { return new SampleSizeAtom; }, FullAtom("stsz", 0, 0, Bytes().u32(1024).u32(300))},
        {"stsz table", [] { return new SampleSizeAtom; },
         FullAtom("stsz", 0, 0, Bytes().u32(0).u32(3).u32(10).u32(20).u32(0xFFFFFFFF))},
        {"stts", [] { return new TimeToSampleAtom; }, Stts({{3, 1001}, {2, 2002}})},
        {"stss", [] { return new SyncSampleAtom; }, FullAtom("stss", 0, 0, Bytes().u32(3).u32(1).u32(31).u32(61))},
        {"stsc", [] { return new SampleToChunkAtom; }, Stsc({{1, 4, 1}, {3, 2, 1}})},
        {"stco", [] { return new ChunkOffsetAtom; }, FullAtom("stco", 0, 0, Bytes().u32(2).u32(48).u32(0xFFFFFFF0))},
        {"co64", [] { return new ChunkOffsetAtom; },
         FullAtom("co64", 0, 0, Bytes().u32(2).u64(48).u64(0x123456789AULL))},
        {"ctts version 1 negative offset", [] { return new CompositionOffsetsAtom; },
         FullAtom("ctts", 1, 0, Bytes().u32(2).u32(1).u32(2002).u32(1).u32(0xFFFFFC17))},
        {"empty stts with flags", [] { return new TimeToSampleAtom; }, FullAtom("stts", 0, 0x010203, Bytes().u32(0))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<QuickTimeAtom> atom(c.make());
        ExpectRoundTrip(*atom, c.bytes);
    }
}

TEST(SampleTableChildren, SampleDependenciesKeepsItsBytes) {
    // Its base stays private, so it is checked on its own.
    SampleDependenciesAtom atom;
    ExpectRoundTrip(atom, FullAtom("sdtp", 0, 0, Bytes{0x20, 0x10, 0x00}));
    EXPECT_EQ(atom.sampleDependenciesTable, (std::vector<uint8_t>{0x20, 0x10, 0x00}));
    EXPECT_EQ(atom.Type(), FourCC("sdtp"));

    for (const Bytes& bad : {Bytes().u32(10).text("sdtp").u8(0).u8(0).u8(0).u8(0),  // below version and flags
                             WithSize(FullAtom("sdtp", 0, 0, Bytes{1, 2}), 40)}) {  // beyond the buffer
        SampleDependenciesAtom fresh;
        int64_t position = -1;
        EXPECT_EQ(ReadInto(fresh, bad, &position), 4u);
        EXPECT_EQ(position, 0);
        EXPECT_TRUE(fresh.sampleDependenciesTable.empty());
    }
}

TEST(SampleTableChildren, MalformedTablesEndWithTheirCodes) {
    const Bytes hugeCount = FullAtom("stts", 0, 0, Bytes().u32(0xFFFFFFFF).u32(1).u32(1));
    const std::vector<MalformedCase> cases = {
        {"stts count beyond the atom", [] { return new TimeToSampleAtom; }, hugeCount, 4},
        {"stts count 3 with 2 entries", [] { return new TimeToSampleAtom; },
         FullAtom("stts", 0, 0, Bytes().u32(3).u32(1).u32(1).u32(1).u32(1)), 4},
        // The size claims room for the entry, the buffer ends before it.
        {"stts truncated in the buffer", [] { return new TimeToSampleAtom; },
         WithSize(FullAtom("stts", 0, 0, Bytes().u32(1).u32(5)), 24), 4},
        // The atom's size holds one entry; the second lies in the next atom.
        {"stsc count reaching past the atom", [] { return new SampleToChunkAtom; },
         WithSize(FullAtom("stsc", 0, 0, Bytes().u32(2).u32(1).u32(1).u32(1).u32(2).u32(2).u32(1)), 28), 4},
        {"stsz count beyond the atom", [] { return new SampleSizeAtom; },
         FullAtom("stsz", 0, 0, Bytes().u32(0).u32(0x40000000).u32(7)), 4},
        // The only failure that leaves the buffer past the table.
        {"stss repeated number", [] { return new SyncSampleAtom; },
         FullAtom("stss", 0, 0, Bytes().u32(2).u32(7).u32(7)), 4, false},
        {"co64 count beyond the atom", [] { return new ChunkOffsetAtom; },
         FullAtom("co64", 0, 0, Bytes().u32(2).u64(1).u32(0)), 4},
        {"chunk offsets of another type", [] { return new ChunkOffsetAtom; }, FullAtom("stsz", 0, 0, Bytes().u32(0)),
         6},
        {"ctts without count", [] { return new CompositionOffsetsAtom; }, FullAtom("ctts", 0, 0, Bytes()), 4},
        {"wrong type", [] { return new SampleToChunkAtom; }, Stts({}), 4},
        {"size 0", [] { return new TimeToSampleAtom; }, WithSize(Stts({{1, 1}}), 0), 4},
        {"size smaller than the table read", [] { return new TimeToSampleAtom; }, WithSize(Stts({}), 12), 4},
    };
    ExpectMalformedReads(cases);
}

TEST(SampleTableChildren, TimeToSampleMapsOverSeveralRuns) {
    auto stts = Parsed<TimeToSampleAtom>(Stts({{3, 1001}, {2, 2002}}));
    struct TimeCase {
        int64_t time;
        uint32_t result, index;
    };
    for (const TimeCase& c : std::vector<TimeCase>{{0, 0, 0},
                                                   {1000, 0, 0},
                                                   {3002, 0, 2},
                                                   {3003, 0, 3},
                                                   {5004, 0, 3},
                                                   {5005, 0, 4},
                                                   {7006, 0, 4},
                                                   {7007, 1, 99}}) {
        uint32_t index = 99;
        EXPECT_EQ(stts->MapSampleTimeToSampleIndex(c.time, &index), c.result) << c.time;
        EXPECT_EQ(index, c.index) << c.time;
    }
    int64_t time = -5;
    EXPECT_EQ(stts->MapSampleIndexToSampleTime(4, &time), 0u);
    EXPECT_EQ(time, 5005);
    EXPECT_EQ(stts->MapSampleIndexToSampleTime(2, &time), 0u);
    EXPECT_EQ(time, 2002);
    time = -5;
    EXPECT_EQ(stts->MapSampleIndexToSampleTime(5, &time), 1u);
    EXPECT_EQ(time, -5);
    EXPECT_EQ(stts->MapSampleIndexToSampleTime(0, nullptr), 1u);

    uint32_t lo = 0, hi = 0;
    EXPECT_EQ(stts->GetMinimumAndMaximumSampleDuration(&lo, &hi), 0u);
    EXPECT_EQ(lo, 1001u);
    EXPECT_EQ(hi, 2002u);
    EXPECT_EQ(stts->GetMinimumAndMaximumSampleDuration(&lo, nullptr), 1u);

    // Runs of 0 samples or duration 0 hold no time and never divide by zero.
    auto odd = Parsed<TimeToSampleAtom>(Stts({{0, 1001}, {4, 0}, {2, 10}}));
    uint32_t index = 0;
    EXPECT_EQ(odd->MapSampleTimeToSampleIndex(15, &index), 0u);
    EXPECT_EQ(index, 5u);
    TimeToSampleAtom empty;
    EXPECT_EQ(empty.MapSampleTimeToSampleIndex(0, &index), 1u);
    EXPECT_EQ(empty.MapSampleIndexToSampleTime(0, &time), 1u);
    EXPECT_EQ(empty.GetMinimumAndMaximumSampleDuration(&lo, &hi), 0u);
}

TEST(SampleTableChildren, SampleToChunkMapsOverSeveralRuns) {
    auto stsc = Parsed<SampleToChunkAtom>(Stsc({{1, 4, 1}, {3, 2, 1}}));
    struct Case {
        uint64_t sample;
        uint32_t chunk, inChunk, perChunk;
    };
    for (const Case& c : std::vector<Case>{{0, 1, 0, 4}, {7, 2, 3, 4}, {8, 3, 0, 2}, {9, 3, 1, 2}, {10, 4, 0, 2}}) {
        uint32_t chunk = 0, inChunk = 0, perChunk = 0;
        EXPECT_EQ(stsc->MapSampleToChunk(c.sample, &chunk, &inChunk, &perChunk), 0u);
        EXPECT_EQ(chunk, c.chunk) << c.sample;
        EXPECT_EQ(inChunk, c.inChunk) << c.sample;
        EXPECT_EQ(perChunk, c.perChunk) << c.sample;
    }
    EXPECT_EQ(stsc->MapSampleToChunk(3, nullptr, nullptr, nullptr), 0u);

    uint32_t count = 0;
    for (auto c : std::vector<std::pair<uint32_t, uint32_t>>{{0, 4}, {1, 4}, {2, 2}, {100, 2}}) {
        EXPECT_EQ(stsc->GetSamplesPerChunk(c.first, &count), 0u);
        EXPECT_EQ(count, c.second) << c.first;
    }
    EXPECT_EQ(stsc->GetNumberOfSamples(5, &count), 0u);
    EXPECT_EQ(count, 14u);
    EXPECT_EQ(stsc->GetNumberOfSamples(2, &count), 1u);  // before the last run
    EXPECT_EQ(stsc->GetNumberOfSamples(5, nullptr), 1u);

    // No table, or a run of 0 samples per chunk, places nothing: chunk 0.
    SampleToChunkAtom empty;
    uint32_t chunk = 77, inChunk = 77, perChunk = 77;
    EXPECT_EQ(empty.MapSampleToChunk(5, &chunk, &inChunk, &perChunk), 0u);
    EXPECT_EQ(chunk, 0u);
    EXPECT_EQ(empty.GetSamplesPerChunk(0, &count), 1u);
    EXPECT_EQ(empty.GetNumberOfSamples(1, &count), 1u);
    auto zero = Parsed<SampleToChunkAtom>(Stsc({{1, 2, 1}, {2, 0, 1}}));
    EXPECT_EQ(zero->MapSampleToChunk(1, &chunk, &inChunk, &perChunk), 0u);
    EXPECT_EQ(chunk, 1u);
    EXPECT_EQ(zero->MapSampleToChunk(2, &chunk, &inChunk, &perChunk), 0u);
    EXPECT_EQ(chunk, 0u);
    EXPECT_EQ(perChunk, 0u);
}

TEST(SampleTableChildren, AppendingKeepsRunsCompact) {
    SampleSizeAtom stsz;
    EXPECT_EQ(stsz.SetSampleSize(0), 1u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(stsz.SetSampleSize(100), 0u);
    EXPECT_EQ(stsz.sampleSize, 100u);
    EXPECT_EQ(stsz.sampleCount, 5u);
    EXPECT_TRUE(stsz.sampleSizeTable.empty());
    EXPECT_EQ(stsz.Size(), 20u);
    EXPECT_EQ(stsz.SetSampleSize(120), 0u);
    EXPECT_EQ(stsz.sampleSize, 0u);
    EXPECT_EQ(stsz.sampleCount, 6u);
    EXPECT_EQ(stsz.sampleSizeTable, (std::vector<uint32_t>{100, 100, 100, 100, 100, 120}));
    EXPECT_EQ(stsz.SetSamplesSize(7, 2), 0u);
    EXPECT_EQ(stsz.sampleCount, 8u);
    EXPECT_EQ(stsz.sampleSizeTable.back(), 7u);
    EXPECT_EQ(Written(stsz).size(), stsz.Size());

    SampleSizeAtom runs;
    EXPECT_EQ(runs.SetSamplesSize(50, 3), 0u);
    EXPECT_EQ(runs.SetSamplesSize(50, 2), 0u);
    EXPECT_EQ(runs.sampleSize, 50u);
    EXPECT_EQ(runs.sampleCount, 5u);

    SampleToChunkAtom stsc;
    for (int i = 0; i < 3; ++i)
        stsc.SetNumberOfSamples(4);
    stsc.SetNumberOfSamples(2);
    ASSERT_EQ(stsc.sampleToChunkTable.size(), 2u);
    EXPECT_EQ(stsc.numberOfEntries, 2u);
    EXPECT_EQ(stsc.sampleToChunkTable[0].firstChunk, 1u);
    EXPECT_EQ(stsc.sampleToChunkTable[0].samplesPerChunk, 4u);
    EXPECT_EQ(stsc.sampleToChunkTable[1].firstChunk, 4u);
    EXPECT_EQ(stsc.sampleToChunkTable[1].samplesPerChunk, 2u);
    EXPECT_EQ(stsc.sampleToChunkTable[1].sampleDescriptionID, 1u);
    EXPECT_EQ(stsc.nextChunkNumber, 5u);

    TimeToSampleAtom stts;
    stts.SetSampleCountAndDuration(2, 1001);
    stts.SetSampleCountAndDuration(3, 1001);
    stts.SetSampleCountAndDuration(1, 500);
    ASSERT_EQ(stts.timeToSampleTable.size(), 2u);
    EXPECT_EQ(stts.numberOfEntries, 2u);
    EXPECT_EQ(stts.timeToSampleTable[0].sampleCount, 5u);

    ChunkOffsetAtom stco;
    stco.SetOffset(48);
    stco.SetOffset(1000);
    EXPECT_EQ(stco.Type(), FourCC("stco"));
    EXPECT_EQ(stco.Size(), 24u);
    stco.SetOffset(0x100000000ULL);
    EXPECT_EQ(stco.Type(), FourCC("co64"));
    EXPECT_EQ(stco.Size(), 16u + 8 * 3);
    stco.SetOffset(5);  // stays wide
    EXPECT_EQ(stco.Type(), FourCC("co64"));
    Bytes expected = FullAtom("co64", 0, 0, Bytes().u32(4).u64(48).u64(1000).u64(0x100000000ULL).u64(5));
    EXPECT_EQ(Written(stco), expected);
    ChunkOffsetAtom reread;
    ExpectRoundTrip(reread, expected);
}

TEST(SampleTableChildren, WholeTablesAreReplacedAndAppended) {
    using Entry = TimeToSampleAtom::TimeToSampleTableEntry;
    TimeToSampleAtom stts;
    std::vector<Entry> first{Entry(100, 1001)};
    EXPECT_EQ(stts.SetContentsOfTimeToSampleTable(&first), 0u);
    std::vector<Entry> same{Entry(50, 1001)};
    EXPECT_EQ(stts.AppendContentsOfTimeToSampleTable(&same), 0u);
    ASSERT_EQ(stts.timeToSampleTable.size(), 1u);
    EXPECT_EQ(stts.timeToSampleTable[0].sampleCount, 150u);
    std::vector<Entry> other{Entry(50, 1000)};
    EXPECT_EQ(stts.AppendContentsOfTimeToSampleTable(&other), 0u);
    EXPECT_EQ(stts.timeToSampleTable.size(), 2u);
    EXPECT_EQ(stts.numberOfEntries, 2u);
    EXPECT_EQ(stts.AppendContentsOfTimeToSampleTable(nullptr), 1u);
    EXPECT_EQ(stts.SetContentsOfTimeToSampleTable(nullptr), 1u);

    SyncSampleAtom stss;
    std::set<uint32_t> base{7, 9};
    EXPECT_EQ(stss.SetContentsOfSyncSampleTable(&base), 0u);
    std::set<uint32_t> more{11, 30};
    EXPECT_EQ(stss.AppendContentsOfSyncSampleTable(&more), 0u);
    EXPECT_EQ(stss.numberOfEntries, 4u);
    std::set<uint32_t> out{1000};
    EXPECT_EQ(stss.GetContentsOfSyncSampleTable(&out), 0u);
    EXPECT_EQ(out, (std::set<uint32_t>{7, 9, 11, 30}));
    std::set<uint32_t> clash{5, 7};
    EXPECT_EQ(stss.AppendContentsOfSyncSampleTable(&clash), 10u);
    EXPECT_TRUE(stss.syncSampleTable.empty());
    uint32_t result = 0;
    Written(stss, 4096, &result);
    EXPECT_EQ(result, 5u);  // the count no longer matches until set again
    EXPECT_EQ(stss.SetContentsOfSyncSampleTable(&base), 0u);
    EXPECT_EQ(Written(stss), FullAtom("stss", 0, 0, Bytes().u32(2).u32(7).u32(9)));

    using Offset = CompositionOffsetsAtom::CompositionOffsetsTableEntry;
    CompositionOffsetsAtom ctts;
    std::vector<Offset> offsets{Offset(1, 2002), Offset(2, -1001)};
    EXPECT_EQ(ctts.SetContentsOfCompositionOffsetTable(&offsets), 0u);
    EXPECT_EQ(ctts.AppendContentsOfCompositionOffsetTable(&offsets), 0u);
    EXPECT_EQ(ctts.numberOfEntries, 4u);
    EXPECT_EQ(ctts.compositionOffsetsTable[3].sampleOffset, -1001);
    EXPECT_EQ(ctts.AppendContentsOfCompositionOffsetTable(nullptr), 1u);

    SampleDependenciesAtom sdtp;
    std::vector<uint8_t> deps{0x20, 0x10};
    std::vector<uint8_t> none;
    EXPECT_EQ(sdtp.AppendContentsOfSampleDependenciesTable(&none), 0u);
    EXPECT_EQ(sdtp.AppendContentsOfSampleDependenciesTable(&deps), 0u);
    EXPECT_EQ(sdtp.AppendContentsOfSampleDependenciesTable(&deps), 0u);
    EXPECT_EQ(sdtp.sampleDependenciesTable.size(), 4u);
    EXPECT_EQ(sdtp.AppendContentsOfSampleDependenciesTable(nullptr), 1u);
}

TEST(SampleTableChildren, WritesRefuseMismatchesAndShortBuffers) {
    uint32_t result = 0;
    TimeToSampleAtom stts;
    stts.SetSampleCountAndDuration(1, 10);
    stts.numberOfEntries = 2;
    EXPECT_TRUE(Written(stts, 4096, &result).empty());
    EXPECT_EQ(result, 5u);

    SampleSizeAtom stsz;
    stsz.SetSampleSize(5);
    stsz.SetSampleSize(6);
    stsz.sampleCount = 9;
    Written(stsz, 4096, &result);
    EXPECT_EQ(result, 5u);

    ChunkOffsetAtom odd;
    odd.type = FourCC("abcd");
    EXPECT_EQ(odd.Size(), 0u);
    Written(odd, 4096, &result);
    EXPECT_EQ(result, 5u);

    SampleToChunkAtom stsc;
    stsc.SetNumberOfSamples(3);
    Written(stsc, 20, &result);  // one entry needs 28 bytes
    EXPECT_EQ(result, 5u);
}

TEST(SampleTableChildren, DumpsFollowTheTableLayout) {
    // Twelve entries: a row of ten, then a row of two.
    std::vector<std::pair<uint32_t, uint32_t>> runs;
    for (uint32_t i = 1; i <= 12; ++i)
        runs.push_back({i, 1000 + i});
    auto stts = Parsed<TimeToSampleAtom>(Stts(runs));
    std::string expected =
        "|\t***** TimeToSampleAtom Begin\n"
        "|\t|\tSize: 112\n"
        "|\t|\tType: stts\n"
        "|\t|\tVersion: 0\n"
        "|\t|\tFlags: 00 00 00\n"
        "|\t|\tNumberOfEntries: 12\n"
        "|\t|\tTimeToSampleTable: (Sample Count, Sample Duration)\n"
        "|\t|\t|\t1,1001  2,1002  3,1003  4,1004  5,1005  6,1006  7,1007  8,1008  9,1009  10,1010  \n"
        "|\t|\t|\t11,1011  12,1012  \n"
        "|\t***** TimeToSampleAtom End\n";
    EXPECT_EQ(CatText(*stts, 1), expected);
    EXPECT_EQ(PrintText(*stts, 1), expected);

    auto stco = Parsed<ChunkOffsetAtom>(FullAtom("stco", 0, 0, Bytes().u32(1).u32(48)));
    EXPECT_NE(CatText(*stco).find("|\tChunkOffsetTable: \n|\t|\t000000000048  \n"), std::string::npos);
    auto stsc = Parsed<SampleToChunkAtom>(Stsc({{1, 4, 1}}));
    EXPECT_NE(CatText(*stsc).find("|\tSampleToChunkTable: (FirstChunk, SamplesPerChunk, SampleDescriptionID)\n"
                                  "|\t|\t1,4,1  \n***** SampleToChunkAtom End\n"),
              std::string::npos);
    auto stsz = Parsed<SampleSizeAtom>(FullAtom("stsz", 0, 0, Bytes().u32(0).u32(1).u32(77)));
    EXPECT_NE(
        CatText(*stsz).find("|\tSampleSize: 0\n|\tNumberOfEntries: 1\n|\tSampleSizeTable: \n|\t|\t0000000077  \n"),
        std::string::npos);
    // An empty table writes only its title line.
    SyncSampleAtom stss;
    EXPECT_NE(CatText(stss).find("|\tSyncSampleTable: \n***** SyncSampleAtom End\n"), std::string::npos);
    auto ctts = Parsed<CompositionOffsetsAtom>(FullAtom("ctts", 0, 0, Bytes().u32(1).u32(2).u32(0xFFFFFC17)));
    EXPECT_NE(CatText(*ctts).find("(Sample Count, Sample Delta)\n|\t|\t2,-1001  \n"), std::string::npos);

    // Dependencies: Print and Cat use different entry formats.
    SampleDependenciesAtom sdtp;
    std::vector<uint8_t> deps{0x20, 0x10};
    sdtp.AppendContentsOfSampleDependenciesTable(&deps);
    EXPECT_NE(PrintText(sdtp).find("|\tSampleDependenciesTable: (Dependency)\n|\t|\t32, 16, \n"), std::string::npos);
    EXPECT_NE(CatText(sdtp).find("|\tSampleDependenciesTable: (Dependency)\n|\t|\t0000000032  0000000016  \n"),
              std::string::npos);

    // The entries dump themselves in their table's format.
    std::string one;
    TimeToSampleAtom::TimeToSampleTableEntry(3, 1001).Cat(&one);
    SampleToChunkAtom::SampleToChunkTableEntry(1, 2, 3).Cat(&one);
    CompositionOffsetsAtom::CompositionOffsetsTableEntry(1, -2).Cat(&one);
    EXPECT_EQ(one, "3,1001  1,2,3  1,-2  ");
    stts->Cat(nullptr, 0);  // does nothing
}

// Calls `check(atom, point)` for every point, in order on one copy of `atom`
// and shuffled on another.
template <class Atom, class Point, class Check>
void InOrderAndShuffled(const Atom& atom, std::vector<Point> points, std::mt19937& random, Check check) {
    for (int pass = 0; pass < 2; ++pass) {
        Atom copy(atom);
        for (const Point& p : points)
            check(copy, p);
        std::shuffle(points.begin(), points.end(), random);
    }
}

// The mappings answer alike whether the samples, chunks and times are asked
// in order (the atoms then start from their last answer) or at random, and
// alike with walks from the first run. The tables include runs out of order,
// repeated first chunks, empty runs and counts that wrap past 32 bits.
TEST(SampleTableChildren, SequentialAndRandomQueriesAgreeWithWalksFromTheFirstRun) {
    std::mt19937 random(7);
    auto pick = [&](std::initializer_list<uint32_t> values) { return *(values.begin() + random() % values.size()); };
    for (int round = 0; round < 300; ++round) {
        // Sample-to-chunk: the answers of the walk over the runs.
        SampleToChunkAtom stsc;
        const bool ordered = round % 2 == 0;
        uint32_t first = 1;
        for (uint32_t i = 0, runs = 1 + random() % 8; i < runs; ++i) {
            first = ordered ? first + (i == 0 ? 0 : 1 + random() % 4) : pick({0, 1, 2, 3, 5, 8, 0x80000000u});
            stsc.sampleToChunkTable.emplace_back(first, pick({0, 1, 2, 3, 7, 0x40000000u}), 1);
        }
        const auto& runs = stsc.sampleToChunkTable;
        auto walk = [&](uint64_t index) {
            std::array<uint32_t, 3> out{0, 0, 0};
            uint32_t before = 0;
            for (size_t i = 0; i < runs.size(); ++i) {
                const auto& e = runs[i];
                const bool last = i + 1 == runs.size();
                const uint32_t inRun = last ? 0 : (runs[i + 1].firstChunk - e.firstChunk) * e.samplesPerChunk;
                if (last || index < static_cast<uint64_t>(before) + inRun) {
                    out[2] = e.samplesPerChunk;
                    if (e.samplesPerChunk != 0 && index >= before) {
                        out[0] = e.firstChunk + static_cast<uint32_t>((index - before) / e.samplesPerChunk);
                        out[1] = static_cast<uint32_t>((index - before) % e.samplesPerChunk);
                    }
                    break;
                }
                before += inRun;
            }
            return out;
        };
        auto perChunk = [&](uint32_t chunkIndex) {
            const uint64_t k = uint64_t(chunkIndex) + 1;
            for (size_t i = 0; i < runs.size(); ++i)
                if (runs[i].firstChunk >= k)
                    return runs[(i > 0 && runs[i].firstChunk > k) ? i - 1 : i].samplesPerChunk;
            return runs.back().samplesPerChunk;
        };
        std::vector<uint64_t> samples;
        for (uint64_t i = 0; i < 120; ++i)
            samples.push_back(i);
        samples.push_back(0x40000000ull * 5);
        InOrderAndShuffled(stsc, samples, random, [&](SampleToChunkAtom& atom, uint64_t index) {
            std::array<uint32_t, 3> got{};
            atom.MapSampleToChunk(index, &got[0], &got[1], &got[2]);
            EXPECT_EQ(got, walk(index)) << round << " sample " << index;
            uint32_t count = 0;
            EXPECT_EQ(atom.GetSamplesPerChunk(uint32_t(index), &count), 0u);
            EXPECT_EQ(count, perChunk(uint32_t(index))) << round << " chunk " << index;
        });

        // Time-to-sample: both mappings against the walk over the runs.
        TimeToSampleAtom stts;
        for (uint32_t i = 0, n = 1 + random() % 6; i < n; ++i)
            stts.timeToSampleTable.emplace_back(pick({0, 1, 3, 10, 0xFFFFFFF0u}), pick({0, 1, 20, 1001}));
        const auto& spans = stts.timeToSampleTable;
        auto timeOf = [&](uint32_t index, int64_t* time) {
            int64_t start = 0;
            uint32_t before = 0;
            for (const auto& e : spans) {
                if (index < static_cast<uint32_t>(before + e.sampleCount)) {
                    *time = start + static_cast<uint32_t>(e.sampleDuration * (index - before));
                    return 0u;
                }
                start += static_cast<uint32_t>(e.sampleCount * e.sampleDuration);
                before += e.sampleCount;
            }
            return 1u;
        };
        auto indexAt = [&](int64_t time, uint32_t* index) {
            int64_t start = 0;
            uint32_t before = 0;
            for (const auto& e : spans) {
                const uint32_t span = e.sampleCount * e.sampleDuration;
                if (span != 0 && time < start + static_cast<int64_t>(span)) {
                    *index = before + static_cast<uint32_t>(static_cast<uint64_t>(time - start) * e.sampleCount / span);
                    return 0u;
                }
                before += e.sampleCount;
                start += span;
            }
            return 1u;
        };
        std::vector<uint32_t> points;
        for (uint32_t i = 0; i < 80; ++i)
            points.push_back(i * 7);
        points.push_back(0xFFFFFFF5u);
        InOrderAndShuffled(stts, points, random, [&](TimeToSampleAtom& atom, uint32_t p) {
            int64_t time = -1, expectedTime = -1;
            EXPECT_EQ(atom.MapSampleIndexToSampleTime(p, &time), timeOf(p, &expectedTime)) << round << " " << p;
            EXPECT_EQ(time, expectedTime) << round << " sample " << p;
            uint32_t index = 99, expectedIndex = 99;
            EXPECT_EQ(atom.MapSampleTimeToSampleIndex(p, &index), indexAt(p, &expectedIndex)) << round << " " << p;
            EXPECT_EQ(index, expectedIndex) << round << " time " << p;
        });
    }
}

TEST(SampleTableChildren, CopiesAreDeepAndKeepTheChunkCounter) {
    SampleToChunkAtom stsc;
    stsc.SetNumberOfSamples(4);
    stsc.SetNumberOfSamples(2);
    SampleToChunkAtom copy(stsc);
    SampleToChunkAtom assigned;
    assigned = stsc;
    stsc.SetNumberOfSamples(9);
    EXPECT_EQ(copy.nextChunkNumber, 3u);
    EXPECT_EQ(assigned.nextChunkNumber, 3u);
    EXPECT_EQ(copy.sampleToChunkTable.size(), 2u);
    EXPECT_EQ(assigned.Size(), copy.Size());
}

}  // namespace
