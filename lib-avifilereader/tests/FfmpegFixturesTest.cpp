// The reader against AVI files made by ffmpeg, checked against ffprobe.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "AVIReader/AVIBytes.h"
#include "kavro/avireader/AVIReader.h"
#include "kavro/testing/Support.h"

namespace kt = kavro::testing;

namespace {

// posix_memalign memory has to go back through free(), which the default deleter of unique_ptr
// would not do.
struct AlignedFree {
    void operator()(void* p) const { std::free(p); }
};
using AlignedBuffer = std::unique_ptr<uint8_t, AlignedFree>;

// Returns uninitialised memory on a 512-byte boundary, or an empty holder when the allocation
// fails. A size of 0 is raised to 512, so the result does not depend on how the platform treats an
// empty request.
AlignedBuffer AlignedAlloc(size_t size) {
    void* p = nullptr;
    if (posix_memalign(&p, 512, size ? size : 512) != 0) {
        return nullptr;
    }
    return AlignedBuffer(static_cast<uint8_t*>(p));
}

// MPEG-4 video with a key frame every 5 frames and 16-bit PCM audio.
struct Fixture {
    std::string path;
    std::string bytes;
    // Entry i is compared with the reader's frame i, so the order here is the order of the packets
    // in the stream, which need not be display order.
    std::vector<kt::ProbedPacket> video;
    std::vector<kt::ProbedPacket> audio;
    // With chunk headers and video left out, sample n starts at byte n * sampleSize, which lets a
    // read at any position be compared directly.
    std::string audioData;  // every audio packet's bytes in order
};

// The files are made once for the whole suite and shared through the static members. Each test
// runs once per file, with the test parameter as its index into fixtures_.
class FfmpegAvi : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        dir_ = new kt::TempDir;
        const struct {
            const char* name;
            std::vector<std::string> args;
        } files[] = {
            {"mono.avi",
             {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i",
              "sine=frequency=440:sample_rate=22050", "-t", "2", "-c:v", "mpeg4", "-g", "5", "-c:a", "pcm_s16le"}},
            {"stereo.avi", {"-f",   "lavfi",     "-i",   "testsrc2=size=320x240:rate=30000/1001",
                            "-f",   "lavfi",     "-i",   "sine=frequency=300:sample_rate=48000",
                            "-t",   "1.5",       "-c:v", "mpeg4",
                            "-g",   "7",         "-bf",  "2",
                            "-c:a", "pcm_s16le", "-ac",  "2"}},
        };
        for (const auto& f : files) {
            Fixture fx;
            fx.path = dir_->file(f.name);
            std::vector<std::string> args = f.args;
            args.push_back(fx.path);
            // A file ffmpeg cannot make is left out, which leaves fixtures_ shorter; Fx() then
            // reports a failure for an index past its end.
            if (!kt::ffmpeg(args)) {
                continue;
            }
            // The whole file is loaded before the audio loop because the packet positions are
            // offsets into these bytes.
            fx.bytes = kt::readFile(fx.path);
            fx.video = kt::probePackets(fx.path, "v:0");
            fx.audio = kt::probePackets(fx.path, "a:0");
            for (const auto& p : fx.audio) {
                fx.audioData += fx.bytes.substr(static_cast<size_t>(p.pos), static_cast<size_t>(p.size));
            }
            fixtures_.push_back(std::move(fx));
        }
    }
    static void TearDownTestSuite() {
        fixtures_.clear();
        delete dir_;
        dir_ = nullptr;
    }

    // ADD_FAILURE records the failure but does not return, so the function still needs something
    // to refer to. The static empty fixture outlives the call and keeps the reference valid.
    const Fixture& Fx() {
        if (static_cast<size_t>(GetParam()) >= fixtures_.size()) {
            ADD_FAILURE() << "ffmpeg could not make the fixture";
            static Fixture none;
            return none;
        }
        return fixtures_[static_cast<size_t>(GetParam())];
    }

    static kt::TempDir* dir_;
    static std::vector<Fixture> fixtures_;
};

