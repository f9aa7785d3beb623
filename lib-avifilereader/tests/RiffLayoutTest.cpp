// The reader against small hand-built files, one property (or one fault) of
// the format each.
#include <gtest/gtest.h>

#include <cstring>

#include "AviBuild.h"
#include "kavro/avireader/AVIReader.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"
#include "kavro/testing/Support.h"

namespace kt = kavro::testing;
using namespace avitest;

namespace {

StreamHeader Video() {
    return StreamHeader{};
}

StreamHeader Audio(uint32_t start = 0, uint32_t scale = 2, uint32_t sampleSize = 2) {
    StreamHeader h;
    h.type = "auds";
    h.handler = std::string(4, '\0');
    h.scale = scale;
    h.rate = 44100 * 2;
    h.start = start;
    h.sampleSize = sampleSize;
    return h;
}

std::string Payload(size_t n, char fill) {
    return std::string(n, fill);
}

// Three video frames (the second not a key frame) and audio in chunks of
// `audioChunkSamples` counting samples.
Avi1 Basic(const StreamHeader& audio = Audio(), size_t audioChunks = 4, size_t audioChunkSamples = 10) {
    Avi1 a;
    a.totalFrames = 3;
    a.streamLists = {StreamList(Video(), BitmapFormat(64, 48)), StreamList(audio, WaveFormat(1, 44100, 16))};
    a.samples = {{"00dc", Payload(101, 'A'), 0x10}, {"00dc", Payload(50, 'B'), 0}, {"00dc", Payload(70, 'C'), 0x10}};
    for (size_t i = 0; i < audioChunks; ++i) {
        a.samples.push_back({"01wb", CountingSamples(static_cast<uint16_t>(i * audioChunkSamples), audioChunkSamples)});
    }
    return a;
}

class Files : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes) {
        const std::string path = dir_.file("f" + std::to_string(n_++) + ".avi");
        EXPECT_TRUE(kt::writeFile(path, bytes));
        return path;
    }
    // Reads one video frame through the block-aligned path.
    static std::string Frame(AVIFileReader& r, unsigned frame) {
        unsigned size = 0, alignedSize = 0;
        int inBlock = 0;
        unsigned long long at = 0, got = 0;
        if (r.GetVideoSampleParameters(frame, 512, &size, &inBlock, &at, &alignedSize) != AVI_S_OK) {
            return "<none>";
        }
        std::vector<char> buf(alignedSize);
        if (r.ReadVideoSample(at, alignedSize, buf.data(), &got) != AVI_S_OK) {
            return "<unread>";
        }
        return std::string(buf.data() + inBlock, size);
    }

    kt::TempDir dir_;
    int n_ = 0;
};

TEST_F(Files, Avi1FramesKeyFlagsAndFrameCount) {
    AVIFileReader r;
    ASSERT_EQ(r.OpenFile(Write(Basic().Build()).c_str()), AVI_S_OK);
    EXPECT_EQ(r.ExtHeader().dwGrandFrames, 3u);  // no dmlh: avih's count
    EXPECT_EQ(Frame(r, 0), Payload(101, 'A'));
    EXPECT_EQ(Frame(r, 1), Payload(50, 'B'));
    EXPECT_EQ(Frame(r, 2), Payload(70, 'C'));
    EXPECT_EQ(Frame(r, 3), "<none>");
    EXPECT_EQ(r.Video_IsKeyFrame(0), 1);
    EXPECT_EQ(r.Video_IsKeyFrame(1), 0);  // flags without 0x10
    EXPECT_EQ(r.Video_IsKeyFrame(2), 1);
    EXPECT_EQ(r.Video_IsKeyFrame(3), 0);
    int d = 0;
    EXPECT_EQ(r.GetVideoDuration(&d), 0);
    EXPECT_EQ(d, 3);
}

