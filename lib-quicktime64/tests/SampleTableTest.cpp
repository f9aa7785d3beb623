#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "MovieTestSupport.h"
#include "kavro/quicktime/SampleTableAtom.h"
#include "kavro/testing/Support.h"

using namespace SorvexQuickTime64Atom;
using namespace movietest;

namespace {

// An atom with version and flags 0.
Bytes Full(const char* code, const Bytes& payload) {
    return Atom(code, Bytes().u32(0).add(payload));
}

Bytes Stsz(uint32_t uniform, const std::vector<uint32_t>& sizes, uint32_t count) {
    Bytes b;
    b.u32(uniform).u32(count);
    for (uint32_t s : sizes)
        b.u32(s);
    return Full("stsz", b);
}

Bytes Counted(const char* code, const std::vector<std::vector<uint32_t>>& entries) {
    Bytes b;
    b.u32(uint32_t(entries.size()));
    for (const auto& e : entries)
        for (uint32_t v : e)
            b.u32(v);
    return Full(code, b);
}

Bytes Stsc(const std::vector<std::vector<uint32_t>>& runs) {
    return Counted("stsc", runs);
}
Bytes Stts(const std::vector<std::vector<uint32_t>>& runs) {
    return Counted("stts", runs);
}
Bytes Stco(const std::vector<uint32_t>& offsets) {
    std::vector<std::vector<uint32_t>> e;
    for (uint32_t o : offsets)
        e.push_back({o});
    return Counted("stco", e);
}
Bytes Stss(const std::vector<uint32_t>& numbers) {
    std::vector<std::vector<uint32_t>> e;
    for (uint32_t n : numbers)
        e.push_back({n});
    return Counted("stss", e);
}

Bytes EmptyStsd() {
    return Full("stsd", Bytes().u32(0));
}

// A sound description list whose only entry has the given format.
Bytes SoundStsd(const char* format) {
    Bytes d;
    d.u32(0).code(format).zeros(6).u16(1).u16(0).u16(0).u32(0).u16(2).u16(16).u16(0).u16(0).u32(48000u << 16);
    return Full("stsd", Bytes().u32(1).add(d.sizeAt(0)));
}

Bytes Stbl(const std::vector<Bytes>& children) {
    Bytes payload;
    for (const Bytes& c : children)
        payload.add(c);
    return Atom("stbl", payload);
}

void PrepareCompressedAudio(SampleTableAtom& stbl) {
    ASSERT_EQ(stbl.PrepareForAudio(2, 0, 16, 48000, SoundSampleDescription::mp4a, SoundSampleDescription::BigEndian),
              0u);
}

struct ReadTable {
    FileBuffer buffer;
    SampleTableAtom stbl;
    uint32_t result = 0;
    ReadTable(const Bytes& bytes, uint32_t type) : stbl(type) {
        Load(buffer, bytes.v);
        result = stbl.Read(buffer);
    }
};

TEST(SampleTable, UniformSizesLocateSamplesWithoutATable) {
    ReadTable t(Stbl({EmptyStsd(), Stsz(1000, {}, 3), Stsc({{1, 3, 1}}), Stco({5000}), Stts({{3, 100}})}), kVide);
    ASSERT_EQ(t.result, 0u);
    uint64_t chunkOffset = 0, offsetInChunk = 0, fileOffset = 0;
    uint32_t chunkSize = 0, size = 0;
    ASSERT_EQ(
        t.stbl.GetVideoSampleRetrievalInformationFromSampleIndex(2, &chunkOffset, &chunkSize, &offsetInChunk, &size),
        0u);
    EXPECT_EQ(chunkOffset, 5000u);
    EXPECT_EQ(chunkSize, 3000u);
    EXPECT_EQ(offsetInChunk, 2000u);
    EXPECT_EQ(size, 1000u);
    ASSERT_EQ(t.stbl.GetVideoSampleRetrievalInformationFromSampleIndex(2, &fileOffset, &size), 0u);
    EXPECT_EQ(fileOffset, 7000u);
    // By time: 250 lies in sample 2; 300 is past the end; no stts gives 2.
    ASSERT_EQ(t.stbl.GetVideoSampleRetrievalInformationFromSampleTime(250, &fileOffset, &size), 0u);
    EXPECT_EQ(fileOffset, 7000u);
    EXPECT_EQ(t.stbl.GetVideoSampleRetrievalInformationFromSampleTime(300, &fileOffset, &size), 1u);
    uint32_t duration = 0;
    EXPECT_EQ(t.stbl.GetSampleDuration(&duration), 0u);
    EXPECT_EQ(duration, 100u);
    t.stbl.timeToSample.reset();
    EXPECT_EQ(t.stbl.GetVideoSampleRetrievalInformationFromSampleTime(0, &fileOffset, &size), 2u);
    EXPECT_EQ(t.stbl.GetSampleDuration(nullptr), 2u);
    EXPECT_EQ(t.stbl.GetVideoSampleSize(0, &size), 2u);
}

TEST(SampleTable, SizeTableAndChunkRuns) {
    // Chunks 1-2 hold 2 samples each, chunk 3 holds 3.
    std::vector<uint32_t> sizes = {10, 20, 30, 40, 50, 60, 70};
    ReadTable t(Stbl({EmptyStsd(), Stsz(0, sizes, 7), Stsc({{1, 2, 1}, {3, 3, 1}}), Stco({100, 200, 300}),
                      Stts({{5, 10}, {2, 20}})}),
                kVide);
    ASSERT_EQ(t.result, 0u);
    const struct {
        uint64_t index, fileOffset, chunkOffset, offsetInChunk;
        uint32_t chunkSize, size;
    } cases[] = {
        {0, 100, 100, 0, 30, 10},  {1, 110, 100, 10, 30, 20},   {3, 230, 200, 30, 70, 40},
        {4, 300, 300, 0, 180, 50}, {6, 410, 300, 110, 180, 70},
    };
    for (const auto& c : cases) {
        uint64_t chunkOffset = 0, offsetInChunk = 0, fileOffset = 0;
        uint32_t chunkSize = 0, size = 0;
        ASSERT_EQ(t.stbl.GetVideoSampleRetrievalInformationFromSampleIndex(c.index, &chunkOffset, &chunkSize,
                                                                           &offsetInChunk, &size),
                  0u)
            << c.index;
        EXPECT_EQ(chunkOffset, c.chunkOffset) << c.index;
        EXPECT_EQ(offsetInChunk, c.offsetInChunk) << c.index;
        EXPECT_EQ(chunkSize, c.chunkSize) << c.index;
        EXPECT_EQ(size, c.size) << c.index;
        ASSERT_EQ(t.stbl.GetTextSampleRetrievalInformationFromSampleIndex(c.index, &fileOffset, nullptr), 0u);
        EXPECT_EQ(fileOffset, c.fileOffset) << c.index;
    }
    // Sample 9 falls in a chunk beyond the chunk offsets: 1 everywhere, and
    // the outputs stay as they were.
    uint64_t untouched = 77;
    uint32_t size = 77;
    EXPECT_EQ(t.stbl.GetVideoSampleRetrievalInformationFromSampleIndex(9, &untouched, &size), 1u);
    EXPECT_EQ(
        t.stbl.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(9, &untouched, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(t.stbl.GetAudioFrameRetrievalInformationFromFrameIndex(9, &untouched, nullptr), 1u);
    EXPECT_EQ(untouched, 77u);
    EXPECT_EQ(t.stbl.GetSampleDuration(&size), 8u);
    uint32_t index = 0;
    EXPECT_EQ(t.stbl.GetVideoSampleSize(6, &index), 0u);
    EXPECT_EQ(index, 70u);
    EXPECT_EQ(t.stbl.GetVideoSampleSize(7, &index), 1u);

    // The partial sum is stored before a sample outside the table fails.
    uint32_t offset = 0;
    EXPECT_EQ(t.stbl.FindVideoSampleOffsetInChunk(9, 4, &offset), 1u);
    EXPECT_EQ(offset, 60u + 70u);  // samples 5 and 6, then 7 is missing
    uint64_t chunkSize = 0;
    EXPECT_EQ(t.stbl.FindVideoChunkSize(6, 2, 3, &chunkSize), 0u);
    EXPECT_EQ(chunkSize, 180u);
    EXPECT_EQ(t.stbl.FindVideoChunkSize(6, 2, 4, &chunkSize), 1u);
}

// The table keeps where every sample lies once it was asked; that index
// follows every change of the size, sample-to-chunk and chunk offset tables:
// tables read over the old ones (same lengths, same storage), entries edited
// in place and marked, chunk appends, copies and assignment.
TEST(SampleTable, SampleIndexFollowsTheTables) {
    ReadTable t(Stbl({SoundStsd("mp4a"), Stsz(0, {10, 20, 30, 40, 50}, 5), Stsc({{1, 2, 1}, {3, 1, 1}}),
                      Stco({1000, 2000, 3000}), Stts({{5, 1}})}),
                kSoun);
    ASSERT_EQ(t.result, 0u);
    using Placed = std::vector<std::pair<uint64_t, uint32_t>>;
    // Offset and size of each sample up to the first that cannot be placed;
    // the five-output form and packet access must place it alike.
    auto placed = [](SampleTableAtom& s) {
        Placed out;
        for (uint64_t i = 0;; ++i) {
            uint64_t offset = 0, chunkOffset = 0, offsetInChunk = 0, packetOffset = 0;
            uint32_t size = 0, chunkSize = 0, sampleSize = 0, packetSize = 0;
            if (s.GetVideoSampleRetrievalInformationFromSampleIndex(i, &offset, &size) != 0)
                return out;
            EXPECT_EQ(s.GetVideoSampleRetrievalInformationFromSampleIndex(i, &chunkOffset, &chunkSize, &offsetInChunk,
                                                                          &sampleSize),
                      0u);
            EXPECT_EQ(chunkOffset + offsetInChunk, offset) << i;
            EXPECT_EQ(s.GetAudioSampleRetrievalInformationFromSampleIndex(0, i, &packetOffset, &packetSize), 0u);
            EXPECT_EQ(packetOffset, offset) << i;
            EXPECT_EQ(packetSize, size) << i;
            out.emplace_back(offset, size);
        }
    };
    auto readOver = [](auto& child, const Bytes& bytes) {
        FileBuffer buffer;
        Load(buffer, bytes.v);
        return child.Read(buffer);
    };
    SampleTableAtom& stbl = t.stbl;
    EXPECT_EQ(placed(stbl), (Placed{{1000, 10}, {1010, 20}, {2000, 30}, {2030, 40}, {3000, 50}}));
    ASSERT_EQ(readOver(stbl.sampleSize, Stsz(0, {1, 2, 3, 4, 5}, 5)), 0u);
    EXPECT_EQ(placed(stbl), (Placed{{1000, 1}, {1001, 2}, {2000, 3}, {2003, 4}, {3000, 5}}));
    ASSERT_EQ(readOver(stbl.chunkOffset, Stco({5000, 6000, 7000})), 0u);
    EXPECT_EQ(placed(stbl), (Placed{{5000, 1}, {5001, 2}, {6000, 3}, {6003, 4}, {7000, 5}}));
    ASSERT_EQ(readOver(stbl.sampleToChunk, Stsc({{1, 3, 1}, {2, 1, 1}})), 0u);
    EXPECT_EQ(placed(stbl), (Placed{{5000, 1}, {5001, 2}, {5003, 3}, {6000, 4}, {7000, 5}}));

    stbl.sampleToChunk.sampleToChunkTable[0].samplesPerChunk = 2;
    stbl.sampleToChunk.sampleToChunkTable[1].firstChunk = 3;
    stbl.sampleToChunk.ForgetRunIndex();
    stbl.sampleSize.sampleSizeTable[0] = 100;
    stbl.sampleSize.revision.Renew();
    EXPECT_EQ(placed(stbl), (Placed{{5000, 100}, {5100, 2}, {6000, 3}, {6003, 4}, {7000, 5}}));
    stbl.sampleToChunk.nextChunkNumber = 4;  // read tables leave it at 1
    ASSERT_EQ(stbl.SetCompressedAudioChunkRetrievalInformation(0, 8000, 1, {60, 70}), 0u);
    const Placed appended = {{5000, 100}, {5100, 2}, {6000, 3}, {6003, 4}, {7000, 5}, {8000, 60}, {8060, 70}};
    EXPECT_EQ(placed(stbl), appended);

    SampleTableAtom copy(stbl);
    copy.chunkOffset.chunkOffsetTable[0] = 9000;
    copy.chunkOffset.revision.Renew();
    EXPECT_EQ(placed(copy)[1], (std::pair<uint64_t, uint32_t>(9100, 2)));
    EXPECT_EQ(placed(stbl), appended);
    stbl = copy;
    EXPECT_EQ(placed(stbl)[1], (std::pair<uint64_t, uint32_t>(9100, 2)));

    // A table replaced or shortened without a renewal: where its entries
    // lie tells.
    stbl.sampleSize.sampleSizeTable = std::vector<uint32_t>{10, 20, 30, 40, 50, 60, 70};
    const Placed replaced = {{9000, 10}, {9010, 20}, {6000, 30}, {6030, 40}, {7000, 50}, {8000, 60}, {8060, 70}};
    EXPECT_EQ(placed(stbl), replaced);
    stbl.chunkOffset.chunkOffsetTable.pop_back();
    EXPECT_EQ(placed(stbl), Placed(replaced.begin(), replaced.begin() + 5));
}

TEST(SampleTable, KeyFrames) {
    ReadTable none(Stbl({EmptyStsd(), Stsz(1, {}, 40), Stsc({{1, 40, 1}}), Stco({0})}), kVide);
    ASSERT_EQ(none.result, 0u);
    uint8_t key = 0;
    EXPECT_EQ(none.stbl.IsKeyFrame(29, &key), 0u);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(none.stbl.IsKeyFrame(0, nullptr), 1u);

    ReadTable some(Stbl({EmptyStsd(), Stsz(1, {}, 40), Stsc({{1, 40, 1}}), Stco({0}), Stss({1, 31})}), kVide);
    ASSERT_EQ(some.result, 0u);
    some.stbl.IsKeyFrame(30, &key);
    EXPECT_EQ(key, 1);
    some.stbl.IsKeyFrame(29, &key);
    EXPECT_EQ(key, 0);
}

// Key flags answered in any order match a table read afresh with the same
// numbers, also after the sync table changes once it was asked: set,
// appended, read over, edited in place and marked, copied and assigned.
TEST(SampleTable, KeyFramesFollowTheSyncTable) {
    const uint32_t kSamples = 64;
    auto table = [&](const std::vector<uint32_t>& numbers) {
        return Stbl({EmptyStsd(), Stsz(1, {}, kSamples), Stsc({{1, kSamples, 1}}), Stco({0}), Stss(numbers)});
    };
    // The flags of samples 0 to kSamples (one past the last) asked in
    // `order`, returned in sample order.
    auto flags = [&](SampleTableAtom& stbl, const std::vector<uint32_t>& order) {
        std::vector<uint8_t> out(kSamples + 1, 9);
        for (uint32_t i : order)
            EXPECT_EQ(stbl.IsKeyFrame(i, &out[i]), 0u) << i;
        return out;
    };
    std::vector<uint32_t> rising, falling, jumping;
    for (uint32_t i = 0; i <= kSamples; ++i) {
        rising.push_back(i);
        falling.push_back(kSamples - i);
        jumping.push_back((i * 37) % (kSamples + 1));  // every sample, out of order
    }
    // What a fresh read of a table with `numbers` answers, in every order.
    auto fresh = [&](const std::vector<uint32_t>& numbers) {
        ReadTable t(table(numbers), kVide);
        EXPECT_EQ(t.result, 0u);
        const std::vector<uint8_t> answer = flags(t.stbl, rising);
        EXPECT_EQ(flags(t.stbl, falling), answer);
        EXPECT_EQ(flags(t.stbl, jumping), answer);
        return answer;
    };
    const std::vector<uint8_t> first = fresh({1, 2, 13, 14, 15, 30, 64});
    EXPECT_EQ(std::count(first.begin(), first.end(), 1), 7);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[2], 0);
    EXPECT_EQ(first[63], 1);
    EXPECT_EQ(first[64], 0);

    ReadTable t(table({1, 2, 13, 14, 15, 30, 64}), kVide);
    ASSERT_EQ(t.result, 0u);
    SampleTableAtom& stbl = t.stbl;
    EXPECT_EQ(flags(stbl, jumping), first);
    EXPECT_EQ(flags(stbl, rising), first);

    std::set<uint32_t> numbers = {5, 6, 40};
    ASSERT_EQ(stbl.SetContentsOfSyncSampleTable(&numbers), 0u);
    EXPECT_EQ(flags(stbl, rising), fresh({5, 6, 40}));
    numbers = {41, 50};
    ASSERT_EQ(stbl.syncSample->AppendContentsOfSyncSampleTable(&numbers), 0u);
    EXPECT_EQ(flags(stbl, falling), fresh({5, 6, 40, 41, 50}));

    FileBuffer buffer;
    Load(buffer, Stss({3, 4, 60}).v);
    ASSERT_EQ(stbl.syncSample->Read(buffer), 0u);
    EXPECT_EQ(flags(stbl, rising), fresh({3, 4, 60}));

    // Same count, other numbers: the revision tells.
    stbl.syncSample->syncSampleTable.erase(4);
    stbl.syncSample->syncSampleTable.insert(33);
    stbl.syncSample->revision.Renew();
    EXPECT_EQ(flags(stbl, jumping), fresh({3, 33, 60}));
    // Another count tells without it.
    stbl.syncSample->syncSampleTable.insert(2);
    EXPECT_EQ(flags(stbl, rising), fresh({2, 3, 33, 60}));

    SampleTableAtom copy(stbl);
    copy.syncSample->syncSampleTable.insert(20);
    EXPECT_EQ(flags(copy, falling), fresh({2, 3, 20, 33, 60}));
    EXPECT_EQ(flags(stbl, falling), fresh({2, 3, 33, 60}));
    stbl = copy;
    EXPECT_EQ(flags(stbl, jumping), fresh({2, 3, 20, 33, 60}));
}

// Sample times asked in any order match a table read afresh, also after
// the time-to-sample table is set or read over once it was asked.
TEST(SampleTable, SampleTimesFollowTheTimeToSampleTable) {
    auto table = [](const std::vector<std::vector<uint32_t>>& runs) {
        return Stbl({EmptyStsd(), Stsz(1, {}, 12), Stsc({{1, 12, 1}}), Stco({0}), Stts(runs)});
    };
    auto times = [](SampleTableAtom& stbl, const std::vector<uint32_t>& order) {
        std::vector<int64_t> out(13, -1);
        for (uint32_t i : order)
            stbl.timeToSample->MapSampleIndexToSampleTime(i, &out[i]);
        return out;
    };
    const std::vector<uint32_t> rising = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const std::vector<uint32_t> mixed = {7, 8, 2, 3, 12, 0, 11, 5, 6, 1, 9, 10, 4};
    auto fresh = [&](const std::vector<std::vector<uint32_t>>& runs) {
        ReadTable t(table(runs), kVide);
        EXPECT_EQ(t.result, 0u);
        return times(t.stbl, rising);
    };
    EXPECT_EQ(fresh({{4, 10}, {3, 20}, {5, 1}}),
              (std::vector<int64_t>{0, 10, 20, 30, 40, 60, 80, 100, 101, 102, 103, 104, -1}));

    ReadTable t(table({{4, 10}, {3, 20}, {5, 1}}), kVide);
    ASSERT_EQ(t.result, 0u);
    EXPECT_EQ(times(t.stbl, mixed), fresh({{4, 10}, {3, 20}, {5, 1}}));
    std::vector<SampleTableAtom::TimeToSampleTableEntry> runs = {{6, 5}, {6, 7}};
    ASSERT_EQ(t.stbl.SetContentsOfTimeToSampleTable(&runs), 0u);
    EXPECT_EQ(times(t.stbl, mixed), fresh({{6, 5}, {6, 7}}));
    FileBuffer buffer;
    Load(buffer, Stts({{2, 3}, {10, 4}}).v);
    ASSERT_EQ(t.stbl.timeToSample->Read(buffer), 0u);
    EXPECT_EQ(times(t.stbl, mixed), fresh({{2, 3}, {10, 4}}));
}

TEST(SampleTable, CompressedAudioChunksAndPackets) {
    // Four chunks of 3, 2, 2 and 4 packets.
    std::vector<uint32_t> sizes = {1, 2, 3, 10, 20, 30, 40, 5, 6, 7, 8};
    ReadTable t(Stbl({SoundStsd("mp4a"), Stsz(0, sizes, 11), Stsc({{1, 3, 1}, {2, 2, 1}, {4, 4, 1}}),
                      Stco({1000, 2000, 3000, 4000}), Stts({{11, 1024}})}),
                kSoun);
    ASSERT_EQ(t.result, 0u);
    SampleTableAtom fresh(t.stbl);
    EXPECT_TRUE(fresh.chunkSampleTotalCache.empty());

    auto chunk = [](SampleTableAtom& s, uint64_t c) {
        uint64_t offset = 0;
        uint32_t bytes = 0, count = 0;
        std::vector<unsigned long> list;
        EXPECT_EQ(s.GetAudioFrameRetrievalInformationFromChunkIndex(0, c, &offset, &bytes, &count, &list), 0u);
        return std::make_tuple(offset, bytes, count, list);
    };
    auto late = chunk(t.stbl, 3);
    auto early = chunk(t.stbl, 1);
    EXPECT_EQ(t.stbl.chunkSampleTotalCache.size(), 2u);
    EXPECT_EQ(chunk(fresh, 1), early);
    EXPECT_EQ(chunk(fresh, 3), late);
    EXPECT_EQ(std::get<0>(late), 4000u);
    EXPECT_EQ(std::get<1>(late), 26u);
    EXPECT_EQ(std::get<2>(late), 4u);
    EXPECT_EQ(std::get<3>(early), (std::vector<unsigned long>{10, 20}));
    uint64_t offset = 0;
    EXPECT_EQ(t.stbl.GetAudioFrameRetrievalInformationFromChunkIndex(0, 4, &offset, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(
        t.stbl.GetAudioFrameRetrievalInformationFromChunkIndex(0, 0xFFFFFFFFu, &offset, nullptr, nullptr, nullptr), 1u);

    // Packet 9 is the third of chunk 4.
    uint32_t size = 0;
    ASSERT_EQ(t.stbl.GetAudioSampleRetrievalInformationFromSampleIndex(0, 9, &offset, &size), 0u);
    EXPECT_EQ(offset, 4000u + 5 + 6);
    EXPECT_EQ(size, 7u);
    // The last run extends beyond the table: its chunk lies past the offsets.
    EXPECT_EQ(t.stbl.GetAudioSampleRetrievalInformationFromSampleIndex(0, 11, &offset, &size), 1u);
}

TEST(SampleTable, PacketAccessRefusals) {
    ReadTable pcm(Stbl({SoundStsd("sowt"), Stsz(1, {}, 8), Stsc({{1, 4, 1}}), Stco({0, 8})}), kSoun);
    ASSERT_EQ(pcm.result, 0u);
    uint64_t offset = 0;
    uint32_t size = 0;
    EXPECT_EQ(pcm.stbl.GetAudioSampleRetrievalInformationFromSampleIndex(0, 1, &offset, &size), 8u);
    // Uncompressed chunks: bytes per frame (4 for this version-0 stereo
    // 16-bit description) x samples per chunk, whether the size table gives
    // a frame 1 byte or its 4 (as ffmpeg writes it).
    uint32_t bytes = 0, count = 9;
    std::vector<unsigned long> list = {1};
    ASSERT_EQ(pcm.stbl.GetAudioFrameRetrievalInformationFromChunkIndex(0, 1, &offset, &bytes, &count, &list), 0u);
    EXPECT_EQ(offset, 8u);
    EXPECT_EQ(bytes, 16u);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(list.empty());
    ReadTable framed(Stbl({SoundStsd("sowt"), Stsz(4, {}, 8), Stsc({{1, 4, 1}}), Stco({0, 16})}), kSoun);
    ASSERT_EQ(framed.result, 0u);
    ASSERT_EQ(framed.stbl.GetAudioFrameRetrievalInformationFromChunkIndex(0, 1, &offset, &bytes, nullptr, nullptr), 0u);
    EXPECT_EQ(offset, 16u);
    EXPECT_EQ(bytes, 16u);

    // A packet beyond the samples its chunk holds: two runs starting at the
    // same chunk make the map and the chunk's count disagree.
    ReadTable aac(Stbl({SoundStsd("mp4a"), Stsz(0, {5, 6, 7, 8}, 4), Stsc({{1, 2, 1}, {1, 4, 1}}), Stco({0})}), kSoun);
    ASSERT_EQ(aac.result, 0u);
    EXPECT_EQ(aac.stbl.GetAudioSampleRetrievalInformationFromSampleIndex(0, 1, &offset, &size), 0u);
    EXPECT_EQ(offset, 5u);
    EXPECT_EQ(aac.stbl.GetAudioSampleRetrievalInformationFromSampleIndex(0, 2, &offset, &size), 12u);

    // A run claiming billions of packets is refused instead of listed.
    ReadTable huge(Stbl({SoundStsd("mp4a"), Stsz(4, {}, 0xFFFFFFF0u), Stsc({{1, 0xFFFFFFF0u, 1}}), Stco({0})}), kSoun);
    ASSERT_EQ(huge.result, 0u);
    EXPECT_EQ(huge.stbl.GetAudioFrameRetrievalInformationFromChunkIndex(0, 0, &offset, &bytes, &count, &list), 1u);
}

// The chunk walk of compressed audio counts each chunk's packets as the
// sample-to-chunk atom does, whatever order its runs are in.
TEST(SampleTable, ChunkWalkAgreesWithTheRunTable) {
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        SampleTableAtom stbl(kSoun);
        ASSERT_NO_FATAL_FAILURE(PrepareCompressedAudio(stbl));
        const uint32_t runs = 1 + random() % 5;
        for (uint32_t i = 0; i < runs; ++i)
            stbl.sampleToChunk.sampleToChunkTable.emplace_back(1 + random() % 12, 1 + random() % 4, 1);
        stbl.sampleToChunk.numberOfEntries = runs;
        for (uint32_t c = 0; c < 16; ++c)
            stbl.chunkOffset.SetOffset(c * 100);
        stbl.sampleSize.SetSamplesSize(1, 1000);
        // Ask the chunks out of order so the walk starts from cached chunks.
        for (uint32_t c : {9u, 3u, 15u, 0u, 4u, 12u, 1u}) {
            uint32_t samples = 0, expected = 0;
            ASSERT_EQ(stbl.GetAudioFrameRetrievalInformationFromChunkIndex(0, c, nullptr, nullptr, &samples, nullptr),
                      0u);
            stbl.sampleToChunk.GetSamplesPerChunk(c, &expected);
            EXPECT_EQ(samples, expected) << round << " chunk " << c;
        }
        // And the packets before each chunk add up the same way.
        SampleTableAtom fresh(stbl);
        uint32_t before = 0;
        for (uint32_t c = 0; c < 16; ++c) {
            uint32_t n = 0;
            stbl.sampleToChunk.GetSamplesPerChunk(c, &n);
            before += n;
        }
        ASSERT_EQ(fresh.GetAudioFrameRetrievalInformationFromChunkIndex(0, 15, nullptr, nullptr, nullptr, nullptr), 0u);
        EXPECT_EQ(fresh.chunkSampleTotalCache.at(15).samplesThroughChunk, before) << round;
    }
}

// Packets and samples are placed alike whether they are asked in order or at
// random, and packets as the listing of their chunk places them: run tables
// in order and out of it, empty runs, sizes uniform or listed, samples
// beyond the sizes or the chunks.
TEST(SampleTable, SequentialAndRandomAccessAgree) {
    std::mt19937 random(31);
    for (int round = 0; round < 200; ++round) {
        SampleTableAtom stbl(kSoun);
        ASSERT_NO_FATAL_FAILURE(PrepareCompressedAudio(stbl));
        uint32_t first = 1;
        for (uint32_t i = 0, runs = 1 + random() % 6; i < runs; ++i) {
            first = round % 3 != 0 ? first + (i == 0 ? 0 : 1 + random() % 5) : 1 + random() % 10;
            stbl.sampleToChunk.sampleToChunkTable.emplace_back(first, random() % 5, 1);
        }
        stbl.sampleToChunk.numberOfEntries = uint32_t(stbl.sampleToChunk.sampleToChunkTable.size());
        for (uint32_t c = 0, chunks = 4 + random() % 20; c < chunks; ++c)
            stbl.chunkOffset.SetOffset(1000 * c);
        for (uint32_t i = 0, samples = random() % 60; i < samples; ++i)
            stbl.sampleSize.SetSampleSize(round % 4 == 0 ? 9 : 1 + random() % 50);

        using Answer = std::tuple<uint32_t, uint64_t, uint32_t, uint64_t, uint32_t, uint64_t, uint32_t>;
        auto ask = [](SampleTableAtom& s, uint64_t index) {
            uint64_t packetOffset = 0, chunkOffset = 0, offsetInChunk = 0;
            uint32_t packetSize = 0, chunkSize = 0, sampleSize = 0;
            const uint32_t packet =
                s.GetAudioSampleRetrievalInformationFromSampleIndex(0, index, &packetOffset, &packetSize);
            const uint32_t sample = s.GetVideoSampleRetrievalInformationFromSampleIndex(index, &chunkOffset, &chunkSize,
                                                                                        &offsetInChunk, &sampleSize);
            return Answer(packet, packetOffset, packetSize, chunkOffset + offsetInChunk, chunkSize, sample, sampleSize);
        };
        // A packet as its chunk's listing places it.
        SampleTableAtom listed(stbl);
        auto expected = [&](uint64_t index) {
            Answer answer = ask(listed, index);
            uint32_t chunk = 0, k = 0, n = 0;
            uint64_t base = 0, offset = 0;
            std::vector<unsigned long> sizes;
            listed.sampleToChunk.MapSampleToChunk(index, &chunk, &k, nullptr);
            uint32_t result = chunk == 0 ? 12
                                         : listed.GetAudioFrameRetrievalInformationFromChunkIndex(0, chunk - 1, &base,
                                                                                                  nullptr, &n, &sizes);
            if (result == 0 && (k >= n || k >= sizes.size()))
                result = 12;
            std::get<0>(answer) = result;
            std::get<1>(answer) = 0;
            std::get<2>(answer) = 0;
            if (result == 0) {
                offset = base;
                for (uint32_t i = 0; i < k; ++i)
                    offset += sizes[i];
                std::get<1>(answer) = offset;
                std::get<2>(answer) = uint32_t(sizes[k]);
            }
            return answer;
        };
        std::vector<uint64_t> indexes;
        for (uint64_t i = 0; i < 70; ++i)
            indexes.push_back(i);
        std::vector<uint64_t> shuffled = indexes;
        std::shuffle(shuffled.begin(), shuffled.end(), random);
        SampleTableAtom inOrder(stbl), atRandom(stbl);
        std::map<uint64_t, Answer> sequential;
        for (uint64_t i : indexes)
            sequential[i] = ask(inOrder, i);
        for (uint64_t i : shuffled) {
            EXPECT_EQ(ask(atRandom, i), sequential[i]) << round << " sample " << i;
            EXPECT_EQ(expected(i), sequential[i]) << round << " sample " << i;
        }
    }
}

TEST(SampleTable, AudioFramesByIndex) {
    // Version-1 description: 4 bytes per frame.
    Bytes d;
    d.u32(0).code("sowt").zeros(6).u16(1).u16(1).u16(0).u32(0).u16(2).u16(16).u16(0).u16(0).u32(48000u << 16);
    d.u32(1).u32(2).u32(4).u32(2);
    ReadTable t(Stbl({Full("stsd", Bytes().u32(1).add(d.sizeAt(0))), Stsz(1, {}, 100), Stsc({{1, 50, 1}}),
                      Stco({1000, 9000}), Stts({{100, 1}})}),
                kSoun);
    ASSERT_EQ(t.result, 0u);
    uint64_t chunkOffset = 0, offsetInChunk = 0, fileOffset = 0;
    uint32_t chunkSize = 0, frameSize = 0;
    ASSERT_EQ(t.stbl.GetAudioFrameRetrievalInformationFromFrameIndex(60, &chunkOffset, &chunkSize, &offsetInChunk,
                                                                     &frameSize),
              0u);
    EXPECT_EQ(chunkOffset, 9000u);
    EXPECT_EQ(chunkSize, 200u);
    EXPECT_EQ(offsetInChunk, 40u);
    EXPECT_EQ(frameSize, 4u);
    ASSERT_EQ(t.stbl.GetAudioFrameRetrievalInformationFromFrameIndex(60, &fileOffset, &frameSize), 0u);
    EXPECT_EQ(fileOffset, 9040u);
    // Without a sound description the frame size is unknown.
    ReadTable bare(Stbl({EmptyStsd(), Stsz(1, {}, 100), Stsc({{1, 50, 1}}), Stco({1000, 9000})}), kSoun);
    EXPECT_EQ(bare.stbl.GetAudioFrameRetrievalInformationFromFrameIndex(60, &fileOffset, &frameSize), 2u);
}

TEST(SampleTable, ReadWriteAndDrop) {
    Bytes table = Stbl({EmptyStsd(), Stsz(0, {3, 4}, 2), Stsc({{1, 2, 1}}), Stco({64}), Stts({{2, 1}}), Stss({1}),
                        Counted("ctts", {{2, 0}}), Full("sdtp", Bytes().u8(0x20).u8(0x10))});
    ReadTable t(table, kVide);
    ASSERT_EQ(t.result, 0u);
    EXPECT_EQ(t.buffer.position, int64_t(table.size()));
    EXPECT_EQ(Written(t.stbl), table.v);
    SampleTableAtom copy(t.stbl);
    EXPECT_EQ(Written(copy), table.v);

    // Children in another order, an unknown child and a "co64": read, then
    // written in the fixed order without the unknown one.
    Bytes co64 = Full("co64", Bytes().u32(1).u64(0x100000000ull));
    ReadTable other(
        Stbl({Stts({{2, 1}}), Atom("zzzz", Bytes().u32(7)), co64, Stsz(0, {3, 4}, 2), Stsc({{1, 2, 1}}), EmptyStsd()}),
        kVide);
    ASSERT_EQ(other.result, 0u);
    EXPECT_EQ(Written(other.stbl), Stbl({EmptyStsd(), Stsz(0, {3, 4}, 2), Stsc({{1, 2, 1}}), co64, Stts({{2, 1}})}).v);
    uint64_t fileOffset = 0;
    ASSERT_EQ(other.stbl.GetVideoSampleRetrievalInformationFromSampleIndex(1, &fileOffset, nullptr), 0u);
    EXPECT_EQ(fileOffset, 0x100000003ull);

    std::string dump;
    t.stbl.Cat(&dump, 0);
    EXPECT_EQ(dump.rfind("***** SampleTableAtom Begin\n", 0), 0u);
    EXPECT_NE(dump.find("|\t***** SampleDescriptionAtom Begin\n"), std::string::npos);
    EXPECT_NE(dump.find("|\t***** SampleDependenciesAtom Begin\n"), std::string::npos);
}

TEST(SampleTable, UnreadableChildrenFailTheTable) {
    const struct {
        const char* what;
        Bytes table;
    } cases[] = {
        {"sync table repeating a number", Stbl({EmptyStsd(), Stss({3, 3})})},
        {"count above the entries", Stbl({EmptyStsd(), Full("stts", Bytes().u32(5).u32(1).u32(1))})},
        {"size table shorter than its count", Stbl({Stsz(0, {1}, 2)})},
        {"description list past its end", Stbl({Full("stsd", Bytes().u32(1).u32(400).code("avc1"))})},
    };
    for (const auto& c : cases) {
        ReadTable t(c.table, kVide);
        EXPECT_EQ(t.result, 4u) << c.what;
        EXPECT_EQ(t.buffer.position, 0) << c.what;
        EXPECT_EQ(t.stbl.syncSample, nullptr) << c.what;
    }
}

TEST(SampleTable, DamagedTablesNeverCrash) {
    std::vector<uint32_t> sizes = {10, 20, 30, 40, 50, 60, 70};
    Bytes good = Stbl({SoundStsd("mp4a"), Stsz(0, sizes, 7), Stsc({{1, 2, 1}, {3, 3, 1}}), Stco({100, 200, 300}),
                       Stts({{5, 10}, {2, 20}}), Stss({1, 5})});
    std::mt19937 random(1234);
    for (int round = 0; round < 3000; ++round) {
        Bytes damaged = good;
        if (round < int(good.size())) {
            damaged.v.resize(size_t(round));
        } else {
            for (int flips = 0; flips < 3; ++flips)
                damaged.v[random() % damaged.size()] = uint8_t(random());
        }
        ReadTable t(damaged, kSoun);
        if (t.result != 0)
            continue;
        for (uint64_t i = 0; i < 12; ++i) {
            uint64_t a = 0, b = 0;
            uint32_t c = 0, d = 0;
            std::vector<unsigned long> list;
            t.stbl.GetVideoSampleRetrievalInformationFromSampleIndex(i, &a, &c, &b, &d);
            t.stbl.GetVideoSampleRetrievalInformationFromSampleTime(int64_t(i * 10), &a, &d);
            t.stbl.GetAudioFrameRetrievalInformationFromFrameIndex(i, &a, &c, &b, &d);
            t.stbl.GetAudioFrameRetrievalInformationFromChunkIndex(0, i, &a, &c, &d, &list);
            t.stbl.GetAudioSampleRetrievalInformationFromSampleIndex(0, i, &a, &d);
            uint8_t key = 0;
            t.stbl.IsKeyFrame(uint32_t(i), &key);
        }
        FileBuffer out;
        uint64_t room = t.stbl.Size();
        ASSERT_EQ(out.Alloc(room, 0, 1), 0u);
        t.stbl.Write(out);
    }
}

TEST(SampleTable, ChunkAppends) {
    SampleTableAtom stbl(kVide);
    ASSERT_EQ(stbl.PrepareForVideo(64, 48, 1, 1, 24, FourCC("avc1"), FourCC("sorv"), 0, "x"), 0u);
    EXPECT_EQ(stbl.PrepareForVideo(64, 48, 1, 1, 24, FourCC("avc1"), FourCC("sorv"), 0, "x"), 10u);
    uint32_t first[] = {100, 50, 50};
    uint32_t second[] = {80, 80};
    uint32_t durations[] = {512, 512};
    ASSERT_EQ(stbl.SetVideoChunkRetrievalInformation(1000, 3, first, 512), 0u);
    ASSERT_EQ(stbl.SetVideoChunkRetrievalInformation(2000, 2, second, durations), 0u);
    uint32_t count = 0;
    stbl.GetNumberOfSamples(&count);
    EXPECT_EQ(count, 5u);
    stbl.GetNumberOfChunks(&count);
    EXPECT_EQ(count, 2u);
    uint32_t duration = 0;
    EXPECT_EQ(stbl.GetSampleDuration(&duration), 0u);
    EXPECT_EQ(duration, 512u);
    uint64_t fileOffset = 0;
    ASSERT_EQ(stbl.GetVideoSampleRetrievalInformationFromSampleTime(4 * 512, &fileOffset, &count), 0u);
    EXPECT_EQ(fileOffset, 2080u);

    // Written and read back, it answers the same.
    std::vector<uint8_t> out = Written(stbl);
    ReadTable back(Bytes{out}, kVide);
    ASSERT_EQ(back.result, 0u);
    EXPECT_EQ(Written(back.stbl), out);
    ASSERT_EQ(back.stbl.GetVideoSampleRetrievalInformationFromSampleIndex(4, &fileOffset, &count), 0u);
    EXPECT_EQ(fileOffset, 2080u);
    EXPECT_EQ(count, 80u);

    // A size of 0 is refused before a chunk is added.
    uint32_t zero[] = {0};
    EXPECT_EQ(stbl.SetVideoChunkRetrievalInformation(3000, 1, zero, 512), 10u);
    stbl.GetNumberOfChunks(&count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(stbl.SetTimeCodeChunkRetrievalInformation(0, 0), 10u);
    EXPECT_EQ(stbl.SetKavroMetadataSampleRetrievalInformation(0, 0, 1), 10u);

    // Without a time-to-sample atom the sizes, the run and the offset are
    // appended and then 10 is returned.
    SampleTableAtom bare(kVide);
    EXPECT_EQ(bare.SetVideoChunkRetrievalInformation(7, 3, first, 512), 10u);
    bare.GetNumberOfSamples(&count);
    EXPECT_EQ(count, 3u);
    bare.GetNumberOfChunks(&count);
    EXPECT_EQ(count, 1u);
}

TEST(SampleTable, AudioAndOtherAppends) {
    SampleTableAtom pcm(kSoun);
    ASSERT_EQ(pcm.PrepareForAudio(2, 2, 16, 48000, SoundSampleDescription::sowt, SoundSampleDescription::LittleEndian),
              0u);
    ASSERT_EQ(pcm.SetAudioFramesChunkRetrievalInformation(100, 1024), 0u);
    ASSERT_EQ(pcm.SetAudioFramesChunkRetrievalInformation(4196, 1024), 0u);
    uint64_t fileOffset = 0;
    uint32_t frameSize = 0, bytes = 0;
    ASSERT_EQ(pcm.GetAudioFrameRetrievalInformationFromFrameIndex(1030, &fileOffset, &frameSize), 0u);
    EXPECT_EQ(fileOffset, 4196u + 6 * 4);
    EXPECT_EQ(frameSize, 4u);
    ASSERT_EQ(pcm.GetAudioFrameRetrievalInformationFromChunkIndex(0, 1, &fileOffset, &bytes, nullptr, nullptr), 0u);
    EXPECT_EQ(bytes, 4096u);

    SampleTableAtom aac(kSoun);
    ASSERT_EQ(aac.PrepareForAudio(2, 0, 16, 48000, SoundSampleDescription::mp4a, SoundSampleDescription::BigEndian),
              0u);
    ASSERT_EQ(aac.SetCompressedAudioChunkRetrievalInformation(0, 500, 1024, {300, 310, 320}), 0u);
    EXPECT_EQ(aac.SetCompressedAudioChunkRetrievalInformation(0, 900, 1024, {300, 0}), 10u);
    uint32_t size = 0;
    ASSERT_EQ(aac.GetAudioSampleRetrievalInformationFromSampleIndex(0, 2, &fileOffset, &size), 0u);
    EXPECT_EQ(fileOffset, 1110u);
    EXPECT_EQ(size, 320u);

    SampleTableAtom tc(FourCC("tmcd"));
    EXPECT_EQ(tc.PrepareForVideo(1, 1, 1, 1, 24, 0, 0, 0, nullptr), 10u);
    ASSERT_EQ(tc.PrepareForTimeCode(25, 1, 25), 0u);
    ASSERT_EQ(tc.SetTimeCodeChunkRetrievalInformation(48, 4), 0u);
    EXPECT_TRUE(tc.timeToSample->timeToSampleTable.empty());
    uint64_t chunkOffset = 0;
    uint32_t sampleSize = 0, scale = 0, frameDuration = 0;
    uint8_t fps = 0;
    ASSERT_EQ(tc.GetTimeCodeRetrievalInformation(&chunkOffset, nullptr, nullptr, &sampleSize), 0u);
    EXPECT_EQ(chunkOffset, 48u);
    EXPECT_EQ(sampleSize, 4u);
    tc.sampleDescription.SetTimeCodeReelName("REEL-NUMBER-ONE");
    char reel[8];
    ASSERT_EQ(tc.GetTimeCodeCalculationInformation(&scale, &frameDuration, &fps, reel, sizeof reel), 0u);
    EXPECT_EQ(scale, 25u);
    EXPECT_EQ(fps, 25);
    EXPECT_STREQ(reel, "REEL-NU");
    EXPECT_EQ(SampleTableAtom(FourCC("text")).GetTimeCodeCalculationInformation(&scale, nullptr, nullptr, nullptr, 0),
              10u);

    SampleTableAtom meta(FourCC("meta"));
    ASSERT_EQ(meta.PrepareForKavroMetadata(), 0u);
    ASSERT_EQ(meta.SetKavroMetadataSampleRetrievalInformation(64, 12, 1001), 0u);
    ASSERT_EQ(meta.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(0, &fileOffset, &size), 0u);
    EXPECT_EQ(fileOffset, 64u);
    EXPECT_EQ(size, 12u);
}

TEST(SampleTable, ReplacingWholeTables) {
    SampleTableAtom stbl(kVide);
    std::vector<SampleTableAtom::TimeToSampleTableEntry> runs = {{3, 10}, {1, 20}};
    ASSERT_EQ(stbl.SetContentsOfTimeToSampleTable(&runs), 0u);
    std::vector<SampleTableAtom::TimeToSampleTableEntry> copy;
    ASSERT_EQ(stbl.GetContentsOfTimeToSampleTable(&copy), 0u);
    ASSERT_EQ(copy.size(), 2u);
    EXPECT_EQ(copy[1].sampleDuration, 20u);
    std::set<uint32_t> keys = {1, 4};
    ASSERT_EQ(stbl.SetContentsOfSyncSampleTable(&keys), 0u);
    uint8_t key = 0;
    stbl.IsKeyFrame(3, &key);
    EXPECT_EQ(key, 1);
    std::vector<uint8_t> deps = {0x20};
    ASSERT_EQ(stbl.SetContentsOfSampleDependenciesTable(&deps), 0u);
    EXPECT_EQ(stbl.SetContentsOfCompositionOffsetTable(nullptr), 1u);
    EXPECT_NE(stbl.compositionOffsets, nullptr);  // created even for a null argument
    SampleTableAtom empty(kVide);
    std::vector<SampleTableAtom::TimeToSampleTableEntry> untouched(1);
    EXPECT_EQ(empty.GetContentsOfTimeToSampleTable(&untouched), 0u);
    EXPECT_EQ(untouched.size(), 1u);
}

// Every sample of ffmpeg-made tracks, located through the table, matches
// the packets ffprobe lists.
TEST(SampleTable, TracksMadeByFfmpegMatchTheProbe) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg missing";
    kavro::testing::TempDir dir;
    std::string file = dir.file("clip.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x64:rate=25:duration=2", "-f", "lavfi",
                                        "-i", "sine=frequency=440:sample_rate=48000:duration=2", "-c:v", "libx264",
                                        "-g", "12", "-bf", "2", "-c:a", "aac", file}));
    std::string image = kavro::testing::readFile(file);

    std::vector<uint8_t> video = TrackAtom(image, "vide", {"mdia", "minf", "stbl"});
    ReadTable v(Bytes{video}, kVide);
    ASSERT_EQ(v.result, 0u);
    auto packets = kavro::testing::probePackets(file, "v:0");
    ASSERT_EQ(packets.size(), 50u);
    uint32_t count = 0;
    v.stbl.GetNumberOfSamples(&count);
    EXPECT_EQ(count, packets.size());
    EXPECT_NE(v.stbl.compositionOffsets, nullptr);
    for (size_t i = 0; i < packets.size(); ++i) {
        uint64_t offset = 0;
        uint32_t size = 0;
        uint8_t key = 0;
        ASSERT_EQ(v.stbl.GetVideoSampleRetrievalInformationFromSampleIndex(i, &offset, &size), 0u);
        EXPECT_EQ(int64_t(offset), packets[i].pos) << i;
        EXPECT_EQ(int64_t(size), packets[i].size) << i;
        v.stbl.IsKeyFrame(uint32_t(i), &key);
        EXPECT_EQ(key != 0, packets[i].key) << i;
    }

    std::vector<uint8_t> audio = TrackAtom(image, "soun", {"mdia", "minf", "stbl"});
    ReadTable a(Bytes{audio}, kSoun);
    ASSERT_EQ(a.result, 0u);
    auto audioPackets = kavro::testing::probePackets(file, "a:0");
    ASSERT_GT(audioPackets.size(), 50u);
    for (size_t i = 0; i < audioPackets.size(); ++i) {
        uint64_t offset = 0;
        uint32_t size = 0;
        ASSERT_EQ(a.stbl.GetAudioSampleRetrievalInformationFromSampleIndex(0, i, &offset, &size), 0u) << i;
        EXPECT_EQ(int64_t(offset), audioPackets[i].pos) << i;
        EXPECT_EQ(int64_t(size), audioPackets[i].size) << i;
    }
    // Written (the description loses its unparsed atoms) and read back, the
    // table places the packets where they were.
    std::vector<uint8_t> out = Written(a.stbl);
    ReadTable back(Bytes{out}, kSoun);
    ASSERT_EQ(back.result, 0u);
    uint64_t offset = 0;
    uint32_t size = 0;
    ASSERT_EQ(back.stbl.GetAudioSampleRetrievalInformationFromSampleIndex(0, 40, &offset, &size), 0u);
    EXPECT_EQ(int64_t(offset), audioPackets[40].pos);
}

}  // namespace