kt::TempDir* FfmpegAvi::dir_ = nullptr;
std::vector<Fixture> FfmpegAvi::fixtures_;

TEST_P(FfmpegAvi, EveryVideoSampleAgreesWithFfprobe) {
    const Fixture& fx = Fx();
    ASSERT_FALSE(fx.video.empty());
    AVIFileReader reader;
    ASSERT_EQ(reader.OpenFile(fx.path.c_str()), AVI_S_OK);

    // No dmlh in a small file: the frame count comes from avih.
    EXPECT_EQ(reader.ExtHeader().dwGrandFrames, fx.video.size());
    EXPECT_EQ(reader.ExtHeader().dwGrandFrames, reader.MainHeader().dwTotalFrames);

    int keyFrames = 0;
    for (unsigned i = 0; i < fx.video.size(); ++i) {
        const kt::ProbedPacket& p = fx.video[i];
        unsigned size = 0, alignedSize = 0;
        int inBlock = -1;
        unsigned long long alignedPos = 0;
        ASSERT_EQ(reader.GetVideoSampleParameters(i, 512, &size, &inBlock, &alignedPos, &alignedSize), AVI_S_OK)
            << "frame " << i;
        // The reader splits a frame's position into a block-aligned start and an offset within
        // that block. A frame of 1000 bytes at 5700 gives alignedPos 5632 and inBlock 68; the
        // range must then hold 1068 bytes, so alignedSize is at least 1536.
        EXPECT_EQ(alignedPos + static_cast<unsigned>(inBlock), static_cast<unsigned long long>(p.pos)) << i;
        EXPECT_EQ(size, p.size) << i;
        EXPECT_EQ(alignedPos % 512, 0u);
        EXPECT_EQ(alignedSize % 512, 0u);
        EXPECT_GE(alignedSize, size + static_cast<unsigned>(inBlock));
        EXPECT_EQ(reader.Video_GetFrameSize(i), p.size) << i;
        EXPECT_EQ(reader.Video_IsKeyFrame(i), p.key ? 1 : 0) << i;
        keyFrames += p.key;

        // The buffer takes the whole aligned range, with its address aligned to the same 512 bytes
        // that were asked for above.
        AlignedBuffer buf = AlignedAlloc(alignedSize);
        unsigned long long got = 0;
        ASSERT_EQ(reader.ReadVideoSample(alignedPos, alignedSize, buf.get(), &got), AVI_S_OK) << i;
        // Only the bytes up to the end of the frame are demanded: the rounded-up range of a late
        // frame can reach past the end of the file.
        EXPECT_GE(got, static_cast<unsigned long long>(inBlock) + size);
        EXPECT_EQ(0, std::memcmp(buf.get() + inBlock, fx.bytes.data() + p.pos, size)) << i;
    }
    // Both kinds of frame must occur, or the key-frame comparison above would prove little. With
    // "-g 5", the 50 frames of the first file hold at least 10 key frames.
    EXPECT_GT(keyFrames, 1);
    EXPECT_LT(keyFrames, static_cast<int>(fx.video.size()));

    unsigned size = 0;
    // The first index past the end must fail, not return the last frame again.
    EXPECT_EQ(
        reader.GetVideoSampleParameters(static_cast<unsigned>(fx.video.size()), 512, &size, nullptr, nullptr, nullptr),
        AVI_E_FAIL);
    EXPECT_EQ(reader.Video_GetFrameSize(static_cast<unsigned>(fx.video.size())), 0u);
}

