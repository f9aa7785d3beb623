#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "MovieTestSupport.h"
#include "kavro/quicktime/SampleDescriptionAtom.h"
#include "kavro/testing/Support.h"

using namespace SorvexQuickTime64Atom;
using namespace movietest;

namespace {

Bytes Stsd(const std::vector<Bytes>& entries, uint32_t count) {
    Bytes payload;
    payload.u32(0).u32(count);
    for (const Bytes& e : entries)
        payload.add(e);
    return Atom("stsd", payload);
}

// Header and the twenty bytes from version to sample rate.
Bytes SoundStart(const char* format, uint16_t version, uint16_t channels, uint16_t bits, uint32_t rate) {
    Bytes b;
    b.u32(0).code(format).zeros(6).u16(1);
    b.u16(version).u16(0).u32(0).u16(channels).u16(bits).u16(0).u16(0).u32(rate);
    return b;
}

Bytes Wave(const char* format, uint16_t endian) {
    return Atom("wave", Bytes().add(Atom("frma", Bytes().code(format))).add(Atom("enda", Bytes().u16(endian))));
}

Bytes Version2Block(double rate, uint32_t channels, uint32_t bits, uint32_t bytesPerPacket) {
    uint64_t rateBits;
    std::memcpy(&rateBits, &rate, sizeof rateBits);
    Bytes b;
    b.u32(72).u64(rateBits).u32(channels).u32(0x7F000000).u32(bits).u32(12).u32(bytesPerPacket).u32(1);
    return b;
}

struct ReadList {
    FileBuffer buffer;
    SampleDescriptionAtom stsd;
    uint32_t result = 0;
    ReadList(const Bytes& bytes, uint32_t handler) : stsd(handler) {
        Load(buffer, bytes.v);
        result = stsd.Read(buffer);
    }
    template <typename T>
    T* first() const {
        return stsd.table.empty() ? nullptr : dynamic_cast<T*>(stsd.table[0]);
    }
};

TEST(SoundSampleDescription, VersionsZeroAndOneWriteBackByteForByte) {
    Bytes v0 = SoundStart("twos", 0, 2, 16, 44100u << 16).add(Wave("twos", 2)).sizeAt(0);
    Bytes v1 = SoundStart("in24", 1, 2, 24, 48000u << 16);
    v1.u32(1).u32(3).u32(6).u32(3).add(Wave("in24", 1)).sizeAt(0);
    for (const Bytes& d : {v0, v1}) {
        Bytes list = Stsd({d}, 1);
        ReadList r(list, kSoun);
        ASSERT_EQ(r.result, 0u);
        EXPECT_EQ(r.buffer.position, int64_t(list.size()));
        ASSERT_NE(r.first<SoundSampleDescription>(), nullptr);
        EXPECT_NE(r.first<SoundSampleDescription>()->waveAtom, nullptr);
        EXPECT_EQ(Written(r.stsd), list.v);
    }
    ReadList r(Stsd({v1}, 1), kSoun);
    uint32_t channels = 0, rate = 0, bytes = 0, frame = 0;
    uint16_t bits = 0, endian = 0;
    EXPECT_EQ(r.stsd.GetNumAudioChannels(&channels), 0u);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(r.stsd.GetAudioSampleRate(&rate), 0u);
    EXPECT_EQ(rate, 48000u);
    EXPECT_EQ(r.stsd.GetAudioBytesPerSample(&bytes), 0u);
    EXPECT_EQ(bytes, 3u);
    EXPECT_EQ(r.stsd.GetAudioBitsPerSample(&bits), 0u);
    EXPECT_EQ(bits, 24);
    EXPECT_EQ(r.stsd.GetAudioFrameSize(&frame), 0u);
    EXPECT_EQ(frame, 6u);
    EXPECT_EQ(r.stsd.GetAudioEndian(&endian), 0u);
    EXPECT_EQ(endian, 1);
}

TEST(SoundSampleDescription, VersionTwoCarriesTheRealRate) {
    Bytes d = SoundStart("lpcm", 2, 3, 16, 0x00010000).add(Version2Block(96000.0, 6, 24, 18)).sizeAt(0);
    Bytes list = Stsd({d}, 1);
    ReadList r(list, kSoun);
    ASSERT_EQ(r.result, 0u);
    uint32_t channels = 0, rate = 0, bytes = 0, frame = 0;
    uint16_t bits = 0;
    r.stsd.GetNumAudioChannels(&channels);
    EXPECT_EQ(channels, 6u);
    r.stsd.GetAudioSampleRate(&rate);
    EXPECT_EQ(rate, 96000u);
    r.stsd.GetAudioBitsPerSample(&bits);
    EXPECT_EQ(bits, 24);
    r.stsd.GetAudioBytesPerSample(&bytes);
    EXPECT_EQ(bytes, 18u);
    EXPECT_EQ(r.stsd.GetAudioFrameSize(&frame), 0u);
    EXPECT_EQ(frame, 18u);  // one frame per packet: the packet's bytes
    EXPECT_EQ(r.stsd.GetAudioFrameSize(nullptr), 0u);
    // Written with its own block.
    EXPECT_EQ(Written(r.stsd), list.v);

    // Rates that are no number are refused; rates beyond 32 bits saturate.
    auto* sound = r.first<SoundSampleDescription>();
    const struct {
        double rate;
        uint32_t result;
        uint32_t value;
    } cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), 2, 7},
        {-1.0, 2, 7},
        {std::numeric_limits<double>::infinity(), 0, 0xFFFFFFFFu},
        {1e12, 0, 0xFFFFFFFFu},
        {44100.9, 0, 44100},
    };
    for (const auto& c : cases) {
        sound->audioSampleRate = c.rate;
        rate = 7;
        EXPECT_EQ(r.stsd.GetAudioSampleRate(&rate), c.result) << c.rate;
        EXPECT_EQ(rate, c.value) << c.rate;
    }
}