TEST_F(Files, OpensWithExtraStreamsAndHeaders) {
    // A third stream of type text is skipped; a dmlh gives the frame count.
    StreamHeader text;
    text.type = "txts";
    Avi1 a = Basic();
    a.streamLists.insert(a.streamLists.begin() + 1,
                         StreamList(text, Chunk("strf", "subtitle format"), Chunk("strn", "name")));
    a.extraHdrl = List("odml", Chunk("dmlh", Le32(7) + std::string(244, '\0'))) + Chunk("JUNK", "pad");
    AVIFileReader r;
    ASSERT_EQ(r.OpenFile(Write(a.Build()).c_str()), AVI_S_OK);
    EXPECT_EQ(r.ExtHeader().dwGrandFrames, 7u);
    EXPECT_EQ(Frame(r, 1), Payload(50, 'B'));
    short channels = 0;
    EXPECT_EQ(r.GetNumAudioChannels(&channels), 0);
    EXPECT_EQ(channels, 1);
}

TEST_F(Files, Idx1OffsetsRelativeToMoviOrAsFilePositions) {
    // Some muxers write idx1 offsets as file positions: the first entry tells
    // which, and both forms find every frame and audio chunk.
    for (bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "file positions" : "relative to movi");
        Avi1 a = Basic();
        a.absoluteOffsets = absolute;
        AVIFileReader r;
        ASSERT_EQ(r.OpenFile(Write(a.Build()).c_str()), AVI_S_OK);
        EXPECT_EQ(Frame(r, 0), Payload(101, 'A'));
        EXPECT_EQ(Frame(r, 1), Payload(50, 'B'));
        EXPECT_EQ(Frame(r, 2), Payload(70, 'C'));
        EXPECT_EQ(r.Video_IsKeyFrame(1), 0);
        ASSERT_EQ(r.ResetAudioStream(), AVI_S_OK);
        std::string audio(80, '\0');
        int n = 0;
        ASSERT_EQ(r.ReadAudio(0, reinterpret_cast<unsigned char*>(&audio[0]), 40, &n), AVI_S_OK);
        EXPECT_EQ(n, 40);
        EXPECT_EQ(audio, CountingSamples(0, 40));
    }
}

TEST_F(Files, WalkCrossesZeroFilledBytes) {
    // Zero-filled bytes between hdrl and movi read as empty chunks, 8 bytes
    // each, and the walk goes on to movi (the time it takes is measured by
    // the AVI open benchmark).
    Avi1 a = Basic();
    a.beforeMovi = std::string(1 << 20, '\0');
    AVIFileReader r;
    ASSERT_EQ(r.OpenFile(Write(a.Build()).c_str()), AVI_S_OK);
    EXPECT_EQ(Frame(r, 2), Payload(70, 'C'));
    // Cut inside the stretch, the walk runs off the file's end and fails.
    AVIFileReader cut;
    EXPECT_EQ(cut.OpenFile(Write(a.Build().substr(0, 4096)).c_str()), AVI_E_FAIL);
}

// A file handle that counts the reads and seeks that reach the system.
class CountingFileIO : public FileIO {
public:
    uint32_t read(void* destination, uint64_t count, uint64_t* delivered) override {
        ++calls;
        return FileIO::read(destination, count, delivered);
    }
    uint32_t setFilePointerOffset(int64_t offset, FIO_SetFPosMethod method) override {
        ++calls;
        return FileIO::setFilePointerOffset(offset, method);
    }
    int calls = 0;
};

TEST_F(Files, ChunkWindowWalksEmptyChunksWithoutACallEach) {
    // 1 MiB of zeros is 131,072 empty chunks; through the window they take a
    // refill per 64 KiB, and a chunk larger than the window one read.
    const std::string big(100 * 1024, 'x');
    const std::string path = Write(std::string(1 << 20, '\0') + Chunk("data", big));
    CountingFileIO io;
    ASSERT_EQ(io.openRead(path.c_str()), 0u);
    AVIChunkWindow window(&io, 0);
    CRIFFChunkAVIFileReaderLib chunk;
    int empty = 0;
    while (chunk.Read(window, true) == AVI_S_OK && chunk.id == 0) {
        ++empty;
    }
    EXPECT_EQ(empty, (1 << 20) / 8);
    EXPECT_EQ(chunk.id, AVIFourCC("data"));
    EXPECT_TRUE(std::string(chunk.data.begin(), chunk.data.end()) == big);
    EXPECT_LE(io.calls, 2 * ((1 << 20) / static_cast<int>(AVIChunkWindow::kDefaultBytes) + 4));
    // Past the end: no chunk, and the window stays where it was.
    const int64_t end = window.Position();
    EXPECT_EQ(chunk.Read(window, true), AVI_E_FAIL);
    EXPECT_EQ(window.Position(), end);
    io.close();
}