TEST_P(FfmpegAvi, StreamPropertiesAgreeWithFfprobe) {
    const Fixture& fx = Fx();
    AVIFileReader reader;
    ASSERT_EQ(reader.OpenFile(fx.path.c_str()), AVI_S_OK);
    auto vs = kt::probeStream(fx.path, "v:0");
    auto as = kt::probeStream(fx.path, "a:0");

    int w = 0, h = 0, fmt = 0;
    ASSERT_EQ(reader.GetFrameFormat(&w, &h, &fmt), 0);
    EXPECT_EQ(std::to_string(w), vs["width"]);
    EXPECT_EQ(std::to_string(h), vs["height"]);
    EXPECT_EQ(static_cast<uint32_t>(fmt), AVIFourCC("FMP4"));
    EXPECT_EQ(reader.GetVideoFormat(), AVIFourCC("FMP4"));

    unsigned rate = 0, scale = 0;
    ASSERT_EQ(reader.GetFrameRate(&rate, &scale), 0);
    // Compared as text, so the reader must give the same fraction as ffprobe, such as 30000/1001,
    // and not just an equal ratio.
    EXPECT_EQ(std::to_string(rate) + "/" + std::to_string(scale), vs["r_frame_rate"]);
    // The unit is 100 ns: 25/1 gives 400000. The expected value is worked out in float and then
    // truncated, so a change of precision in the reader could alter the result.
    EXPECT_EQ(reader.GetAvgTimePerFrame(), static_cast<long long>(10000000.0f / (float(rate) / float(scale))));

    int sampleRate = 0, sampleSize = 0;
    short channels = 0, bits = 0, tracks = 0;
    ASSERT_EQ(reader.GetAudioSampleRate(&sampleRate), 0);
    EXPECT_EQ(std::to_string(sampleRate), as["sample_rate"]);
    ASSERT_EQ(reader.GetNumAudioChannels(&channels), 0);
    EXPECT_EQ(std::to_string(channels), as["channels"]);
    ASSERT_EQ(reader.GetAudioBitsPerSample(&bits), 0);
    EXPECT_EQ(bits, 16);
    ASSERT_EQ(reader.GetAudioSampleSize(&sampleSize), 0);
    // 16-bit audio takes two bytes per channel, so one sample covers all channels: 2 bytes in
    // mono, 4 in stereo.
    EXPECT_EQ(sampleSize, channels * 2);
    ASSERT_EQ(reader.GetNumAudioTracks(&tracks), 0);
    EXPECT_EQ(tracks, 1);
    bool flag = true;
    int audioFormat = -1;
    EXPECT_EQ(reader.GetAudioFormat(&audioFormat, &flag), 0);
    EXPECT_FALSE(flag);

    int num = 0, den = 0;
    ASSERT_EQ(reader.GetPixelAspectRatio(&num, &den), 0);
    EXPECT_EQ(num, 1);
    EXPECT_EQ(den, 1);

    // Null outputs.
    EXPECT_EQ(reader.GetFrameRate(nullptr, &scale), 1);
    EXPECT_EQ(reader.GetFrameDimensions(&w, nullptr), 1);
    EXPECT_EQ(reader.GetAudioSampleRate(nullptr), 1);
    // Unlike the getters above, this one accepts null for both outputs and still reports success.
    EXPECT_EQ(reader.GetAudioFormat(nullptr, nullptr), 0);

    EXPECT_EQ(reader.Destroy(), AVI_S_OK);
    // After Destroy the getter returns 1 even with valid pointers, and it clears the outputs,
    // which still held the values read earlier.
    EXPECT_EQ(reader.GetFrameFormat(&w, &h, &fmt), 1);
    EXPECT_EQ(w + h + fmt, 0);
    // A reader may be opened again after Destroy.
    EXPECT_EQ(reader.OpenFile(fx.path.c_str()), AVI_S_OK);
    EXPECT_EQ(reader.Video_GetFrameSize(0), fx.video[0].size);
}