TEST(SoundSampleDescription, CompressionAtomIsKeptUnparsedUntilSet) {
    Bytes esds = Atom("esds", Bytes().u32(0).u8(3).u8(0x19).u16(0).u8(0));
    Bytes d = SoundStart("mp4a", 0, 2, 16, 48000u << 16).add(esds).sizeAt(0);
    ReadList r(Stsd({d}, 1), kSoun);
    ASSERT_EQ(r.result, 0u);
    uint64_t length = 0;
    ASSERT_EQ(r.stsd.GetSoundSampleDescriptionExtension(FourCC("esds"), nullptr, 0, &length), 0u);
    EXPECT_EQ(length, 9u);
    std::vector<uint8_t> payload(length);
    ASSERT_EQ(r.stsd.GetSoundSampleDescriptionExtension(FourCC("esds"), payload.data(), length, &length), 0u);
    EXPECT_EQ(payload[4], 3);

    // Unparsed atoms of a sound description are not written back.
    EXPECT_EQ(Written(r.stsd).size(), 16u + 36u);

    EXPECT_EQ(r.stsd.SetGenericSoundCompressionAtom(GenericSoundCompressionAtom(payload.data(), payload.size())), 0u);
    std::vector<uint8_t> out = Written(r.stsd);
    std::string text(out.begin(), out.end());
    size_t at = text.find("esds");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find("esds", at + 1), std::string::npos);
    EXPECT_EQ(out.size(), 16u + 36u + 8u + 9u);
}