TEST_F(Files, MalformedFilesFailToOpen) {
    auto withHdrl = [](const std::string& members) {
        std::string body = "AVI " + List("hdrl", members) + List("movi", "") + Chunk("idx1", "");
        return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
    };
    const std::string strl = StreamList(Video(), BitmapFormat(8, 8));
    Avi1 notIdx1 = Basic();
    notIdx1.afterMovi = "JUNK";
    std::string wave = Basic().Build();
    wave.replace(8, 4, "WAVE");

    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short header", "RIFF"},
        {"RIFF of another type", wave},
        {"no avih", withHdrl(strl)},
        {"strl starting with strf", withHdrl(MainHeader(0, 1) + List("strl", BitmapFormat(8, 8) + Strh(Video())))},
        {"strl without strf", withHdrl(MainHeader(0, 1) + List("strl", Strh(Video()) + Chunk("JUNK", "")))},
        {"video strf without data", withHdrl(MainHeader(0, 1) + List("strl", Strh(Video()) + Chunk("strf", "")))},
        {"movi followed by something else", notIdx1.Build()},
        {"odd size 0xFFFFFFFF", withHdrl(MainHeader(0, 1) + Chunk("strn", "x", 0xFFFFFFFF) + strl)},
        {"chunk past the end", withHdrl(MainHeader(0, 1) + Chunk("strn", "xy", 4000) + strl)},
    };
    for (const auto& c : cases) {
        AVIFileReader r;
        EXPECT_EQ(r.OpenFile(Write(c.bytes).c_str()), AVI_E_FAIL) << c.what;
    }
    // The same frame of reference opens once well formed.
    AVIFileReader r;
    EXPECT_EQ(r.OpenFile(Write(withHdrl(MainHeader(0, 1) + strl)).c_str()), AVI_S_OK);
    EXPECT_EQ(r.OpenFile(dir_.file("missing.avi").c_str()), AVI_E_FAIL);
    EXPECT_EQ(r.OpenFile(nullptr), AVI_E_FAIL);
}

TEST(SampleParameters, AlignsToTheCallersBlocks) {
    const struct {
        int64_t position;
        uint32_t size;
        unsigned alignment;
        unsigned long long alignedPosition;
        int inBlock;
        unsigned alignedSize;
        unsigned frameSize;
    } cases[] = {
        {1000, 100, 512, 512, 488, 1024, 100},
        {1000, 100, 0, 512, 488, 1024, 100},  // 0 means 512
        {1024, 512, 512, 1024, 0, 512, 512},
        {4097, 0x80000064u, 4096, 4096, 1, 4096, 100},  // not-key bit dropped
        {7, 1, 1, 7, 0, 1, 1},
    };
    for (const auto& c : cases) {
        AVIVideoStream v(nullptr);
        v.oldIndex.Allocate(1);
        v.oldIndex.SetEntry(0, c.position, c.size, 0);
        unsigned size = 0, alignedSize = 0;
        int inBlock = -1;
        unsigned long long at = 0;
        ASSERT_EQ(v.GetSampleParameters(0, c.alignment, &size, &inBlock, &at, &alignedSize), AVI_S_OK) << c.position;
        EXPECT_EQ(at, c.alignedPosition) << c.position;
        EXPECT_EQ(inBlock, c.inBlock) << c.position;
        EXPECT_EQ(alignedSize, c.alignedSize) << c.position;
        EXPECT_EQ(size, c.frameSize) << c.position;
    }
    // An aligned size that would not fit 32 bits is refused, not wrapped.
    AVIVideoStream v(nullptr);
    v.oldIndex.Allocate(1);
    v.oldIndex.SetEntry(0, 0x7FFFFFFF, 0x7FFFFFFF, 0);
    unsigned alignedSize = 0;
    EXPECT_EQ(v.GetSampleParameters(0, 0xF0000000u, nullptr, nullptr, nullptr, &alignedSize), AVI_E_FAIL);

    AVIOldIndex empty;
    long long offset = 0;
    unsigned size = 0;
    EXPECT_EQ(empty.SetEntry(0, 1, 1, 0), AVI_E_POINTER);
    EXPECT_EQ(empty.GetFrameInfo(0, offset, size), AVI_E_POINTER);
    EXPECT_EQ(v.oldIndex.SetEntry(1, 1, 1, 0), AVI_E_FAIL);
    EXPECT_EQ(v.oldIndex.GetFrameInfo(1, offset, size), AVI_E_FAIL);
}