TEST_P(FfmpegAvi, AudioReadsAgreeWithFfprobePackets) {
    const Fixture& fx = Fx();
    ASSERT_FALSE(fx.audioData.empty());
    AVIFileReader reader;
    ASSERT_EQ(reader.OpenFile(fx.path.c_str()), AVI_S_OK);
    ASSERT_EQ(reader.ResetAudioStream(), AVI_S_OK);
    int sampleSize = 0;
    reader.GetAudioSampleSize(&sampleSize);
    ASSERT_GT(sampleSize, 0);
    // ReadAudio counts positions and lengths in samples, not bytes: 288000 bytes of 4-byte samples
    // make 72000.
    const long long total = static_cast<long long>(fx.audioData.size() / static_cast<size_t>(sampleSize));

    // Sequential reads in odd counts cover the whole stream, across chunks.
    std::string all;
    std::vector<unsigned char> buf(777 * static_cast<size_t>(sampleSize));
    long long position = 0;
    for (;;) {
        int n = -1;
        AVIStatus st = reader.ReadAudio(position, buf.data(), 777, &n);
        // The bytes are kept before the status is checked, because the read that runs off the end
        // still delivers what was left. With 44100 samples, 56 full reads cover 43512 and the last
        // returns 588 together with AVI_E_FAIL.
        all.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n) * static_cast<size_t>(sampleSize));
        position += n;
        if (st != AVI_S_OK) {
            EXPECT_EQ(st, AVI_E_FAIL);  // ran off the last chunk
            break;
        }
        ASSERT_EQ(n, 777);
    }
    EXPECT_EQ(position, total);
    EXPECT_TRUE(all == fx.audioData);

    // A read at another position searches for its chunk.
    for (long long at : {total / 3, 1LL, total - 10, 0LL}) {
        int n = 0;
        // The positions jump both forwards and backwards. The read at total - 10 ends exactly at
        // the last sample and must still succeed, since nothing is missing from it.
        ASSERT_EQ(reader.ReadAudio(at, buf.data(), 10, &n), AVI_S_OK) << at;
        EXPECT_EQ(n, 10);
        EXPECT_EQ(0, std::memcmp(buf.data(), fx.audioData.data() + at * sampleSize, 10 * sampleSize)) << at;
    }
    int n = 0;
    // A start beyond the end fails and must also set the count to 0.
    EXPECT_EQ(reader.ReadAudio(total + 5, buf.data(), 1, &n), AVI_E_FAIL);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(reader.ReadAudio(0, nullptr, 1, &n), AVI_E_INVALIDARG);
    EXPECT_EQ(reader.ReadAudio(0, buf.data(), 1, nullptr), AVI_E_POINTER);
}

TEST_P(FfmpegAvi, Idx1HoldingFilePositions) {
    // The file rewritten as some muxers write it: every idx1 offset a file
    // position instead of a position relative to the movi list's type.
    const Fixture& fx = Fx();
    ASSERT_FALSE(fx.video.empty());
    std::string bytes = fx.bytes;
    // This finds the list's type, not its header, and idx1 offsets count from there: the first
    // chunk has offset 4.
    const size_t movi = bytes.find("movi");
    const size_t idx1 = bytes.rfind("idx1");
    ASSERT_NE(movi, std::string::npos);
    ASSERT_NE(idx1, std::string::npos);
    // The chunk size follows the id, and each index entry takes 16 bytes.
    const uint32_t count = avireader::Le32(reinterpret_cast<const uint8_t*>(bytes.data()) + idx1 + 4) / 16;
    ASSERT_GT(count, 0u);
    for (uint32_t i = 0; i < count; ++i) {
        // Skips the 8-byte chunk header, the earlier entries, then the id and flags of this one.
        // For entry 2 that is idx1 + 48.
        const size_t at = idx1 + 8 + static_cast<size_t>(i) * 16 + 8;
        const uint32_t offset = avireader::Le32(reinterpret_cast<const uint8_t*>(bytes.data()) + at);
        const uint32_t absolute = offset + static_cast<uint32_t>(movi);
        for (int b = 0; b < 4; ++b) {
            // Stored low byte first, as AVI requires: 0x1234 becomes 34 12 00 00.
            bytes[at + b] = static_cast<char>(absolute >> (8 * b));
        }
    }
    const std::string path = dir_->file("absolute" + std::to_string(GetParam()) + ".avi");
    ASSERT_TRUE(kt::writeFile(path, bytes));

    AVIFileReader reader;
    ASSERT_EQ(reader.OpenFile(path.c_str()), AVI_S_OK);
    // Only index values changed, not the length or layout, so the positions ffprobe gave for the
    // original file still hold.
    for (unsigned i = 0; i < fx.video.size(); ++i) {
        unsigned size = 0, alignedSize = 0;
        int inBlock = -1;
        unsigned long long alignedPos = 0;
        ASSERT_EQ(reader.GetVideoSampleParameters(i, 512, &size, &inBlock, &alignedPos, &alignedSize), AVI_S_OK);
        EXPECT_EQ(alignedPos + static_cast<unsigned>(inBlock), static_cast<unsigned long long>(fx.video[i].pos)) << i;
        EXPECT_EQ(size, fx.video[i].size) << i;
    }
    ASSERT_EQ(reader.ResetAudioStream(), AVI_S_OK);
    int sampleSize = 0;
    reader.GetAudioSampleSize(&sampleSize);
    ASSERT_GT(sampleSize, 0);
    const int count16 = 1000;
    std::vector<unsigned char> buf(static_cast<size_t>(count16) * static_cast<size_t>(sampleSize));
    int n = 0;
    ASSERT_EQ(reader.ReadAudio(0, buf.data(), count16, &n), AVI_S_OK);
    EXPECT_EQ(0, std::memcmp(buf.data(), fx.audioData.data(), buf.size()));
}