TEST(SoundSampleDescription, MalformedDescriptionsFail) {
    Bytes v3 = SoundStart("twos", 3, 2, 16, 0).zeros(40).sizeAt(0);
    Bytes zeroChild = SoundStart("twos", 0, 2, 16, 0);
    zeroChild.add(Atom("wave", Bytes().add(Atom("frma", Bytes().code("twos"))).u32(0).code("enda").u16(1))).sizeAt(0);
    Bytes shortV1 = SoundStart("twos", 1, 2, 16, 0).zeros(16);  // 52 bytes declared as 40
    shortV1.sizeAt(0);
    shortV1.v[3] = 40;
    Bytes shortV2 = SoundStart("lpcm", 2, 2, 16, 0).add(Version2Block(96000, 2, 16, 4)).sizeAt(0);
    shortV2.v[3] = 60;
    const struct {
        const char* what;
        Bytes d;
    } cases[] = {
        {"version 3", v3},
        {"wave child of size 0", zeroChild},
        {"version 1 shorter than its block", shortV1},
        {"version 2 shorter than its block", shortV2},
    };
    for (const auto& c : cases) {
        ReadList r(Stsd({c.d}, 1), kSoun);
        EXPECT_EQ(r.result, 4u) << c.what;
        EXPECT_EQ(r.buffer.position, 0) << c.what;
    }
}

TEST(SoundSampleDescription, EndianByFormat) {
    const struct {
        const char* format;
        bool wave;
        uint16_t waveEndian;
        uint32_t result;
        uint16_t endian;
    } cases[] = {
        {"in24", true, 2, 0, 2}, {"in24", false, 0, 2, 99}, {"lpcm", true, 2, 0, 2},  {"lpcm", false, 0, 0, 1},
        {"sowt", true, 2, 0, 1}, {"twos", false, 0, 0, 2},  {"mp4a", false, 0, 0, 2}, {"fl32", true, 1, 0, 1},
        {"fl32", false, 0, 0, 2}, {"in32", true, 1, 0, 1},  {"in32", false, 0, 0, 2},
    };
    for (const auto& c : cases) {
        Bytes d = SoundStart(c.format, 0, 2, 16, 0);
        if (c.wave)
            d.add(Wave(c.format, c.waveEndian));
        ReadList r(Stsd({d.sizeAt(0)}, 1), kSoun);
        ASSERT_EQ(r.result, 0u);
        uint16_t endian = 99;
        EXPECT_EQ(r.stsd.GetAudioEndian(&endian), c.result) << c.format << c.wave;
        EXPECT_EQ(endian, c.endian) << c.format << c.wave;
        EXPECT_EQ(r.stsd.GetAudioEndian(nullptr), 1u);
    }
}

TEST(SoundSampleDescription, PrepareForAudio) {
    using S = SoundSampleDescription;
    SampleDescriptionAtom refused(kSoun);
    EXPECT_EQ(refused.PrepareForAudio(2, 2, 16, 48000, S::SupportedCodecFormats(FourCC("alac")), S::LittleEndian), 1u);
    EXPECT_TRUE(refused.table.empty());
    EXPECT_EQ(refused.entryCount, 0u);

    SampleDescriptionAtom aac(kSoun);
    ASSERT_EQ(aac.PrepareForAudio(2, 0, 16, 48000, S::mp4a, S::BigEndian), 0u);
    auto* d = dynamic_cast<S*>(aac.table[0]);
    EXPECT_EQ(d->version, 0);
    EXPECT_EQ(d->compressionID, -2);
    EXPECT_EQ(d->waveAtom, nullptr);
    EXPECT_EQ(d->sampleRate, 48000u << 16);
    EXPECT_EQ(aac.PrepareForAudio(2, 0, 16, 48000, S::mp4a, S::BigEndian), 10u);

    SampleDescriptionAtom pcm(kSoun);
    ASSERT_EQ(pcm.PrepareForAudio(2, 4, 32, 44100, S::fl32, S::LittleEndian), 0u);
    d = dynamic_cast<S*>(pcm.table[0]);
    EXPECT_EQ(d->sampleSize, 16);
    EXPECT_EQ(d->bytesPerFrame, 8u);
    EXPECT_EQ(d->version, 1);
    ASSERT_NE(d->waveAtom, nullptr);
    EXPECT_EQ(d->waveAtom->formatAtom.dataFormat, FourCC("fl32"));
    // Written and read back, it is the same description.
    std::vector<uint8_t> out = Written(pcm);
    ReadList back(Bytes{out}, kSoun);
    ASSERT_EQ(back.result, 0u);
    EXPECT_EQ(Written(back.stsd), out);

    // 16.16 holds 65,535 Hz but not 96 kHz: a rate it cannot hold is
    // refused, never stored wrong.
    SampleDescriptionAtom highest(kSoun);
    ASSERT_EQ(highest.PrepareForAudio(2, 3, 24, 65535, S::in24, S::LittleEndian), 0u);
    EXPECT_EQ(dynamic_cast<S*>(highest.table[0])->sampleRate, 0xFFFF0000u);
    for (uint32_t rate : {65536u, 96000u, 192000u}) {
        SampleDescriptionAtom high(kSoun);
        EXPECT_EQ(high.PrepareForAudio(2, 3, 24, rate, S::in24, S::LittleEndian), 1u) << rate;
        EXPECT_EQ(high.PrepareForAudio(2, 2, 16, rate, S::mp4a, S::BigEndian), 1u) << rate;
        EXPECT_TRUE(high.table.empty());
    }

    // Only sound tracks take sound descriptions.
    EXPECT_EQ(SampleDescriptionAtom(kMeta).PrepareForAudio(2, 2, 16, 1, S::twos, S::BigEndian), 10u);
    EXPECT_EQ(SampleDescriptionAtom(kMeta).SetGenericSoundCompressionAtom(GenericSoundCompressionAtom()), 2u);
}