TEST_F(Files, AudioStartIsRoundedUpToSixteenSamples) {
    AVIFileReader r;
    ASSERT_EQ(r.OpenFile(Write(Basic(Audio(5)).Build()).c_str()), AVI_S_OK);
    ASSERT_EQ(r.ResetAudioStream(), AVI_S_OK);
    EXPECT_EQ(r.Audio().header.dwStart, 16u);
    unsigned char buf[8];
    int n = 0;
    ASSERT_EQ(r.ReadAudio(0, buf, 4, &n), AVI_S_OK);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), CountingSamples(16, 4));
    // Sequential reads go on from there, across the chunk boundary.
    ASSERT_EQ(r.ReadAudio(4, buf, 4, &n), AVI_S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 8), CountingSamples(20, 4));
}

TEST_F(Files, AudioPositionForAVideoFrame) {
    AVIFileReader r;
    ASSERT_EQ(r.OpenFile(Write(Basic(Audio(), 40, 100).Build()).c_str()), AVI_S_OK);
    unsigned perFrame = 0;
    // 44100 samples a second at 25 frames: 1764 a frame; frame 2 starts at
    // 3528, raised to the next multiple of 16.
    ASSERT_EQ(r.Audio().SetReadPointerToSampleForVideoFrame(2, 25.0f, perFrame, 2), AVI_S_OK);
    EXPECT_EQ(perFrame, 1764u);
    unsigned char buf[4];
    int n = 0;
    ASSERT_EQ(r.ReadAudio(0, buf, 2, &n), AVI_S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), CountingSamples(3536, 2));
    EXPECT_EQ(r.Audio().SetReadPointerToSampleForVideoFrame(2, 0.0f, perFrame, 2), AVI_E_INVALIDARG);
    EXPECT_EQ(r.Audio().SetReadPointerToSampleForVideoFrame(2, 25.0f, perFrame, 0), AVI_E_INVALIDARG);
}

TEST_F(Files, ZeroRateScaleOrSampleSizeIsRefusedNotDividedBy) {
    StreamHeader still = Video();
    still.rate = 0;
    Avi1 a = Basic(Audio(5, 0, 0));
    a.streamLists[0] = StreamList(still, BitmapFormat(64, 48));
    AVIFileReader r;
    ASSERT_EQ(r.OpenFile(Write(a.Build()).c_str()), AVI_S_OK);
    EXPECT_EQ(r.GetAvgTimePerFrame(), 0);
    int rate = -1;
    EXPECT_EQ(r.GetAudioSampleRate(&rate), 1);
    EXPECT_EQ(r.ResetAudioStream(), AVI_E_FAIL);  // dwStart 5 needs dwScale
    unsigned char buf[4];
    int n = -1;
    EXPECT_EQ(r.ReadAudio(0, buf, 2, &n), AVI_E_FAIL);  // dwSampleSize 0
    EXPECT_EQ(n, 0);
    EXPECT_EQ(r.ReadAudio(3, buf, 2, &n), AVI_E_FAIL);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(r.Audio().FindAudioChunk(3, 0), AVI_E_FAIL);
    EXPECT_EQ(Frame(r, 0), Payload(101, 'A'));  // the rest of the file still reads
}

// ---- OpenDML ---------------------------------------------------------------

struct OpenDml {
    uint32_t indxStated = 2;  // nEntriesInUse written in indx (room for 2)
    uint32_t ix1Stated = 2;   // nEntriesInUse written in the AVIX part's ix00
    uint8_t ix1Type = 1;      // bIndexType of that ix00
    uint64_t ix1Offset = 0;   // overrides the second entry's position when set
    uint32_t frame4Size = 0;  // overrides frame 4's size in its ix00 when set

    // Frames 0-3 in the first RIFF, 4-5 in an AVIX part; frame 5 carries the
    // not-key-frame bit.
    std::string Build() const {
        Assemble(0, 0);  // learns where the ix00 chunks land
        return Assemble(ix0At_, ix1Offset ? ix1Offset : ix1At_);
    }

