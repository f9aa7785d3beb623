/*
 * Checks how media information atoms for video, sound and the remaining track kinds answer the
 * shared query interface, and how they are prepared, read and written. A factory builds atoms in
 * fixed shapes, and a table of lambdas asks the same questions of each shape and compares status
 * codes. Further tests look at the values behind a successful status, at parsing hand-built "minf"
 * bytes, and at the rules for preparing an atom once and then filling its sample table. The last
 * test reads tracks from a movie that ffmpeg writes on the spot. Atoms are built anew inside the
 * tests, so none is shared between them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "MovieTestSupport.h"
#include "kavro/quicktime/MediaInformationAtoms.h"
#include "kavro/testing/Support.h"

using namespace SorvexQuickTime64Atom;
using namespace movietest;

namespace {

// The six shapes the query table is asked of: each kind without and with a
// sample table holding one chunk.
enum Shape { VideoBare, VideoTable, SoundBare, SoundTable, BaseBare, BaseTable, kShapes };
// Indexed by Shape, so the order must follow the enum; a new shape needs a name here, a case in
// Make and a further column in every expected row.
const char* const kShapeNames[kShapes] = {"video", "video+stbl", "sound", "sound+stbl", "base", "base+stbl"};

// Returns a new atom that the caller owns. The checks inside are EXPECT rather than ASSERT because
// gtest's ASSERT macros return without a value and so do not compile in a function that returns
// one. The table shapes must be prepared first, since preparation is what creates the sampleTable
// used on the next line.
std::unique_ptr<MediaInformationAtom> Make(Shape shape) {
    switch (shape) {
        case VideoBare:
            return std::make_unique<VideoMediaInformationAtom>();
        case VideoTable: {
            auto v = std::make_unique<VideoMediaInformationAtom>();
            EXPECT_EQ(v->PrepareForVideo(64, 48, 1, 1, 24, FourCC("avc1"), FourCC("sorv"), 0, "x"), 0u);
            // With the chunk at 1000, the three samples start at 1000, 1100 and 1160. Other tests
            // rely on these numbers: time 600 lies past one duration of 512, so it falls in the
            // second sample.
            uint32_t sizes[] = {100, 60, 60};
            EXPECT_EQ(v->sampleTable->SetVideoChunkRetrievalInformation(1000, 3, sizes, 512), 0u);
            return v;
        }
        case SoundBare:
            return std::make_unique<SoundMediaInformationAtom>();
        case SoundTable: {
            auto s = std::make_unique<SoundMediaInformationAtom>();
            EXPECT_EQ(
                s->PrepareForAudio(2, 0, 16, 48000, SoundSampleDescription::mp4a, SoundSampleDescription::BigEndian),
                0u);
            // Two packets of 300 and 310 bytes from 5000 on, so the second one starts at 5300.
            EXPECT_EQ(s->sampleTable->SetCompressedAudioChunkRetrievalInformation(0, 5000, 1024, {300, 310}), 0u);
            return s;
        }
        case BaseBare:
            return std::make_unique<BaseMediaInformationAtom>();
        case BaseTable:
        // Sharing the last case with default gives every path through the switch a return value.
        default: {
            auto b = std::make_unique<BaseMediaInformationAtom>();
            EXPECT_EQ(b->PrepareForTimeCode(2500, 100, 25), 0u);
            EXPECT_EQ(b->sampleTable->SetTimeCodeChunkRetrievalInformation(48, 4), 0u);
            return b;
        }
    }
}

// One query and its expected answer for the six shapes. The answer is a status code for most rows,
// but GetActualType returns a type code and HasSampleTableAtom a bool widened to a number, so 1 in
// that last row means yes and not an error.
struct Row {
    const char* query;
    std::function<uint32_t(MediaInformationAtom&)> ask;
    // Positions follow Shape: a bare kind and then the same kind with its table, for video, sound
    // and base.
    uint32_t expected[kShapes];
};

TEST(MediaInformation, QueriesByKind) {
    // These variables are captured by reference and shared by the rows. What one query writes is
    // still there when the next one runs, so a row should be judged by its status and not by the
    // contents left here.
    uint64_t u64 = 0, u64b = 0;
    uint32_t u32 = 0, u32b = 0;
    uint16_t u16 = 0, u16b = 0, u16c = 0;
    uint8_t u8 = 0;
    int64_t time = 0;
    char reel[16];
    std::set<uint32_t> numbers = {1};
    std::vector<MediaInformationAtom::CompositionOffsetsTableEntry> offsets(1);
    std::vector<uint8_t> deps = {0x10};
    std::vector<MediaInformationAtom::TimeToSampleTableEntry> runs = {{1, 512}};
    std::vector<unsigned long> sizes;
    MediaInformationAtom::ColorParameterType kind{};
    using M = MediaInformationAtom&;

    // In the status rows 2 is the answer of a shape that does not support the query or lacks the
    // table for it, and 1 that of a null output pointer. The null rows also fix which check wins:
    // SampleIndex(null) gives 2 on a bare video atom but 1 once there is a table, so the missing
    // table is reported first, while IsKeyFrame(null) gives 1 on bare video and sound too. Several
    // queries succeed on bare video with 0, so 0 does not prove that a table exists.
    const Row rows[] = {
        // query                                  video  +stbl  sound +stbl  base  +stbl
        {"GetActualType", [&](M m) { return m.GetActualType(); }, {0, kVide, 0, kSoun, 0, kTmcd}},
        {"BuildOptimizationTable", [&](M m) { return m.BuildOptimizationTable(true); }, {0, 0, 0, 0, 2, 2}},
        {"VideoFromTime/5",
         [&](M m) { return m.GetVideoSampleRetrievalInformationFromSampleTime(0, &u64, &u32, &u64b, &u32b); },
         {2, 0, 2, 2, 2, 2}},
        {"VideoFromTime/3",
         [&](M m) { return m.GetVideoSampleRetrievalInformationFromSampleTime(600, &u64, &u32); },
         {2, 0, 2, 2, 2, 2}},
        {"VideoFromIndex/5",
         [&](M m) { return m.GetVideoSampleRetrievalInformationFromSampleIndex(2, &u64, &u32, &u64b, &u32b); },
         {2, 0, 2, 2, 2, 2}},
        {"VideoFromIndex/3",
         [&](M m) { return m.GetVideoSampleRetrievalInformationFromSampleIndex(2, &u64, &u32); },
         {2, 0, 2, 2, 2, 2}},
        {"AudioFromFrame/5",
         [&](M m) { return m.GetAudioFrameRetrievalInformationFromFrameIndex(1, &u64, &u32, &u64b, &u32b); },
         {2, 2, 2, 0, 2, 2}},
        {"AudioFromFrame/3",
         [&](M m) { return m.GetAudioFrameRetrievalInformationFromFrameIndex(1, &u64, &u32); },
         {2, 2, 2, 0, 2, 2}},
        {"AudioFromChunk",
         [&](M m) { return m.GetAudioFrameRetrievalInformationFromChunkIndex(0, 0, &u64, &u32, &u32b, &sizes); },
         {2, 2, 2, 0, 2, 2}},
        {"AudioPacket",
         [&](M m) { return m.GetAudioSampleRetrievalInformationFromSampleIndex(0, 1, &u64, &u32); },
         {2, 2, 2, 0, 2, 2}},
        {"IsKeyFrame", [&](M m) { return m.IsKeyFrame(0, &u8); }, {0, 0, 0, 0, 2, 2}},
        {"IsKeyFrame(null)", [&](M m) { return m.IsKeyFrame(0, nullptr); }, {1, 1, 1, 1, 2, 2}},
        {"GetContentsOfSyncSampleTable",
         [&](M m) { return m.GetContentsOfSyncSampleTable(&numbers); },
         {0, 3, 9, 9, 2, 2}},
        {"SetContentsOfSyncSampleTable",
         [&](M m) { return m.SetContentsOfSyncSampleTable(&numbers); },
         {0, 0, 9, 9, 2, 2}},
        {"AppendContentsOfSyncSampleTable",
         [&](M m) { return m.AppendContentsOfSyncSampleTable(&numbers); },
         {0, 3, 9, 9, 2, 2}},
        {"GetContentsOfCompositionOffsetTable",
         [&](M m) { return m.GetContentsOfCompositionOffsetTable(&offsets); },
         {0, 0, 9, 9, 2, 2}},
        {"SetContentsOfCompositionOffsetTable",
         [&](M m) { return m.SetContentsOfCompositionOffsetTable(&offsets); },
         {0, 0, 9, 9, 2, 2}},
        {"AppendContentsOfCompositionOffsetTable",
         [&](M m) { return m.AppendContentsOfCompositionOffsetTable(&offsets); },
         {0, 3, 9, 9, 2, 2}},
        {"GetContentsOfSampleDependenciesTable",
         [&](M m) { return m.GetContentsOfSampleDependenciesTable(&deps); },
         {0, 0, 9, 9, 2, 2}},
        {"SetContentsOfSampleDependenciesTable",
         [&](M m) { return m.SetContentsOfSampleDependenciesTable(&deps); },
         {0, 0, 9, 9, 2, 2}},
        {"AppendContentsOfSampleDependenciesTable",
         [&](M m) { return m.AppendContentsOfSampleDependenciesTable(&deps); },
         {0, 3, 2, 2, 2, 2}},
        {"GetContentsOfTimeToSampleTable",
         [&](M m) { return m.GetContentsOfTimeToSampleTable(&runs); },
         {0, 0, 0, 0, 2, 2}},
        {"SetContentsOfTimeToSampleTable",
         [&](M m) { return m.SetContentsOfTimeToSampleTable(&runs); },
         {0, 0, 9, 9, 2, 2}},
        {"AppendContentsOfTimeToSampleTable",
         [&](M m) { return m.AppendContentsOfTimeToSampleTable(&runs); },
         {0, 0, 2, 2, 2, 2}},
        {"SampleIndex", [&](M m) { return m.SampleIndex(600, &u32); }, {2, 0, 2, 0, 2, 2}},
        {"SampleIndex(null)", [&](M m) { return m.SampleIndex(600, nullptr); }, {2, 1, 2, 1, 2, 2}},
        {"SampleTime", [&](M m) { return m.SampleTime(1, &time); }, {2, 0, 2, 0, 2, 2}},
        {"GetMinimumAndMaximumDuration",
         [&](M m) { return m.GetMinimumAndMaximumDuration(&u32, &u32b); },
         {2, 0, 2, 0, 2, 2}},
        {"GetDataFormat", [&](M m) { return m.GetDataFormat(&u32); }, {2, 0, 2, 0, 2, 2}},
        {"GetVideoSampleSize", [&](M m) { return m.GetVideoSampleSize(1, &u32); }, {2, 0, 2, 2, 2, 2}},
        {"GetNumberOfSamples", [&](M m) { return m.GetNumberOfSamples(&u32); }, {2, 0, 2, 0, 2, 0}},
        {"GetNumberOfSamples(null)", [&](M m) { return m.GetNumberOfSamples(nullptr); }, {2, 1, 2, 1, 2, 1}},
        {"GetNumberOfChunks", [&](M m) { return m.GetNumberOfChunks(&u32); }, {2, 0, 2, 0, 2, 0}},
        {"GetSampleDuration", [&](M m) { return m.GetSampleDuration(&u32); }, {2, 0, 2, 0, 2, 2}},
        {"GetNumAudioChannels", [&](M m) { return m.GetNumAudioChannels(&u32); }, {2, 2, 2, 0, 2, 2}},
        {"GetAudioSampleRate", [&](M m) { return m.GetAudioSampleRate(&u32); }, {2, 2, 2, 0, 2, 2}},
        {"GetAudioBytesPerSample", [&](M m) { return m.GetAudioBytesPerSample(&u32); }, {2, 2, 2, 0, 2, 2}},
        {"GetAudioBitsPerSample", [&](M m) { return m.GetAudioBitsPerSample(&u16); }, {2, 2, 2, 0, 2, 2}},
        {"GetAudioFrameSize", [&](M m) { return m.GetAudioFrameSize(&u32); }, {2, 2, 2, 0, 2, 2}},
        {"GetAudioEndian", [&](M m) { return m.GetAudioEndian(&u16); }, {2, 2, 2, 0, 2, 2}},
        {"GetColorMatrix", [&](M m) { return m.GetColorMatrix(&u16, &u16b, &u16c); }, {2, 0, 2, 2, 2, 2}},
        {"SetColorParameterType",
         [&](M m) { return m.SetColorParameterType(VideoSampleDescription::ColorAtom::nclx); },
         {2, 0, 2, 2, 2, 2}},
        {"GetColorParameterType", [&](M m) { return m.GetColorParameterType(&kind); }, {2, 0, 2, 2, 2, 2}},
        {"GetPixelAspectRatio", [&](M m) { return m.GetPixelAspectRatio(&u32, &u32b); }, {2, 0, 2, 2, 2, 2}},
        {"GetTimeCodeCalculationInformation",
         [&](M m) { return m.GetTimeCodeCalculationInformation(&u32, &u32b, &u8, reel, sizeof reel); },
         {2, 2, 2, 2, 2, 0}},
        {"GetTimeCodeRetrievalInformation",
         [&](M m) { return m.GetTimeCodeRetrievalInformation(&u64, &u32, &u64b, &u32b); },
         {2, 2, 2, 2, 2, 0}},
        {"TextFromIndex/5",
         [&](M m) { return m.GetTextSampleRetrievalInformationFromSampleIndex(0, &u64, &u32, &u64b, &u32b); },
         {2, 2, 2, 2, 2, 0}},
        {"TextFromIndex/3",
         [&](M m) { return m.GetTextSampleRetrievalInformationFromSampleIndex(0, &u64, &u32); },
         {2, 2, 2, 2, 2, 0}},
        {"TelemetryFromIndex/5",
         [&](M m) { return m.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(0, &u64, &u32, &u64b, &u32b); },
         {2, 2, 2, 2, 2, 0}},
        {"TelemetryFromIndex/3",
         [&](M m) { return m.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(0, &u64, &u32); },
         {2, 2, 2, 2, 2, 0}},
        {"HasSampleTableAtom", [&](M m) { return uint32_t(m.HasSampleTableAtom()); }, {0, 1, 0, 1, 0, 1}},
        {"GetTimeCodeTimeScale", [&](M m) { return m.GetTimeCodeTimeScale(&u32); }, {2, 2, 2, 2, 10, 0}},
        {"GetTimeCodeFrameDuration", [&](M m) { return m.GetTimeCodeFrameDuration(&u32); }, {2, 2, 2, 2, 10, 0}},
        {"GetTimeCodeNumberOfRealFramesPerSecond",
         [&](M m) { return m.GetTimeCodeNumberOfRealFramesPerSecond(&u8); },
         {2, 2, 2, 2, 10, 0}},
    };
    for (const Row& row : rows) {
        for (int shape = 0; shape < kShapes; ++shape) {
            // A new atom for each pair of query and shape keeps the Set and Append rows from
            // changing what later rows see. Append on sync samples expects 3, for example, which
            // holds for a table that no earlier Set row has touched.
            std::unique_ptr<MediaInformationAtom> atom = Make(Shape(shape));
            EXPECT_EQ(row.ask(*atom), row.expected[shape]) << row.query << " on " << kShapeNames[shape];
        }
    }
    // The plain interface answers 2 to everything.
    MediaInformationAtom plain;
    // These two return a value rather than a status, so their answers here are 0 and false instead
    // of 2.
    EXPECT_EQ(plain.GetActualType(), 0u);
    EXPECT_FALSE(plain.HasSampleTableAtom());
    EXPECT_EQ(plain.GetNumberOfSamples(&u32), 2u);
}

TEST(MediaInformation, AnswersCarryTheTablesValues) {
    auto video = Make(VideoTable);
    uint64_t offset = 0;
    uint32_t size = 0, count = 0;
    // Time 600 divided by the duration 512 gives sample 1, whose offset is 1000 + 100 = 1100 and
    // whose size is 60.
    ASSERT_EQ(video->GetVideoSampleRetrievalInformationFromSampleTime(600, &offset, &size), 0u);
    EXPECT_EQ(offset, 1100u);
    EXPECT_EQ(size, 60u);
    uint8_t key = 0;
    // Without a sample table the call succeeds and reports a key frame, even for index 5, which no
    // table backs.
    EXPECT_EQ(Make(VideoBare)->IsKeyFrame(5, &key), 0u);
    EXPECT_EQ(key, 1);
    // Two entries go in and two must come out: on a bare video atom the call returns 0 without
    // clearing or filling the vector. A caller cannot take 0 to mean that the contents are fresh.
    std::vector<MediaInformationAtom::CompositionOffsetsTableEntry> untouched(2);
    EXPECT_EQ(Make(VideoBare)->GetContentsOfCompositionOffsetTable(&untouched), 0u);
    EXPECT_EQ(untouched.size(), 2u);

    auto sound = Make(SoundTable);
    // Packet 1 of chunk 0 starts after the 300 bytes of packet 0, at 5000 + 300 = 5300.
    ASSERT_EQ(sound->GetAudioSampleRetrievalInformationFromSampleIndex(0, 1, &offset, &size), 0u);
    EXPECT_EQ(offset, 5300u);
    EXPECT_EQ(size, 310u);
    sound->GetAudioSampleRate(&count);
    EXPECT_EQ(count, 48000u);
    // The extension query is called through the concrete class; the cast is valid because Make
    // builds a SoundMediaInformationAtom for this shape.
    auto* soundKind = static_cast<SoundMediaInformationAtom*>(sound.get());
    uint64_t length = 0;
    // The same arguments give 1 on the prepared atom and 2 on one without a sample table, so the
    // absent table takes precedence over the null buffer.
    EXPECT_EQ(soundKind->GetSoundSampleDescriptionExtension(FourCC("esds"), nullptr, 0, &length), 1u);
    EXPECT_EQ(SoundMediaInformationAtom().GetSoundSampleDescriptionExtension(FourCC("esds"), nullptr, 0, &length), 2u);

    auto base = Make(BaseTable);
    uint32_t scale = 0, duration = 0;
    uint8_t fps = 0;
    char reel[4];
    ASSERT_EQ(base->GetTimeCodeCalculationInformation(&scale, &duration, &fps, reel, sizeof reel), 0u);
    // The prepared values come back unchanged, and they agree with each other: 2500 units per
    // second at 100 units per frame make 25 frames per second.
    EXPECT_EQ(scale, 2500u);
    EXPECT_EQ(duration, 100u);
    EXPECT_EQ(fps, 25);
    EXPECT_STREQ(reel, "");
}

// Reads bytes into an atom during construction and keeps the buffer and status, so a test can
// check both the result and where the read stopped. The atom itself is changed in place and stays
// with the caller.
struct ReadMinf {
    FileBuffer buffer;
    uint32_t result = 0;
    ReadMinf(MediaInformationAtom& atom, const Bytes& bytes, uint32_t subtype = 0) {
        Load(buffer, bytes.v);
        // A subtype of 0 selects the overload without one, as used for video and sound. Base atoms
        // serve several track kinds, so the tests name the kind for them.
        result = subtype ? atom.Read(buffer, subtype) : atom.Read(buffer);
    }
};

// The body is 4 + 4 * 2 = 12 bytes; with the 8 byte atom header that makes the 20 bytes counted in
// the size check below.
Bytes Vmhd() {
    return Atom("vmhd", Bytes().u32(1).u16(0x40).u16(0x8000).u16(0x8000).u16(0x8000));
}

TEST(MediaInformation, ReadingAndWritingTheKinds) {
    // A video "minf" without "vmhd" fails.
    VideoMediaInformationAtom noHeader;
    ReadMinf failed(noHeader, Atom("minf", Bytes().add(Atom("zzzz", Bytes()))));
    EXPECT_EQ(failed.result, 4u);
    // A failed read puts the position back where it began, so the caller still stands at the start
    // of the atom.
    EXPECT_EQ(failed.buffer.position, 0);

    // Without "hdlr": written with the default handler; an unknown child is
    // not written back.
    VideoMediaInformationAtom video;
    ReadMinf read(video, Atom("minf", Bytes().add(Atom("zzzz", Bytes().u32(1))).add(Vmhd())));
    ASSERT_EQ(read.result, 0u);
    // A missing "stbl" is accepted and leaves the pointer null, so code that uses sampleTable
    // after a successful read must still check it.
    EXPECT_EQ(video.sampleTable, nullptr);
    std::vector<uint8_t> out = Written(video);
    // The "minf" header takes 8 bytes, "vmhd" 20 and the default "hdlr" 33, which leaves no room
    // for the unknown child.
    EXPECT_EQ(out.size(), 8u + 20u + 33u);
    std::string text(out.begin(), out.end());
    EXPECT_EQ(text.find("zzzz"), std::string::npos);
    // The length 20 is given because the text holds zero bytes; without it the string would end
    // after "hdlr" and the search would prove much less.
    EXPECT_NE(text.find(std::string("hdlr\0\0\0\0mhlrvideappl", 20)), std::string::npos);

    // A base "minf" without "gmhd" reads and is written with a default one.
    BaseMediaInformationAtom base;
    ReadMinf baseRead(base, Atom("minf", Bytes()), FourCC("text"));
    ASSERT_EQ(baseRead.result, 0u);
    std::vector<uint8_t> baseOut = Written(base);
    // Besides the 8 byte header there are just the 32 bytes of the default "gmhd". Unlike the
    // video kind, no default handler is added here.
    EXPECT_EQ(baseOut.size(), 8u + 32u);
    BaseMediaInformationAtom again;
    ReadMinf baseBack(again, Bytes{baseOut}, FourCC("text"));
    ASSERT_EQ(baseBack.result, 0u);
    EXPECT_EQ(Written(again), baseOut);

    // A present but unreadable child fails the read and is dropped.
    VideoMediaInformationAtom broken;
    // The "stss" announces 9 entries and then ends, so the sample table cannot be read. This
    // differs from having no "stbl": absence is accepted, but damage fails the whole read.
    ReadMinf brokenRead(broken,
                        Atom("minf", Bytes().add(Vmhd()).add(Atom("stbl", Atom("stss", Bytes().u32(0).u32(9))))));
    EXPECT_EQ(brokenRead.result, 4u);
    EXPECT_EQ(broken.sampleTable, nullptr);

    // Dumps open with the kind and hold the plain block.
    std::string dump;
    video.Cat(&dump, 0);
    // Searching backwards from position 0 can match just at the very start, so a result of 0 means
    // that the dump begins with this text.
    EXPECT_EQ(dump.rfind("***** VideoMediaInformationAtom Begin\n|\t***** MediaInformationAtom Begin\n", 0), 0u);
    EXPECT_NE(dump.find("|\t***** HandlerReferenceAtom Begin\n"), std::string::npos);
}

TEST(MediaInformation, Preparation) {
    VideoMediaInformationAtom video;
    ASSERT_EQ(video.PrepareForVideo(64, 48, 1, 1, 24, FourCC("avc1"), FourCC("sorv"), 0, "x"), 0u);
    // Preparing an atom that is already prepared is refused with 10.
    EXPECT_EQ(video.PrepareForVideo(64, 48, 1, 1, 24, FourCC("avc1"), FourCC("sorv"), 0, "x"), 10u);
    ASSERT_NE(video.dataInformation, nullptr);
    EXPECT_EQ(video.dataInformation->dataReference.numberOfEntries, 1u);
    // PrepareForVideo does create sampleTable, and Make uses it straight afterwards, yet this
    // answer stays false until the table has content. The row for HasSampleTableAtom expects 1 on
    // the same preparation followed by a chunk. Test the pointer, not this call, to learn whether
    // the object exists.
    EXPECT_FALSE(video.HasSampleTableAtom());
    const uint8_t avcc[] = {1, 2, 3};
    EXPECT_EQ(video.SetAVCCAtom(AVCCAtom(avcc, sizeof avcc)), 0u);

    VideoMediaInformationAtom lone;
    // On an atom that was never prepared the call creates the sample table itself, along with one
    // sample description to hold the atom.
    EXPECT_EQ(lone.SetAVCCAtom(AVCCAtom(avcc, sizeof avcc)), 0u);
    ASSERT_NE(lone.sampleTable, nullptr);
    EXPECT_EQ(lone.sampleTable->sampleDescription.entryCount, 1u);

    SoundMediaInformationAtom sound;
    // The cast passes a codec code that is refused with 1. The refusal must come before anything
    // is stored, because the same atom is prepared successfully just below; a half-made state
    // would turn that second call into a 10.
    EXPECT_EQ(sound.PrepareForAudio(2, 2, 16, 48000, SoundSampleDescription::SupportedCodecFormats(FourCC("alac")),
                                    SoundSampleDescription::BigEndian),
              1u);
    EXPECT_EQ(sound.sampleTable, nullptr);
    EXPECT_EQ(sound.dataInformation, nullptr);
    ASSERT_EQ(sound.PrepareForAudio(2, 2, 16, 48000, SoundSampleDescription::twos, SoundSampleDescription::BigEndian),
              0u);
    EXPECT_EQ(sound.handlerReference.componentSubtype, FourCC("soun"));
    const uint8_t esds[] = {9, 9};
    EXPECT_EQ(sound.SetGenericSoundCompressionAtom(GenericSoundCompressionAtom(esds, sizeof esds)), 0u);

    BaseMediaInformationAtom tc;
    ASSERT_EQ(tc.PrepareForTimeCode(30000, 1001, 30), 0u);
    // The handler stored here is the data handler, "dhlr" with "alis", and not the track kind. The
    // kind has to be asked through GetActualType, which gives "tmcd" for an atom prepared this way
    // and given a chunk.
    EXPECT_EQ(tc.handlerReference->componentType, FourCC("dhlr"));
    EXPECT_EQ(tc.handlerReference->componentSubtype, FourCC("alis"));
    EXPECT_NE(tc.baseMediaInformationHeader.timeCodeMediaHandler, nullptr);
    EXPECT_EQ(tc.PrepareForTimeCode(30000, 1001, 30), 10u);
    // A second preparation on a cleared atom fails in the header step and
    // leaves the time-code handler in place.
    tc.handlerReference.reset();
    tc.dataInformation.reset();
    tc.sampleTable.reset();
    // With the three pointers cleared the answer is no longer 10. The header is not cleared with
    // them and still holds its time-code handler, so the call now stops with 8, and sampleTable
    // stays null after the failure.
    EXPECT_EQ(tc.PrepareForTimeCode(30000, 1001, 30), 8u);
    EXPECT_EQ(tc.sampleTable, nullptr);
    EXPECT_NE(tc.baseMediaInformationHeader.timeCodeMediaHandler, nullptr);

    BaseMediaInformationAtom meta;
    ASSERT_EQ(meta.PrepareForKavroMetadata(), 0u);
    // Metadata preparation leaves the handler unset, unlike time code, and the atom still reports
    // its type as "meta".
    EXPECT_EQ(meta.handlerReference, nullptr);
    EXPECT_EQ(meta.GetActualType(), FourCC("meta"));
    EXPECT_EQ(meta.PrepareForKavroMetadata(), 10u);

    // A prepared track with a chunk writes, reads back and writes the same.
    ASSERT_EQ(meta.sampleTable->SetKavroMetadataSampleRetrievalInformation(100, 20, 1001), 0u);
    std::vector<uint8_t> out = Written(meta);
    BaseMediaInformationAtom back;
    // The kind is passed in from outside, as a reader of the enclosing track would do, because
    // this atom was written with no handler of its own.
    ReadMinf r(back, Bytes{out}, FourCC("meta"));
    ASSERT_EQ(r.result, 0u);
    EXPECT_EQ(Written(back), out);
    uint64_t offset = 0;
    // A null size pointer is accepted here, so a caller can ask for the offset alone.
    ASSERT_EQ(back.GetKavroMetadataSampleRetrievalInformationFromSampleIndex(0, &offset, nullptr), 0u);
    EXPECT_EQ(offset, 100u);
}

// Gets at the sample table through the concrete class, since the three kinds are tried in turn by
// dynamic_cast. The pointer is borrowed: the atom keeps ownership, and it is valid only while the
// atom lives and keeps that table. Null means either no table or an atom of none of these kinds.
SampleTableAtom* TableOf(MediaInformationAtom& m) {
    if (auto* v = dynamic_cast<VideoMediaInformationAtom*>(&m))
        return v->sampleTable.get();
    if (auto* s = dynamic_cast<SoundMediaInformationAtom*>(&m))
        return s->sampleTable.get();
    if (auto* b = dynamic_cast<BaseMediaInformationAtom*>(&m))
        return b->sampleTable.get();
    return nullptr;
}

TEST(MediaInformation, TracksMadeByFfmpeg) {
    // Without the program there is no movie to read, so the test is skipped rather than failed.
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg missing";
    kavro::testing::TempDir dir;
    std::string subtitles = dir.file("s.srt");
    ASSERT_TRUE(kavro::testing::writeFile(subtitles, "1\n00:00:00,000 --> 00:00:00,500\nHi\n"));
    std::string file = dir.file("all.mov");
    // Inputs 0, 1 and 2 are the test picture, the tone and the subtitle file, and each is mapped
    // into the output. The -timecode option adds a fourth track, which is why four handlers are
    // looked up below. The subtitle tag is forced to "text".
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f",        "lavfi",       "-i",     "testsrc=size=64x48:rate=25:duration=1",
                                        "-f",        "lavfi",       "-i",     "sine=sample_rate=44100:duration=1",
                                        "-i",        subtitles,     "-map",   "0",
                                        "-map",      "1",           "-map",   "2",
                                        "-c:v",      "libx264",     "-c:a",   "pcm_s16le",
                                        "-c:s",      "mov_text",    "-tag:s", "text",
                                        "-timecode", "00:00:10:00", file}));
    std::string image = kavro::testing::readFile(file);

    // Pairs a handler type with a factory, because the loop needs two empty atoms of the same
    // class: one to read the original and one to read back what was written.
    struct Track {
        const char* handler;
        std::function<std::unique_ptr<MediaInformationAtom>()> make;
    };
    const Track tracks[] = {
        {"vide", [] { return std::make_unique<VideoMediaInformationAtom>(); }},
        {"soun", [] { return std::make_unique<SoundMediaInformationAtom>(); }},
        {"tmcd", [] { return std::make_unique<BaseMediaInformationAtom>(); }},
        {"text", [] { return std::make_unique<BaseMediaInformationAtom>(); }},
    };
    for (const Track& t : tracks) {
        SCOPED_TRACE(t.handler);
        std::vector<uint8_t> minf = TrackAtom(image, t.handler, {"mdia", "minf"});
        ASSERT_FALSE(minf.empty());
        // FourCC takes an array of five characters, four letters and the closing zero, while the
        // handler is a plain pointer. The cast restores the array type and holds only as long as
        // the handlers are four-letter literals.
        const uint32_t subtype = FourCC(*reinterpret_cast<const char(*)[5]>(t.handler));
        auto atom = t.make();
        ReadMinf r(*atom, Bytes{minf}, subtype == FourCC("vide") || subtype == FourCC("soun") ? 0 : subtype);
        ASSERT_EQ(r.result, 0u);
        // The read must consume the atom exactly; stopping short or running past would misplace
        // whatever follows it in a file.
        EXPECT_EQ(r.buffer.position, int64_t(minf.size()));
        EXPECT_TRUE(atom->HasSampleTableAtom());
        EXPECT_EQ(atom->GetActualType(), subtype);
        // Written and read back, the sample table writes the same bytes
        // (handler names gain a length byte each time they are written).
        std::vector<uint8_t> out = Written(*atom);
        auto back = t.make();
        ReadMinf again(*back, Bytes{out}, subtype == FourCC("vide") || subtype == FourCC("soun") ? 0 : subtype);
        ASSERT_EQ(again.result, 0u);
        // Checked with ASSERT because the next line dereferences the pointer.
        ASSERT_NE(TableOf(*back), nullptr);
        EXPECT_EQ(Written(*TableOf(*back)), Written(*TableOf(*atom)));
    }

    VideoMediaInformationAtom video;
    ReadMinf rv(video, Bytes{TrackAtom(image, "vide", {"mdia", "minf"})});
    uint32_t count = 0;
    video.GetNumberOfSamples(&count);
    // The packet count from the probe is an independent reference, so the expected number need not
    // be written down here.
    EXPECT_EQ(count, kavro::testing::probePackets(file, "v:0").size());
    uint32_t format = 0;
    video.GetDataFormat(&format);
    EXPECT_EQ(format, FourCC("avc1"));

    SoundMediaInformationAtom sound;
    ReadMinf rs(sound, Bytes{TrackAtom(image, "soun", {"mdia", "minf"})});
    uint16_t endian = 0;
    EXPECT_EQ(sound.GetAudioEndian(&endian), 0u);
    // The track was encoded as pcm_s16le, and the little-endian samples are reported as 1.
    EXPECT_EQ(endian, 1);
    auto packets = kavro::testing::probePackets(file, "a:0");
    ASSERT_FALSE(packets.empty());
    uint64_t offset = 0;
    ASSERT_EQ(sound.GetAudioFrameRetrievalInformationFromFrameIndex(0, &offset, nullptr), 0u);
    // The offset counts from the start of the file, which makes it directly comparable with the
    // packet position from the probe.
    EXPECT_EQ(int64_t(offset), packets[0].pos);

    BaseMediaInformationAtom tc;
    ReadMinf rt(tc, Bytes{TrackAtom(image, "tmcd", {"mdia", "minf"})}, FourCC("tmcd"));
    uint8_t fps = 0;
    EXPECT_EQ(tc.GetTimeCodeNumberOfRealFramesPerSecond(&fps), 0u);
    // Matches the rate of 25 that the test picture was generated with.
    EXPECT_EQ(fps, 25);
    EXPECT_NE(tc.baseMediaInformationHeader.timeCodeMediaHandler, nullptr);
    uint32_t size = 0;
    // The null pointers skip the outputs that are not wanted. The time-code track holds a 4 byte
    // sample, the size checked next.
    ASSERT_EQ(tc.GetTimeCodeRetrievalInformation(&offset, nullptr, nullptr, &size), 0u);
    EXPECT_EQ(size, 4u);
}

}  // namespace