Bytes TimeCode(uint32_t flags, const Bytes& tail) {
    Bytes b;
    b.u32(0).code("tmcd").zeros(6).u16(1).u32(0).u32(flags).u32(2997).u32(100).u8(30).u8(0).add(tail);
    return b.sizeAt(0);
}

TEST(TimeCodeSampleDescription, ReadQueriesAndFlags) {
    Bytes name = Atom("name", Bytes().u16(5).u16(0).raw("REEL1", 5));
    Bytes list = Stsd({TimeCode(2, name)}, 1);
    ReadList r(list, kTmcd);
    ASSERT_EQ(r.result, 0u);
    uint32_t scale = 0, duration = 0;
    uint8_t frames = 0;
    EXPECT_EQ(r.stsd.GetTimeCodeTimeScale(&scale), 0u);
    EXPECT_EQ(scale, 2997u);
    EXPECT_EQ(r.stsd.GetTimeCodeFrameDuration(&duration), 0u);
    EXPECT_EQ(duration, 100u);
    EXPECT_EQ(r.stsd.GetTimeCodeNumberOfRealFramesPerSecond(&frames), 0u);
    EXPECT_EQ(frames, 30);
    EXPECT_EQ(r.stsd.GetTimeCodeTimeScale(nullptr), 1u);
    ASSERT_NE(r.stsd.GetTimeCodeReelName(), nullptr);
    EXPECT_STREQ(r.stsd.GetTimeCodeReelName(), "REEL1");
    EXPECT_EQ(Written(r.stsd), list.v);

    auto* tc = r.first<TimeCodeSampleDescription>();
    EXPECT_EQ(r.stsd.SetDropFrameTimeCode(), 0u);
    EXPECT_EQ(tc->flags, 3u);
    EXPECT_EQ(r.stsd.ClearDropFrameTimeCode(), 0u);
    EXPECT_EQ(tc->flags, 2u);
    EXPECT_EQ(r.stsd.SetTimeCodeReelName("B-ROLL"), 0u);
    EXPECT_STREQ(r.stsd.GetTimeCodeReelName(), "B-ROLL");
    EXPECT_EQ(tc->nameAtom->length, 6);

    // Without a name atom: no reel name and 34 bytes.
    ReadList bare(Stsd({TimeCode(3, Bytes())}, 1), kTmcd);
    ASSERT_EQ(bare.result, 0u);
    EXPECT_EQ(bare.stsd.GetTimeCodeReelName(), nullptr);
    EXPECT_EQ(bare.first<TimeCodeSampleDescription>()->Size(), 34u);
}