    static std::string FramePayload(int i) { return std::string(static_cast<size_t>(30 + 7 * i), char('a' + i)); }

private:
    std::string StdIndex(uint64_t base, const std::vector<std::pair<uint64_t, uint32_t>>& frames, uint32_t stated,
                         uint8_t type) const {
        std::string d = Le16(2) + std::string(1, '\0') + std::string(1, static_cast<char>(type)) + Le32(stated) +
                        "00dc" + Le64(base) + Le32(0);
        for (const auto& f : frames) {
            d += Le32(static_cast<uint32_t>(f.first - base)) + Le32(f.second);
        }
        return Chunk("ix00", d);
    }

    std::string Assemble(uint64_t ix0, uint64_t ix1) const {
        std::string indx =
            Le16(4) + std::string(1, '\0') + std::string(1, '\0') + Le32(indxStated) + "00dc" + std::string(12, '\0');
        indx += Le64(ix0) + Le32(0) + Le32(4);
        indx += Le64(ix1) + Le32(0) + Le32(2);
        const std::string strl = StreamList(Video(), BitmapFormat(64, 48), Chunk("indx", indx));
        const std::string hdrl =
            List("hdrl", MainHeader(4, 1) + strl + List("odml", Chunk("dmlh", Le32(6) + std::string(244, '\0'))));

        // First RIFF: movi with frames 0-3 and their ix00, then idx1.
        const uint64_t movi0 = 12 + hdrl.size();
        std::string members;
        std::string idx1;
        std::vector<std::pair<uint64_t, uint32_t>> first;
        for (int i = 0; i < 4; ++i) {
            const uint64_t at = movi0 + 12 + members.size();
            first.push_back({at + 8, static_cast<uint32_t>(FramePayload(i).size())});
            idx1 += "00dc" + Le32(0x10) + Le32(static_cast<uint32_t>(at - movi0 - 8)) +
                    Le32(static_cast<uint32_t>(FramePayload(i).size()));
            members += Chunk("00dc", FramePayload(i));
        }
        ix0At_ = movi0 + 12 + members.size();
        members += StdIndex(movi0, first, 4, 1);
        std::string body = "AVI " + hdrl + List("movi", members) + Chunk("idx1", idx1);
        std::string riff = "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;

        // AVIX part: frames 4-5 and their ix00.
        const uint64_t movi1 = riff.size() + 12;
        std::string members1;
        std::vector<std::pair<uint64_t, uint32_t>> second;
        for (int i = 4; i < 6; ++i) {
            const uint64_t at = movi1 + 12 + members1.size();
            uint32_t size = static_cast<uint32_t>(FramePayload(i).size());
            if (i == 4 && frame4Size) {
                size = frame4Size;
            }
            second.push_back({at + 8, i == 5 ? size | 0x80000000u : size});
            members1 += Chunk("00dc", FramePayload(i));
        }
        ix1At_ = movi1 + 12 + members1.size();
        members1 += StdIndex(movi1, second, ix1Stated, ix1Type);
        std::string body1 = "AVIX" + List("movi", members1);
        return riff + "RIFF" + Le32(static_cast<uint32_t>(body1.size())) + body1;
    }

    mutable uint64_t ix0At_ = 0;
    mutable uint64_t ix1At_ = 0;
};

TEST_F(Files, OpenDmlFramesInAnAvixPartAreFoundThroughAbsoluteOffsets) {
    OpenDml o;
    AVIFileReader r;
    ASSERT_EQ(r.OpenFile(Write(o.Build()).c_str()), AVI_S_OK);
    EXPECT_EQ(r.ExtHeader().dwGrandFrames, 6u);
    EXPECT_EQ(r.MainHeader().dwTotalFrames, 4u);
    for (unsigned i = 0; i < 6; ++i) {
        EXPECT_EQ(Frame(r, i), OpenDml::FramePayload(static_cast<int>(i))) << i;
        EXPECT_EQ(r.Video_GetFrameSize(i), OpenDml::FramePayload(static_cast<int>(i)).size()) << i;
        EXPECT_EQ(r.Video_IsKeyFrame(i), i == 5 ? 0 : 1) << i;
    }
    EXPECT_EQ(Frame(r, 6), "<none>");
    EXPECT_EQ(r.Video_IsKeyFrame(6), 0);
    EXPECT_EQ(r.Video().superIndex.GetEntriesInUse(), 2u);
    ASSERT_NE(r.Video().superIndex.GetEntry(1), nullptr);
    EXPECT_EQ(r.Video().superIndex.GetEntry(1)->dwDuration, 2u);
    EXPECT_EQ(r.Video().superIndex.GetEntry(2), nullptr);
}