INSTANTIATE_TEST_SUITE_P(Files, FfmpegAvi, ::testing::Values(0, 1));

// A reader fed a cut-short or damaged copy of a real file fails or reads
// within bounds; the sanitizer build turns any stray access into a failure.
TEST(DamagedFfmpegAvi, TruncatedAndCorruptedCopiesNeverReadOutOfBounds) {
    kt::TempDir dir;
    const std::string src = dir.file("src.avi");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
                            "sine=sample_rate=8000", "-t", "1", "-c:v", "mpeg4", "-g", "3", "-c:a", "pcm_u8", src}));
    const std::string bytes = kt::readFile(src);
    ASSERT_FALSE(bytes.empty());
    // Most results are ignored on purpose, as a damaged file may fail at any step. The ASSERT
    // inside leaves only this lambda, not the test.
    auto exercise = [&](const std::string& data) {
        const std::string path = dir.file("damaged.avi");
        ASSERT_TRUE(kt::writeFile(path, data));
        AVIFileReader reader;
        if (reader.OpenFile(path.c_str()) != AVI_S_OK) {
            return;
        }
        std::vector<unsigned char> buf(4096 + 512);
        for (unsigned f = 0; f < 64; ++f) {
            unsigned size = 0, alignedSize = 0;
            int inBlock = 0;
            unsigned long long at = 0, got = 0;
            if (reader.GetVideoSampleParameters(f, 512, &size, &inBlock, &at, &alignedSize) != AVI_S_OK) {
                break;
            }
            // A damaged index can state any size, so a range larger than the buffer is not read.
            if (alignedSize <= buf.size()) {
                reader.ReadVideoSample(at, alignedSize, buf.data(), &got);
            }
        }
        reader.ResetAudioStream();
        int n = 0;
        // The check on n ends the loop if a read succeeds without delivering anything, as pos
        // would then stand still.
        for (long long pos = 0; reader.ReadAudio(pos, buf.data(), 300, &n) == AVI_S_OK && n > 0; pos += n) {
        }
    };
    // The added 1 keeps the step above zero. A 9700-byte file is cut every 101 bytes, beginning
    // with an empty file.
    for (size_t cut = 0; cut < bytes.size(); cut += bytes.size() / 97 + 1) {
        exercise(bytes.substr(0, cut));
    }
    // The fixed seed gives the same damage on every run, so a failure can be repeated.
    unsigned seed = 11;
    for (int round = 0; round < 200; ++round) {
        std::string copy = bytes;
        for (int k = 0; k < 4; ++k) {
            seed = seed * 1103515245u + 12345u;
            // Headers at the front, idx1 at the back: where damage matters.
            const size_t near = (seed >> 8) % 600;
            // The lowest bit of seed flips at each step, so every round damages two places within
            // 600 bytes of the front and two within 600 of the end.
            copy[(seed & 1) ? near : copy.size() - 1 - near] = static_cast<char>(seed >> 24);
        }
        exercise(copy);
    }
}

}  // namespace