TEST(TimeCodeSampleDescription, WithoutTheTrailingReservedByte) {
    // 33 bytes: the description ends after the frames per second.
    Bytes shortOne;
    shortOne.u32(0).code("tmcd").zeros(6).u16(1).u32(0).u32(0).u32(2500).u32(100).u8(25);
    shortOne.sizeAt(0);
    ASSERT_EQ(shortOne.size(), 33u);
    const Bytes list = Stsd({shortOne}, 1);
    ReadList r(list, kTmcd);
    ASSERT_EQ(r.result, 0u);
    uint8_t frames = 0;
    EXPECT_EQ(r.stsd.GetTimeCodeNumberOfRealFramesPerSecond(&frames), 0u);
    EXPECT_EQ(frames, 25);
    EXPECT_EQ(r.first<TimeCodeSampleDescription>()->reserved3, 0);
    EXPECT_EQ(Written(r.stsd), list.v);
    SampleDescriptionAtom copy(r.stsd);
    EXPECT_EQ(Written(copy), list.v);

    // A name brings the reserved byte back before it.
    EXPECT_EQ(r.stsd.SetTimeCodeReelName("A"), 0u);
    ReadList named(Bytes{Written(r.stsd)}, kTmcd);
    ASSERT_EQ(named.result, 0u);
    EXPECT_STREQ(named.stsd.GetTimeCodeReelName(), "A");
    EXPECT_EQ(named.first<TimeCodeSampleDescription>()->Size(), 34u + 8 + 4 + 1);

    // Cut inside the frame duration it is refused.
    Bytes cut;
    cut.u32(0).code("tmcd").zeros(6).u16(1).u32(0).u32(0).u32(2500).u16(0);
    EXPECT_EQ(ReadList(Stsd({cut.sizeAt(0)}, 1), kTmcd).result, 4u);
}

TEST(TimeCodeSampleDescription, NameTextIsTheRestOfTheAtom) {
    // Five characters followed by zero bytes; the length field says 9.
    Bytes name = Atom("name", Bytes().u16(9).u16(0).raw("REEL1", 5).zeros(4));
    ReadList r(Stsd({TimeCode(2, name)}, 1), kTmcd);
    ASSERT_EQ(r.result, 0u);
    EXPECT_STREQ(r.stsd.GetTimeCodeReelName(), "REEL1");
    EXPECT_EQ(r.first<TimeCodeSampleDescription>()->nameAtom->length, 9);
    // A copy counts the text it holds.
    SampleDescriptionAtom copy(r.stsd);
    auto* tc = dynamic_cast<TimeCodeSampleDescription*>(copy.table[0]);
    ASSERT_NE(tc, nullptr);
    EXPECT_EQ(tc->nameAtom->length, 5);
    EXPECT_STREQ(copy.GetTimeCodeReelName(), "REEL1");
}

TEST(TimeCodeSampleDescription, EmptyListAndPreparation) {
    SampleDescriptionAtom stsd(kTmcd);
    uint32_t scale = 0;
    uint8_t frames = 0;
    EXPECT_EQ(stsd.GetTimeCodeTimeScale(&scale), 2u);
    EXPECT_EQ(stsd.GetTimeCodeNumberOfRealFramesPerSecond(&frames), 2u);
    EXPECT_EQ(stsd.GetTimeCodeReelName(), nullptr);
    EXPECT_EQ(stsd.SetDropFrameTimeCode(), 10u);
    EXPECT_EQ(stsd.ClearDropFrameTimeCode(), 10u);
    EXPECT_EQ(stsd.SetTimeCodeReelName("x"), 10u);
    uint32_t channels = 0;
    EXPECT_EQ(stsd.GetNumAudioChannels(&channels), 2u);
    EXPECT_TRUE(stsd.table.empty());

    ASSERT_EQ(stsd.PrepareForTimeCode(30000, 1001, 30), 0u);
    EXPECT_EQ(stsd.PrepareForTimeCode(30000, 1001, 30), 10u);
    auto* tc = dynamic_cast<TimeCodeSampleDescription*>(stsd.table[0]);
    EXPECT_EQ(tc->dataFormat, FourCC("tmcd"));
    EXPECT_EQ(tc->flags, 2u);
    EXPECT_EQ(tc->dataReferenceIndex, 1);
    EXPECT_EQ(stsd.SetTimeCodeReelName(std::string(70000, 'r').c_str()), 0u);
    EXPECT_EQ(std::strlen(stsd.GetTimeCodeReelName()), 65535u);
    std::vector<uint8_t> out = Written(stsd);
    ReadList back(Bytes{out}, kTmcd);
    ASSERT_EQ(back.result, 0u);
    EXPECT_EQ(Written(back.stsd), out);

    // A name atom that claims less than its fixed part fails.
    Bytes bad = TimeCode(2, Bytes().u32(10).code("name").u16(0));
    ReadList broken(Stsd({bad}, 1), kTmcd);
    EXPECT_EQ(broken.result, 4u);
}