TEST_F(Files, OpenDmlIndexCountsAreClampedToTheirChunks) {
    const struct {
        const char* what;
        OpenDml file;
        unsigned framesFound;
    } cases[] = {
        {"indx claims 1000 entries",
         [] {
             OpenDml o;
             o.indxStated = 1000;
             return o;
         }(),
         6},
        {"ix00 claims 1000 entries",
         [] {
             OpenDml o;
             o.ix1Stated = 1000;
             return o;
         }(),
         6},
        {"ix00 claims 0xFFFFFFFF entries",
         [] {
             OpenDml o;
             o.ix1Stated = 0xFFFFFFFF;
             return o;
         }(),
         6},
        {"ix00 of another index type",
         [] {
             OpenDml o;
             o.ix1Type = 2;
             return o;
         }(),
         4},
        {"ix00 past the end of the file",
         [] {
             OpenDml o;
             o.ix1Offset = 1u << 30;
             return o;
         }(),
         4},
        {"indx entry naming the hdrl list",
         [] {
             OpenDml o;
             o.ix1Offset = 12;
             return o;
         }(),
         4},
    };
    for (const auto& c : cases) {
        AVIFileReader r;
        ASSERT_EQ(r.OpenFile(Write(c.file.Build()).c_str()), AVI_S_OK) << c.what;
        // The first access loads the standard indexes and reports a chunk
        // that cannot be loaded; the chunks loaded before it stay in use.
        EXPECT_EQ(r.Video_IsKeyFrame(0), c.framesFound == 6 ? 1 : AVI_E_FAIL) << c.what;
        unsigned found = 0;
        for (unsigned i = 0; i < 8; ++i) {
            const std::string f = Frame(r, i);
            if (f == "<none>") {
                continue;
            }
            EXPECT_EQ(f, OpenDml::FramePayload(static_cast<int>(i))) << c.what << " frame " << i;
            ++found;
        }
        EXPECT_EQ(found, c.framesFound) << c.what;
    }
}

// An index entry may claim any size: one longer than what remains of the
// file after its position is refused before anyone sizes a buffer by it.
TEST_F(Files, OpenDmlSampleLongerThanTheRestOfTheFileIsRefused) {
    const std::string bytes = OpenDml().Build();
    AVIFileReader honest;
    ASSERT_EQ(honest.OpenFile(Write(bytes).c_str()), AVI_S_OK);
    unsigned long long position = 0;
    ASSERT_EQ(honest.GetVideoSampleParameters(4, 1, nullptr, nullptr, &position, nullptr), AVI_S_OK);
    ASSERT_LT(position, bytes.size());
    const uint32_t rest = static_cast<uint32_t>(bytes.size() - position);
    const struct {
        uint32_t size;
        bool refused;
    } cases[] = {
        // The last is 2 GiB with the not-key-frame bit.
        {rest, false},
        {rest + 1, true},
        {0x7FFFFFFFu, true},
        {0xFFFFFFFFu, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        OpenDml o;
        o.frame4Size = c.size;
        const std::string built = o.Build();
        AVIFileReader r;
        ASSERT_EQ(r.OpenFile(Write(built).c_str()), AVI_S_OK);
        unsigned size = 0, alignedSize = 0;
        EXPECT_EQ(r.GetVideoSampleParameters(4, 512, &size, nullptr, nullptr, &alignedSize),
                  c.refused ? AVI_E_FAIL : AVI_S_OK);
        EXPECT_EQ(r.Video_GetFrameSize(4), c.refused ? 0u : rest);
        EXPECT_EQ(Frame(r, 4), c.refused ? "<none>" : built.substr(position));
        EXPECT_EQ(Frame(r, 5), OpenDml::FramePayload(5));
    }
}

}  // namespace
