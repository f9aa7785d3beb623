// The H.264 sample tables, order maps, avcC parameter sets and single-frame
// decoding, against clips made by libx264 and what ffprobe and ffmpeg say of
// them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "H264Clips.h"
#include "kavro/importers/SXVideoToolboxLog.h"
#include "kavro/importers/SXVideoToolboxMediaAssetReader.h"
#include "kavro/importers/SXVideoToolboxRingBuffer.h"

namespace {

using h264test::Clip;
using NumberList = SXVideoToolboxRingBuffer::NumberList;
using Ring = SXVideoToolboxRingBuffer;

using H264Tables = h264test::ClipsTest;
using h264test::ReaderFor;

// Each clip must yield the frame count and IDR list that the clip record holds, plus the largest
// distance between neighbouring IDR frames. The outputs start at -1 and -7, which no clip can
// produce, so an output left unwritten fails the comparison.
TEST_F(H264Tables, QueryAssetListsTheKeyFramesFfprobeReports) {
    for (const char* name : {"bframes", "plain", "intra", "negcts"}) {
        SCOPED_TRACE(name);
        const Clip& clip = (*clips_)[name];
        int32_t frames = -1;
        int32_t largest = -7;
        NumberList idrs;
        ASSERT_EQ(Ring::QueryAsset(clip.path, &frames, &idrs, &largest), 0);
        EXPECT_EQ(frames, clip.frames());
        EXPECT_EQ(idrs, NumberList(clip.idrs.begin(), clip.idrs.end()));
        // For IDR frames at 0, 8 and 15 this gives max(8, 7) = 8. The run from the last IDR frame
        // to the end of the clip is not counted, so a clip with a single IDR frame is expected to
        // report 0.
        int64_t want = 0;
        for (size_t i = 1; i < clip.idrs.size(); ++i)
            want = std::max(want, clip.idrs[i] - clip.idrs[i - 1]);
        EXPECT_EQ(largest, want);
    }
    // All intra without a sync-sample table: every frame, groups of one.
    EXPECT_EQ((*clips_)["intra"].idrs.size(), static_cast<size_t>((*clips_)["intra"].frames()));

    NumberList idrs;
    int32_t frames = 3, largest = 3;
    // QueryAsset answers 0 for success and 1 for failure. A file that cannot be found and a null
    // IDR list are both failures, and TestFile follows the same convention.
    EXPECT_EQ(Ring::QueryAsset(clips_->folder() + "/missing.mp4", &frames, &idrs, &largest), 1);
    EXPECT_EQ(Ring::QueryAsset((*clips_)["plain"].path, &frames, nullptr, &largest), 1);
    EXPECT_EQ(Ring::TestFile((*clips_)["plain"].path), 0);
    EXPECT_EQ(Ring::TestFile(clips_->folder() + "/missing.mp4"), 1);
}

// The two tables are used in different shapes. GetSttsTable hands out runs, a count and a duration
// each, which ExpandTable unrolls to one duration per sample; the offsets from GetCttsTable are
// indexed by sample as they come.
TEST_F(H264Tables, DurationsAndOffsetsPerSampleEqualFfprobePackets) {
    for (const char* name : {"bframes", "plain", "negcts"}) {
        SCOPED_TRACE(name);
        const Clip& clip = (*clips_)[name];
        NumberList counts, durations, perSample;
        Ring::GetSttsTable(clip.path, &counts, &durations);
        Ring::ExpandTable(&counts, &durations, &perSample, clip.frames());
        ASSERT_EQ(perSample.size(), clip.packets.size());
        NumberList cttsCounts, offsets;
        // Result 1 stands for a clip without composition offsets, which is what the plain clip
        // must give, and both lists then stay empty. offsets[0] may therefore be read only when
        // the result is 0.
        const int result = Ring::GetCttsTable(clip.path, &cttsCounts, &offsets);
        // ffprobe moves decode times back by the most negative offset, so
        // its pts - dts is the file's offset plus one constant.
        const int64_t shift = result == 0 ? clip.packets[0].pts - clip.packets[0].dts - offsets[0] : 0;
        // As an example of the shift, take a file whose first offset is 0 and whose smallest is
        // -512. ffprobe then shows pts - dts = 512 for the first packet, so the shift is 512, and
        // the sample with -512 must show a difference of 0.
        for (size_t i = 0; i < clip.packets.size(); ++i) {
            EXPECT_EQ(perSample[i], clip.packets[i].duration) << i;
            if (result == 0) {
                EXPECT_EQ(offsets[i] + shift, clip.packets[i].pts - clip.packets[i].dts) << i;
            }
        }
        EXPECT_EQ(result, std::string(name) == "plain" ? 1 : 0);
        if (result == 1) {
            EXPECT_TRUE(cttsCounts.empty() && offsets.empty());
        }
    }
    // The version 1 table really holds negative offsets.
    NumberList counts, offsets;
    // Negative offsets survive only if the entries are read as signed. Taken as unsigned 32-bit
    // numbers, -512 would come out as 4294966784 and the check would fail.
    Ring::GetCttsTable((*clips_)["negcts"].path, &counts, &offsets);
    EXPECT_TRUE(std::any_of(offsets.begin(), offsets.end(), [](int64_t v) { return v < 0; }));
}

// The limit has to be applied inside a run, not just between runs: two 7s leave room for three 8s
// out of four billion, and the 9 is not reached. The huge count also does not fit a signed 32-bit
// integer, and unrolling it fully would exhaust memory.
TEST_F(H264Tables, ExpandTableStopsAtTheFrameCount) {
    const NumberList counts = {2, 4000000000LL, 3};
    const NumberList values = {7, 8, 9};
    NumberList out;
    Ring::ExpandTable(&counts, &values, &out, 5);
    EXPECT_EQ(out, (NumberList{7, 7, 8, 8, 8}));
    // With fewer values than counts, expansion ends with the last value: one value for a run of 2
    // gives two entries, though the limit is 100. A null count list then leaves those two entries
    // in place.
    NumberList shortValues = {1};
    out.clear();
    Ring::ExpandTable(&counts, &shortValues, &out, 100);
    EXPECT_EQ(out, (NumberList{1, 1}));
    Ring::ExpandTable(nullptr, &values, &out, 5);
    EXPECT_EQ(out.size(), 2u);
}

TEST_F(H264Tables, TableCopiesAndMapsTakeOnlyWhatExists) {
    Ring ring;
    // The two flags are set independently and neither implies the other. A single offset of 512
    // counts as a table without reordering, while three zeros count as no table and still raise
    // the out-of-order flag. The second copy also has to replace both answers of the first.
    const NumberList equal = {512};
    ring.makeCopyOfCttsTableForIDR(&equal);
    EXPECT_FALSE(ring.getHasOutOfOrderCompositionTimes());
    EXPECT_TRUE(ring.getHasCttsTable());
    const NumberList zeros = {0, 0, 0};
    ring.makeCopyOfCttsTableForIDR(&zeros);
    EXPECT_FALSE(ring.getHasCttsTable());
    EXPECT_TRUE(ring.getHasOutOfOrderCompositionTimes());

    const NumberList list = {10, 11, 12, 13};
    // The ctts and stts setters clamp their range to the list: a start of 2 with an end far beyond
    // it keeps the last two entries, and a start of -3 begins at entry 0. The frame position
    // setter differs, as it refuses a range that runs over and keeps its old content.
    ring.setCttsTableForIDR(&list, 2, 9);
    EXPECT_EQ(ring.cttsTable(), (NumberList{12, 13}));
    ring.setSttsTableForIDR(&list, -3, 1);
    EXPECT_EQ(ring.sttsTable(), (NumberList{10}));
    ring.setFramePositionArrayForIDR(&list, 0, 4);
    EXPECT_EQ(ring.framePositions(), list);
    ring.setFramePositionArrayForIDR(&list, 2, 6);  // past the list: unchanged
    EXPECT_EQ(ring.framePositions(), list);

    // A fresh array holds -1 in each slot, the mark for a frame without a position. Writes to slot
    // 4 of 4 and to slot -1 must be dropped, or they would land outside the array.
    ring.initFramePosInitArray(4);
    ring.SetFramePosIntValueInArray(4, 9);
    ring.SetFramePosIntValueInArray(-1, 9);
    EXPECT_EQ(ring.framePosInts(), (std::vector<int32_t>{-1, -1, -1, -1}));
    // The answer for a frame follows its slot: false while slot 1 holds -1, true once it holds 3.
    // An index outside the array is answered with false instead of being read.
    EXPECT_FALSE(ring.TestIfIDRHasOutOfOrderFrames(1));
    ring.SetFramePosIntValueInArray(1, 3);
    EXPECT_TRUE(ring.TestIfIDRHasOutOfOrderFrames(1));
    EXPECT_FALSE(ring.TestIfIDRHasOutOfOrderFrames(99));
    ring.deleteFramePosInitArray();
    EXPECT_TRUE(ring.framePosInts().empty());
}

// A group runs from its IDR frame up to, but not including, the next one, so frame 7 belongs to
// group 0 and frame 8 opens group 1. The last group has no next IDR frame and ends at the frame
// count, which is why setNumFrames must come first. Frame 99 lies past the clip and still resolves
// to the last group.
TEST_F(H264Tables, GroupAndPositionLookups) {
    Ring ring;
    ring.setNumFrames(20);
    const NumberList idrs = {0, 8, 15};
    struct Case {
        int32_t frame, first, next, group;
        bool last;
    };
    for (const Case& c : {Case{0, 0, 8, 0, false}, Case{7, 0, 8, 0, false}, Case{8, 8, 15, 1, false},
                          Case{16, 15, 20, 2, true}, Case{99, 15, 20, 2, true}}) {
        SCOPED_TRACE(c.frame);
        int32_t first = -1, next = -1, group = -1;
        EXPECT_EQ(ring.findRingBufferIDRFrames(c.frame, &first, &next, &idrs, &group), c.last);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(next, c.next);
        EXPECT_EQ(group, c.group);
    }
    // Without IDR frames there is no group to report, so the outputs keep their values. The null
    // pointers show that a caller may leave out the outputs it does not need.
    const NumberList none;
    int32_t untouched = 5;
    EXPECT_FALSE(ring.findRingBufferIDRFrames(3, &untouched, nullptr, &none, nullptr));
    EXPECT_EQ(untouched, 5);

    EXPECT_EQ(ring.findTheFrameDecodePos(3, &idrs, nullptr), -1);  // no map yet
    ring.initFramePosInitArray(20);
    for (int32_t k = 0; k < 8; ++k)
        ring.SetFrameOffsetIntValueInArray(k, (k * 3) % 8);  // a permutation of 0..7
    // The lookup asks at which place of the group a frame is stored. The eight slots hold 0, 3, 6,
    // 1, 4, 7, 2, 5, so frame 6 is at place 2. Frame 16 is in the group from 15 to 20, whose slots
    // were not filled, and gives -1.
    EXPECT_EQ(ring.findTheFrameDecodePos(6, &idrs, nullptr), 2);
    EXPECT_EQ(ring.findTheFrameDecodePos(16, &idrs, nullptr), -1);
}

// The display order of the samples of every group, from ffprobe's pts.
void ExpectMapsFollowPts(SXVideoToolboxMediaAssetReader& reader, const Clip& clip) {
    Ring ring;
    for (size_t g = 0; g < clip.idrs.size(); ++g) {
        SCOPED_TRACE(g);
        // The group is the half-open range from first to end, in sample numbers of the whole clip
        // rather than of the group.
        const auto [first, end] = clip.groupOf(g);
        std::vector<int64_t> byPts;
        for (int64_t s = first; s < end; ++s)
            byPts.push_back(s);
        // Sorting sample numbers by pts gives the expected display order. The sort is stable so
        // that samples with equal pts stay in decode order.
        std::stable_sort(byPts.begin(), byPts.end(),
                         [&](int64_t a, int64_t b) { return clip.packets[a].pts < clip.packets[b].pts; });
        NumberList positions, offsets;
        // The two lists are inverse views of one order. offsets answers which sample is shown at a
        // given place, and positions, indexed from the group's first sample, answers at which
        // place of the whole clip a sample is shown.
        reader.CalculateOutOfOrderFrameArrayForAnyIDR(static_cast<int32_t>(g), &ring, &positions, &offsets);
        ASSERT_EQ(offsets, NumberList(byPts.begin(), byPts.end()));
        ASSERT_EQ(positions.size(), static_cast<size_t>(end - first));
        for (int64_t s = first; s < end; ++s)
            EXPECT_EQ(positions[s - first], clip.displayIndex[s]) << s;
    }
}

// The clips cover reordered groups, a clip without offsets where both maps are the identity,
// groups of one frame, and negative offsets.
TEST_F(H264Tables, OrderMapsOfEveryGroupFollowThePacketsPts) {
    for (const char* name : {"bframes", "plain", "intra", "negcts"}) {
        SCOPED_TRACE(name);
        auto reader = ReaderFor((*clips_)[name]);
        ExpectMapsFollowPts(*reader, (*clips_)[name]);
    }
}

TEST_F(H264Tables, OrderMapsOfSmallTables) {
    struct Case {
        const char* name;
        NumberList durations, offsets;
        NumberList wantOffsets, wantPositions;
    };
    // The first case has composition times 1001, 4004, 2002 and 3003, the running sum of durations
    // plus the offset, so the samples show in the order 0, 2, 3, 1. In "two on one place" the
    // times are 20, 10, 10, and the tie keeps decode order. "zero duration" is the exception: its
    // times 5, 0, 0 would put sample 0 last, but decode order is expected.
    const Case cases[] = {
        {"I P B B", {1001, 1001, 1001, 1001}, {1001, 3003, 0, 0}, {0, 2, 3, 1}, {0, 3, 1, 2}},
        {"no offsets", {1, 1, 1}, {}, {0, 1, 2}, {0, 1, 2}},
        // Places outside the work array, or shared: composition-time order.
        {"negative place", {10, 10, 10}, {0, -20, 0}, {1, 0, 2}, {1, 0, 2}},
        {"two on one place", {10, 10, 10}, {20, 0, -10}, {1, 2, 0}, {2, 0, 1}},
        {"past 19 frames", {1, 1, 1}, {25, 0, 0}, {1, 2, 0}, {2, 0, 1}},
        {"a gap", {10, 10, 10}, {0, 20, 20}, {0, 1, 2}, {0, 1, 2}},
        {"zero duration", {0, 0, 0}, {5, 0, 0}, {0, 1, 2}, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SXVideoToolboxMediaAssetReader reader;
        reader.setValuesLite(8, 8, static_cast<uint32_t>(c.durations.size()), 1, 25);
        // One run of length 1 per offset, so that a case can list its offsets sample by sample.
        // Without offsets both lists are empty.
        NumberList counts(c.offsets.size(), 1);
        reader.setSampleTables({0}, c.durations, counts, c.offsets);
        Ring ring;
        NumberList positions, offsets;
        reader.CalculateOutOfOrderFrameArrayForAnyIDR(0, &ring, &positions, &offsets);
        EXPECT_EQ(offsets, c.wantOffsets);
        EXPECT_EQ(positions, c.wantPositions);
        // A null ring, and group numbers on either side of the only group, 0, must return before
        // the output list is touched. The 42 would otherwise be cleared or replaced.
        NumberList untouched = {42};
        reader.CalculateOutOfOrderFrameArrayForAnyIDR(0, nullptr, &untouched, nullptr);
        reader.calculateOutOfOrderFrameArrayForIDRN(-1, &untouched, nullptr, 0, nullptr);
        reader.calculateOutOfOrderFrameArrayForIDRN(1, &untouched, nullptr, 0, nullptr);
        EXPECT_EQ(untouched, NumberList{42});
    }
}

TEST_F(H264Tables, ProcessGPUOutOfOrderFramesMapsTheGroupAndTheNextOnce) {
    const Clip& clip = (*clips_)["bframes"];
    // A second group is required, since the call has to map the next group along with the current
    // one.
    ASSERT_GE(clip.idrs.size(), 2u);
    auto reader = ReaderFor(clip);
    Ring ring;
    // The slots are indexed by sample number over the whole clip, so the array is sized for all
    // frames before anything is mapped.
    ring.initFramePosInitArray(static_cast<int32_t>(clip.frames()));
    reader->ProcessGPUOutOfOrderFrames(1, &ring);
    for (int64_t s = 0; s < clip.frames(); ++s)
        EXPECT_EQ(ring.framePosInts()[s], clip.displayIndex[s]) << s;
    // Marked as mapped: a second call stores nothing.
    ring.SetFramePosIntValueInArray(2, 77);
    // If the group were mapped again, the display index of sample 2 would overwrite the 77.
    reader->ProcessGPUOutOfOrderFrames(1, &ring);
    EXPECT_EQ(ring.framePosInts()[2], 77);
}

// Builds small records by hand and checks three things: a whole record is split into its sets, a
// record without SPS parses but cannot start a decoder, and a truncated record is refused.
TEST_F(H264Tables, AvcCRecordsAreReadWithinTheirBounds) {
    const std::vector<uint8_t> sps = {0x67, 0x64, 0x00, 0x0A, 0xAC};
    const std::vector<uint8_t> pps = {0x68, 0xEE, 0x3C, 0x80};
    auto record = [&](uint8_t spsByte, bool withPps) {
        std::vector<uint8_t> r = {1, 0x64, 0, 0x0A, 0xFF, spsByte};
        // The low five bits of this byte are the SPS count, so 0xE1 announces one set and 0xE0
        // none. Each set follows a two-byte length with the high byte first. The whole record is 6
        // + 2 + 5 + 1 + 2 + 4 = 20 bytes long.
        if ((spsByte & 0x1F) == 1) {
            r.push_back(0);
            r.push_back(static_cast<uint8_t>(sps.size()));
            r.insert(r.end(), sps.begin(), sps.end());
        }
        r.push_back(withPps ? 1 : 0);
        if (withPps) {
            r.push_back(0);
            r.push_back(static_cast<uint8_t>(pps.size()));
            r.insert(r.end(), pps.begin(), pps.end());
        }
        return r;
    };
    SXVideoToolboxMediaAssetReader one;
    auto full = record(0xE1, true);
    EXPECT_TRUE(one.parseAvcCBufferValues(full.data(), full.size()));
    EXPECT_EQ(one.getNumberOfSPS(), 1u);
    EXPECT_EQ(one.getNumberOfPPS(), 1u);
    EXPECT_EQ(*one.getFirstSPS(), sps);

    SXVideoToolboxMediaAssetReader none;
    auto empty = record(0xE0, true);
    // A count of zero is well-formed, so parsing succeeds. The session must still fail, because a
    // decoder cannot be described without an SPS.
    EXPECT_TRUE(none.parseAvcCBufferValues(empty.data(), empty.size()));
    EXPECT_EQ(none.getNumberOfSPS(), 0u);
    EXPECT_FALSE(none.createDecompressionSession());

    // Every cut of the record: no read past it, and only whole sets kept.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        // The copy holds exactly the cut length, so a read past the cut leaves the buffer instead
        // of finding the rest of the full record.
        std::vector<uint8_t> shortRecord(full.begin(), full.begin() + cut);
        SXVideoToolboxMediaAssetReader reader;
        EXPECT_FALSE(reader.parseAvcCBufferValues(shortRecord.data(), shortRecord.size()));
        // One set alone may remain: a cut at 13 ends right after the SPS, which is then complete,
        // while the PPS is absent. Both counts at 1 would mean that a partial set was accepted.
        EXPECT_FALSE(reader.getNumberOfPPS() == 1 && reader.getNumberOfSPS() == 1);
        EXPECT_FALSE(reader.createDecompressionSession());
    }
}

TEST_F(H264Tables, SingleFramesDecodeLikeFfmpeg) {
    const Clip& clip = (*clips_)["bframes"];
    // Four bytes per BGRA pixel. The cast comes first so that the product is computed in size_t
    // and not in int.
    const size_t frameBytes = size_t(clip.width) * clip.height * 4;
    const auto reference = clips_->frames("bframes", "bgra", frameBytes);
    // The reference is indexed by display position below, so there has to be one picture per
    // sample.
    ASSERT_EQ(reference.size(), clip.packets.size());
    auto reader = ReaderFor(clip);
    ASSERT_TRUE(reader->createDecoder());
    QuickTimeReader<SyncFileReader> file;
    ASSERT_EQ(file.Open(clip.path.c_str()), 0u);
    // The thumbnail path: from the group's IDR frame to the sample, only the
    // last one output.
    for (int64_t target : {int64_t{0}, int64_t{3}, clip.idrs[1] + 2}) {
        SCOPED_TRACE(target);
        // upper_bound finds the first IDR frame after the target, and the one before it is the
        // last at or before the target. With IDR frames at 0 and 8, target 10 starts at 8, and
        // target 8 would start at itself. Starting there makes the one decoder reusable for all
        // targets, as an IDR frame needs no earlier picture.
        const int64_t idr = *std::prev(std::upper_bound(clip.idrs.begin(), clip.idrs.end(), target));
        for (int64_t s = idr; s <= target; ++s) {
            QuickTimeMediaSampleBuffer sample;
            ASSERT_EQ(file.ReadVideoSampleAtSampleIndex(static_cast<uint64_t>(s), sample), 0u);
            // Has to be set before the sample is decoded. Samples before the target are needed as
            // references but must yield no picture.
            reader->setProcessBufferOnly(s != target);
            reader->decodeFrame(sample.Begin(), static_cast<long>(sample.length));
            if (s != target) {
                // The sizes must be 0 even when an earlier target left a picture behind, so a
                // decode without output also drops the previous one.
                EXPECT_EQ(reader->getWidth(), 0u);
                EXPECT_EQ(reader->getBytesPerRow(), 0u);
            }
        }
        ASSERT_EQ(reader->getWidth(), static_cast<uint32_t>(clip.width));
        ASSERT_EQ(reader->getHeight(), static_cast<uint32_t>(clip.height));
        // Samples are read in decode order while the reference pictures are in display order, so
        // the target's number has to be translated.
        const std::string& want = reference[clip.displayIndex[target]];
        const uint8_t* got = reader->getDecodedOutDataVoidPtr();
        ASSERT_NE(got, nullptr);
        // Compared row by row because the decoder's rows may be padded beyond width * 4 bytes,
        // while the reference is tightly packed.
        for (int y = 0; y < clip.height; ++y)
            ASSERT_EQ(0,
                      std::memcmp(got + y * reader->getBytesPerRow(), want.data() + y * clip.width * 4, clip.width * 4))
                << "row " << y;
    }
    file.Close();
}

}  // namespace