Bytes Text(const char* name, size_t nameLength) {
    Bytes b;
    b.u32(0).code("text").zeros(6).u16(1);
    b.u32(1).u32(0xFFFFFFFF).u16(1).u16(2).u16(3).u16(0).u16(0).u16(100).u16(200).u64(0).u16(3).u16(1).u8(0).u16(0);
    b.u16(0xFFFF).u16(0x8000).u16(0);
    b.raw(name, nameLength);
    return b.sizeAt(0);
}

TEST(TextSampleDescription, ReadsWritesAndRefusesShortSizes) {
    Bytes list = Stsd({Text("Sans", 4)}, 1);
    ReadList r(list, kText);
    ASSERT_EQ(r.result, 0u);
    auto* text = r.first<TextSampleDescription>();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->TextName(), "Sans");
    EXPECT_EQ(text->defaultTextBox[3], 200);
    EXPECT_EQ(text->foregroundColor[1], 0x8000);
    EXPECT_EQ(Written(r.stsd), list.v);
    std::string dump;
    r.stsd.Cat(&dump, 0);
    EXPECT_NE(dump.find("|\t|\t|\tTextName: Sans\n"), std::string::npos);
    EXPECT_NE(dump.find("|\t|\t|\tReserved0: 0d\n"), std::string::npos);

    ReadList bare(Stsd({Text("", 0)}, 1), kText);
    ASSERT_EQ(bare.result, 0u);
    EXPECT_EQ(bare.first<TextSampleDescription>()->TextName(), nullptr);

    Bytes tooShort = Text("", 0);
    tooShort.v[3] = 58;
    ReadList refused(Stsd({tooShort}, 1), kText);
    EXPECT_EQ(refused.result, 4u);
}

TEST(KavroMetadataSampleDescription, ReadSkipsExtraBytesAndWritesTheHeader) {
    Bytes d;
    d.u32(0).code("pvmd").zeros(6).u16(1).raw("extra bytes", 11).sizeAt(0);
    ReadList r(Stsd({d}, 1), kMeta);
    ASSERT_EQ(r.result, 0u);
    std::vector<uint8_t> out = Written(r.stsd);
    EXPECT_EQ(out.size(), 16u + 16u);

    SampleDescriptionAtom fresh(kMeta);
    ASSERT_EQ(fresh.PrepareForKavroMetadata(), 0u);
    EXPECT_EQ(fresh.PrepareForKavroMetadata(), 10u);
    uint32_t format = 0;
    fresh.GetDataFormat(&format);
    EXPECT_EQ(format, FourCC("pvmd"));
    EXPECT_EQ(SampleDescriptionAtom(kSoun).PrepareForKavroMetadata(), 10u);
}

TEST(SampleDescriptionAtom, CopyKeepsOnlyEntriesOfTheHandlersClass) {
    SampleDescriptionAtom stsd(kTmcd);
    ASSERT_EQ(stsd.PrepareForTimeCode(25, 1, 25), 0u);
    stsd.table.push_back(new TextSampleDescription());  // foreign entry
    stsd.entryCount = 2;
    SampleDescriptionAtom copy(stsd);
    ASSERT_EQ(copy.table.size(), 2u);
    EXPECT_NE(copy.table[0], nullptr);
    EXPECT_EQ(copy.table[1], nullptr);
    EXPECT_EQ(copy.Size(), 16u + 34u);
}

// Descriptions of files made by ffmpeg, checked against ffprobe.
struct FfmpegSound {
    const char* what;
    std::vector<std::string> args;
    const char* file;
    uint32_t format;
    uint16_t version;
    uint32_t channels;
    uint32_t rate;
    uint16_t bits;
    uint32_t endianResult;
    uint16_t endian;
};

TEST(SoundSampleDescription, FilesMadeByFfmpeg) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg missing";
    kavro::testing::TempDir dir;
    const std::vector<std::string> tone = {"-f", "lavfi", "-i", "sine=frequency=440:duration=0.3"};
    const FfmpegSound cases[] = {
        {"AAC in MOV", {"-ar", "48000", "-ac", "2", "-c:a", "aac"}, "aac.mov", FourCC("mp4a"), 1, 2, 48000, 16, 0, 2},
        {"AAC in MP4", {"-ar", "48000", "-ac", "2", "-c:a", "aac"}, "aac.mp4", FourCC("mp4a"), 0, 2, 48000, 16, 0, 2},
        {"16-bit big-endian PCM",
         {"-ar", "44100", "-c:a", "pcm_s16be"},
         "s16be.mov",
         FourCC("twos"),
         0,
         1,
         44100,
         16,
         0,
         2},
        {"16-bit little-endian PCM",
         {"-ar", "44100", "-c:a", "pcm_s16le"},
         "s16le.mov",
         FourCC("sowt"),
         0,
         1,
         44100,
         16,
         0,
         1},
        {"24-bit PCM at 96 kHz",
         {"-ar", "96000", "-c:a", "pcm_s24le"},
         "s24.mov",
         FourCC("lpcm"),
         2,
         1,
         96000,
         24,
         0,
         1},
    };
    for (const FfmpegSound& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = dir.file(c.file);
        std::vector<std::string> args = tone;
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(file);
        ASSERT_TRUE(kavro::testing::ffmpeg(args));
        auto probe = kavro::testing::probeStream(file, "a:0");
        std::vector<uint8_t> bytes = TrackStsd(kavro::testing::readFile(file), "soun");
        ASSERT_FALSE(bytes.empty());
        ReadList r(Bytes{bytes}, kSoun);
        ASSERT_EQ(r.result, 0u);
        auto* sound = r.first<SoundSampleDescription>();
        ASSERT_NE(sound, nullptr);
        EXPECT_EQ(sound->dataFormat, c.format);
        EXPECT_EQ(sound->version, c.version);
        uint32_t channels = 0, rate = 0;
        uint16_t bits = 0, endian = 0;
        r.stsd.GetNumAudioChannels(&channels);
        EXPECT_EQ(channels, c.channels);
        EXPECT_EQ(std::to_string(channels), probe["channels"]);
        r.stsd.GetAudioSampleRate(&rate);
        EXPECT_EQ(rate, c.rate);
        EXPECT_EQ(std::to_string(rate), probe["sample_rate"]);
        r.stsd.GetAudioBitsPerSample(&bits);
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(r.stsd.GetAudioEndian(&endian), c.endianResult);
        EXPECT_EQ(endian, c.endian);
        if (c.format == FourCC("mp4a") && c.version == 0) {
            uint64_t length = 0;
            EXPECT_EQ(r.stsd.GetSoundSampleDescriptionExtension(FourCC("esds"), nullptr, 0, &length), 0u);
            EXPECT_GT(length, 20u);
        }
        // Stable when written and read again.
        std::vector<uint8_t> out = Written(r.stsd);
        ReadList back(Bytes{out}, kSoun);
        ASSERT_EQ(back.result, 0u);
        EXPECT_EQ(Written(back.stsd), out);
        uint32_t again = 0;
        back.stsd.GetAudioSampleRate(&again);
        EXPECT_EQ(again, rate);
    }
}

TEST(TimeCodeAndTextDescriptions, FilesMadeByFfmpeg) {
    if (!kavro::testing::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg missing";
    kavro::testing::TempDir dir;
    std::string subtitles = dir.file("s.srt");
    ASSERT_TRUE(kavro::testing::writeFile(subtitles, "1\n00:00:00,000 --> 00:00:00,300\nHello\n"));
    std::string file = dir.file("tc.mov");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=0.4", "-i", subtitles,
                                        "-c:v", "libx264", "-c:s", "mov_text", "-tag:s", "text", "-timecode",
                                        "01:02:03:04", "-metadata:s:v:0", "reel_name=CAM7", file}));
    std::string image = kavro::testing::readFile(file);

    std::vector<uint8_t> tmcd = TrackStsd(image, "tmcd");
    ASSERT_FALSE(tmcd.empty());
    ReadList tc(Bytes{tmcd}, kTmcd);
    ASSERT_EQ(tc.result, 0u);
    uint32_t scale = 0, duration = 0;
    uint8_t frames = 0;
    tc.stsd.GetTimeCodeTimeScale(&scale);
    tc.stsd.GetTimeCodeFrameDuration(&duration);
    tc.stsd.GetTimeCodeNumberOfRealFramesPerSecond(&frames);
    EXPECT_EQ(scale / duration, 25u);
    EXPECT_EQ(frames, 25);
    ASSERT_NE(tc.stsd.GetTimeCodeReelName(), nullptr);
    EXPECT_STREQ(tc.stsd.GetTimeCodeReelName(), "CAM7");
    EXPECT_EQ(Written(tc.stsd), tmcd);

    std::vector<uint8_t> text = TrackStsd(image, "text");
    ASSERT_FALSE(text.empty());
    ReadList tx(Bytes{text}, kText);
    ASSERT_EQ(tx.result, 0u);
    ASSERT_NE(tx.first<TextSampleDescription>(), nullptr);
    std::vector<uint8_t> out = Written(tx.stsd);
    ReadList back(Bytes{out}, kText);
    ASSERT_EQ(back.result, 0u);
    EXPECT_EQ(Written(back.stsd), out);
}

}  // namespace

// The frame size of uncompressed sound in each version: the size a reader
// steps by, so a wrong one reads every frame after the first out of step.
TEST(SoundSampleDescription, FrameSizeOfEachVersion) {
    Bytes v1 = SoundStart("fl32", 1, 2, 32, 48000u << 16);
    v1.u32(1).u32(4).u32(8).u32(4);
    const struct {
        const char* what;
        Bytes d;
        uint32_t frame;
    } cases[] = {
        {"v0 mono 16", SoundStart("sowt", 0, 1, 16, 48000u << 16), 2},
        {"v0 stereo 16", SoundStart("twos", 0, 2, 16, 44100u << 16), 4},
        {"v0 5.1 16", SoundStart("sowt", 0, 6, 16, 48000u << 16), 12},
        {"v0 stereo 8", SoundStart("twos", 0, 2, 8, 48000u << 16), 2},
        {"v0 no channels", SoundStart("sowt", 0, 0, 16, 48000u << 16), 0},
        {"v1 stated", v1, 8},
        {"v2 one frame a packet", SoundStart("lpcm", 2, 3, 16, 0).add(Version2Block(48000.0, 6, 32, 24)), 24},
        {"v2 no packet size", SoundStart("lpcm", 2, 3, 16, 0).add(Version2Block(48000.0, 6, 24, 0)), 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes d = c.d;
        ReadList r(Stsd({d.sizeAt(0)}, 1), kSoun);
        ASSERT_EQ(r.result, 0u);
        uint32_t frame = 99;
        EXPECT_EQ(r.stsd.GetAudioFrameSize(&frame), 0u);
        EXPECT_EQ(frame, c.frame);
    }
}
