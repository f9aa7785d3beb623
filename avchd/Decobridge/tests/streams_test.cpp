// Video and audio streams decoded from elementary streams that ffmpeg
// made, compared with ffmpeg's own decode of the same streams.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "kavro/Decobridge/DecobridgeLog.h"
#include "kavro/Decobridge/MCAudioStream.h"
#include "kavro/Decobridge/MCVideoStream.h"
#include "kavro/testing/Support.h"

namespace db = kavro::decobridge;
namespace kt = kavro::testing;

namespace {

// Through the support library's reader: a byte-by-byte stream iterator here
// took most of the test's time in the unoptimised sanitizer build.
std::vector<uint8_t> Load(const std::string& path) {
    const std::string bytes = kt::readFile(path);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// PSNR of two byte images (rows of `rowBytes` compared, `aStride` and
// `bStride` apart).
double Psnr(const uint8_t* a, size_t aStride, const uint8_t* b, size_t bStride, size_t rowBytes, size_t rows) {
    double sum = 0;
    for (size_t y = 0; y < rows; ++y) {
        for (size_t x = 0; x < rowBytes; ++x) {
            const double d = double(a[y * aStride + x]) - double(b[y * bStride + x]);
            sum += d * d;
        }
    }
    const double mse = sum / double(rowBytes * rows);
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Feeds an elementary stream through a fifo pair into a video stream, the
// way the notification handler does, in chunks; decodes with readVideo and
// drains at the end. Returns: the pictures handed out.
std::vector<db::ByteBuffer> DecodeVideo(db::MCVideoStream& s, const std::vector<uint8_t>& es, int type,
                                        uint32_t format = MC_FOURCC_UYVY) {
    s.initWithStream(0, 1, new_fifo_buf(0x400000, 0x100000), type);
    s.setOverridePixelFormat(format);
    std::vector<db::ByteBuffer> pictures;
    bufstream_tt* writer = &s.settings()->bs[0];
    auto take = [&] {
        while (s.frameComplete()) {
            pictures.push_back(*s.getVideoData());
            s.readVideo(0x10000);
        }
    };
    for (size_t at = 0; at < es.size();) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(40000, es.size() - at));
        const uint32_t put = writer->copybytes(writer, const_cast<uint8_t*>(es.data() + at), n);
        at += put;
        s.addFifoCount(static_cast<int32_t>(put));
        if (s.status() == 1) {
            EXPECT_TRUE(s.openVideoDecode());
        }
        if (s.status() == 2) {
            uint8_t* window = s.requestData(0x100000);
            if (window) {
                s.readVideoHeader(window, 0x100000);
            }
        }
        if (s.status() == 3) {
            s.readVideo(0x10000);
            take();
        }
    }
    s.drainVideo();
    while (s.nextDrainedPicture()) {
        take();
    }
    return pictures;
}

struct VideoCase {
    const char* name;
    std::vector<std::string> encode;  // ffmpeg arguments between the source and the output
    int type;
    int width, height;
    int hSpacing, vSpacing;
    int scale, units;
};

class VideoStreams : public testing::TestWithParam<VideoCase> {};

TEST_P(VideoStreams, PicturesAgreeWithFfmpeg) {
    const VideoCase& c = GetParam();
    kt::TempDir dir;
    const std::string es = dir.file("video.es");
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=30000/1001:duration=0.5"};
    args.insert(args.end(), c.encode.begin(), c.encode.end());
    args.push_back(es);
    ASSERT_TRUE(kt::ffmpeg(args));
    const std::string ref = dir.file("ref.uyvy");
    ASSERT_TRUE(kt::ffmpeg({"-i", es, "-f", "rawvideo", "-pix_fmt", "uyvy422", ref}));
    const std::vector<uint8_t> reference = Load(ref);
    const size_t frameBytes = size_t(c.width) * c.height * 2;
    ASSERT_GT(reference.size(), 0u);

    db::MCVideoStream s;
    const std::vector<db::ByteBuffer> pictures = DecodeVideo(s, Load(es), c.type);
    EXPECT_EQ(s.width(), c.width);
    EXPECT_EQ(s.height(), c.height);
    EXPECT_EQ(s.hSpacing(), c.hSpacing);
    EXPECT_EQ(s.vSpacing(), c.vSpacing);
    EXPECT_EQ(s.scale(), c.scale);
    EXPECT_EQ(s.units(), c.units);
    EXPECT_NEAR(s.frameRate(), 29.97, 0.01);  // H.264: 60000 / 2002, rewritten for scale and units
    ASSERT_EQ(pictures.size(), reference.size() / frameBytes);
    const size_t stride = size_t(db::PixelSize(MC_FOURCC_UYVY)) * ((c.width + 15) / 16 * 16);
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pictures[i].size(), stride * c.height);
        EXPECT_GE(Psnr(pictures[i].data(), stride, reference.data() + i * frameBytes, size_t(c.width) * 2,
                       size_t(c.width) * 2, c.height),
                  40.0);
    }
}

const std::vector<std::string> kH264 = {"-c:v",         "libx264", "-preset", "ultrafast",
                                        "-x264-params", "aud=1",   "-f",      "h264"};

std::vector<std::string> With(std::vector<std::string> base, std::vector<std::string> extra) {
    base.insert(base.begin(), extra.begin(), extra.end());
    return base;
}

INSTANTIATE_TEST_SUITE_P(
    Decobridge, VideoStreams,
    testing::Values(
        VideoCase{"h264_1080", kH264, 27, 1920, 1080, 1, 1, 30000, 1001},
        VideoCase{"h264_1440_sar16_9", With(kH264, {"-vf", "setsar=16/9"}), 27, 1440, 1080, 4, 3, 30000, 1001},
        VideoCase{"h264_720_bframes", With(kH264, {"-bf", "2", "-preset", "fast"}), 27, 1280, 720, 1, 1, 30000, 1001},
        VideoCase{"mpeg2", {"-c:v", "mpeg2video", "-q:v", "2", "-f", "mpeg2video"}, 2, 1280, 720, 1, 1, 30000, 1001}),
    [](const testing::TestParamInfo<VideoCase>& info) { return std::string(info.param.name); });

TEST(VideoStream, SmallStreamsNeverCompleteAPicture) {
    kt::TempDir dir;
    const std::string es = dir.file("small.h264");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=0.4", "-c:v", "libx264",
                            "-x264-params", "aud=1", "-f", "h264", es}));
    db::MCVideoStream s;
    EXPECT_TRUE(DecodeVideo(s, Load(es), 27).empty());
    EXPECT_EQ(s.width(), 320);
    EXPECT_GT(s.framesDecoded(), 0);        // decoded, then dropped
    EXPECT_FLOAT_EQ(s.frameRate(), 25.0f);  // 50 / 2 from the stream's timing
}

TEST(VideoStream, DecoderChoiceAndDefaults) {
    db::MCVideoStream s;
    EXPECT_EQ(s.status(), 0);
    s.initWithStream(0, 1, new_fifo_buf(0x1000, 0x100), 2);
    EXPECT_EQ(s.status(), 1);
    EXPECT_EQ(s.overridePixelFormat(), MC_FOURCC_YV12);
    EXPECT_EQ(s.scale(), 30000);
    EXPECT_EQ(s.units(), 1001);
    struct Rate {
        double f;
        int scale, units;
    } rates[] = {{23.976, 24000, 1001}, {24, 24000, 1000},    {25, 25, 1}, {29.97, 30000, 1001}, {30, 30, 1},
                 {50, 50, 1},           {59.94, 60000, 1001}, {60, 60, 1}, {120, 30000, 1001}};
    for (const Rate& r : rates) {
        SCOPED_TRACE(r.f);
        s.setDefaultWidth(1280, 720, r.f);
        EXPECT_EQ(s.scale(), r.scale);
        EXPECT_EQ(s.units(), r.units);
    }
    EXPECT_TRUE(s.openVideoDecode());  // MPEG-2
    EXPECT_EQ(s.status(), 2);
    s.setIsMVC(true);
    EXPECT_TRUE(s.openVideoDecode());
    EXPECT_EQ(s.status(), 3);
    std::vector<std::string> log;
    db::SetLogHook([&](const std::string& line) { log.push_back(line); });
    s.addFifoCount(3);
    EXPECT_EQ(s.requestData(100), nullptr);
    db::SetLogHook(nullptr);
    EXPECT_EQ(log, std::vector<std::string>{"Stream empty return nil"});
    EXPECT_EQ(db::PixelSize(MC_FOURCC('R', '5', '6', '5')), 2);
    EXPECT_EQ(db::PixelSize(MC_FOURCC('A', 'Y', 'U', 'V')), 4);
    EXPECT_EQ(db::PixelSize(MC_FOURCC('I', '4', '2', '0')), 3);
    EXPECT_EQ(db::PixelSize(MC_FOURCC('v', '2', '1', '0')), 6);
}

// A baseline SPS of `wide` × `high` macroblocks.
std::vector<uint8_t> HugeSps(uint32_t wide, uint32_t high) {
    std::vector<bool> bits;
    auto put = [&](uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) {
            bits.push_back((v >> i) & 1);
        }
    };
    auto ue = [&](uint32_t v) {
        const uint32_t x = v + 1;
        int n = 0;
        while ((x >> n) > 1) {
            ++n;
        }
        put(0, n);
        put(x, n + 1);
    };
    put(66, 8), put(0, 8), put(40, 8);
    ue(0), ue(0), ue(2), ue(1), put(0, 1);
    ue(wide - 1), ue(high - 1);
    put(1, 1), put(1, 1), put(0, 1), put(0, 1), put(1, 1);
    while (bits.size() % 8) {
        bits.push_back(false);
    }
    std::vector<uint8_t> out = {0, 0, 0, 1, 0x67};
    for (size_t i = 0; i < bits.size(); i += 8) {
        uint8_t b = 0;
        for (int k = 0; k < 8; ++k) {
            b = uint8_t(b << 1 | bits[i + k]);
        }
        out.push_back(b);
    }
    out.insert(out.end(), {0, 0, 0, 1, 0x09, 0xF0});
    return out;
}

// Pictures larger than any level allows are refused before anything is
// allocated for them, whether or not their size fits 32 bits.
TEST(VideoStream, GeometryTooLargeIsRefused) {
    const struct {
        uint32_t wide, high;  // macroblocks
        const char* logged;
    } cases[] = {
        {4096, 4096, "Refused picture geometry 65536 x 65536"},
        {1024, 256, "Refused picture geometry 16384 x 4096"},  // 400 MB of v210, past the levels' 139264 macroblocks
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        db::MCVideoStream s;
        s.initWithStream(0, 1, new_fifo_buf(0x1000, 0x100), 27);
        s.setOverridePixelFormat(MC_FOURCC('v', '2', '1', '0'));  // 6 bytes per pixel
        ASSERT_TRUE(s.openVideoDecode());
        std::vector<uint8_t> sps = HugeSps(c.wide, c.high);
        std::vector<std::string> log;
        db::SetLogHook([&](const std::string& line) { log.push_back(line); });
        s.addFifoCount(static_cast<int32_t>(sps.size()));
        EXPECT_FALSE(s.readVideoHeader(sps.data(), static_cast<int32_t>(sps.size())));
        db::SetLogHook(nullptr);
        EXPECT_EQ(s.status(), 2);
        EXPECT_EQ(s.imageBytes(), nullptr);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0], c.logged);
    }
}

// A sequence header whose scaling-list deltas lie far outside -128..127
// (found by fuzzing): the list is skipped without overflowing, and the
// header is not taken for a picture size.
TEST(VideoStream, ScalingListDeltasOutOfRangeAreSkipped) {
    std::vector<uint8_t> header = {0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x47, 0x7a, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                   0xff, 0xff, 0xff, 0xff, 0x04, 0x00, 0x50, 0x61, 0x00, 0x24, 0x00, 0x00, 0x00, 0x00,
                                   0xff, 0xff, 0xfd, 0xa2, 0xa2, 0xa9, 0x5d, 0x5d, 0x5d, 0x5d, 0x00, 0xc2};
    db::MCVideoStream s;
    s.initWithStream(0, 1, new_fifo_buf(0x1000, 0x100), 27);
    ASSERT_TRUE(s.openVideoDecode());
    db::SetLogHook([](const std::string&) {});
    s.addFifoCount(static_cast<int32_t>(header.size()));
    EXPECT_FALSE(s.readVideoHeader(header.data(), static_cast<int32_t>(header.size())));
    db::SetLogHook(nullptr);
    EXPECT_EQ(s.imageBytes(), nullptr);
}

// Feeds an audio elementary stream through a fifo pair into an audio
// stream as the notification handler does. Returns: the blocks joined.
std::vector<uint8_t> DecodeAudio(db::MCAudioStream& s, const std::vector<uint8_t>& es, int format) {
    s.initWithStream(1, 1, new_fifo_buf(0x80000, 0x20000), format);
    bufstream_tt* writer = s.settings()->bs;
    std::vector<uint8_t> out;
    auto take = [&] {
        if (s.frameComplete()) {
            auto block = s.getAudioData();
            if (block) {
                out.insert(out.end(), block->begin(), block->end());
            }
        }
    };
    for (size_t at = 0; at < es.size();) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(3000, es.size() - at));
        const uint32_t put = writer->copybytes(writer, const_cast<uint8_t*>(es.data() + at), n);
        at += put;
        s.addFifoCount(static_cast<int32_t>(put));
        if (s.status() == 1) {
            EXPECT_TRUE(s.openAudioDecode());
        }
        if (s.status() == 2) {
            uint8_t* window = s.requestData(0x20000);
            if (window) {
                s.readAudioHeader(window, 0x20000);
            }
        }
        if (s.status() == 3 && !s.frameComplete()) {
            s.readAudio(0x20000);
        }
        take();
    }
    for (int i = 0; i < 4 && s.status() == 3; ++i) {
        s.readAudio(0x20000);
        take();
    }
    return out;
}

TEST(AudioStream, Ac3AgreesWithFfmpegsFloatStereo) {
    for (const char* layout : {"stereo", "5.1"}) {
        SCOPED_TRACE(layout);
        kt::TempDir dir;
        const std::string es = dir.file("a.ac3");
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=1:sample_rate=48000", "-af",
                                std::string("aformat=channel_layouts=") + layout, "-c:a", "ac3", "-f", "ac3", es}));
        ASSERT_TRUE(kt::ffmpeg({"-i", es, "-f", "f32le", "-ac", "2", dir.file("ref.f32")}));
        const std::vector<uint8_t> refBytes = Load(dir.file("ref.f32"));
        std::vector<float> ref(refBytes.size() / 4);
        std::memcpy(ref.data(), refBytes.data(), ref.size() * 4);

        db::MCAudioStream s;
        const std::vector<uint8_t> out = DecodeAudio(s, Load(es), 3);
        EXPECT_EQ(s.audioFlags(), 4u);
        EXPECT_EQ(s.bitRate(), 48000u);
        EXPECT_EQ(s.numChannels(), 2u);
        EXPECT_EQ(s.bitDepth(), 16u);
        EXPECT_FALSE(s.EOS());
        // Each 32-bit word: left in the upper half, right in the lower.
        ASSERT_GT(out.size(), ref.size() * 2 * 9 / 10);
        ASSERT_LE(out.size(), ref.size() * 2);
        int worst = 0;
        for (size_t i = 0; i < out.size() / 4; ++i) {
            uint32_t word;
            std::memcpy(&word, out.data() + 4 * i, 4);
            const int left = int16_t(word >> 16), right = int16_t(word & 0xFFFF);
            const int el = int(std::lround(ref[2 * i] * 32767.0 * 0.9f));
            const int er = int(std::lround(ref[2 * i + 1] * 32767.0 * 0.9f));
            worst = std::max({worst, std::abs(left - el), std::abs(right - er)});
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(AudioStream, Ac3WithoutComponentIsDrained) {
    kt::ScopedEnv env;
    env.set("KAVRO_AUDIO_COMPONENTS_DISABLED", "ac-3");
    kt::TempDir dir;
    const std::string es = dir.file("a.ac3");
    ASSERT_TRUE(
        kt::ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.5:sample_rate=48000", "-c:a", "ac3", "-f", "ac3", es}));
    db::MCAudioStream s;
    EXPECT_TRUE(DecodeAudio(s, Load(es), 3).empty());
    EXPECT_TRUE(s.EOS());
    EXPECT_FALSE(s.hasCodecComponent());
}

TEST(AudioStream, Mp2AgreesWithFfmpeg) {
    kt::TempDir dir;
    const std::string es = dir.file("a.mp2");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=1000:duration=1:sample_rate=48000", "-ac", "2", "-c:a",
                            "mp2", "-f", "mp2", es}));
    ASSERT_TRUE(kt::ffmpeg({"-i", es, "-f", "s16le", dir.file("ref.pcm")}));
    db::MCAudioStream s;
    const std::vector<uint8_t> out = DecodeAudio(s, Load(es), 2);
    EXPECT_EQ(s.audioFlags(), 4u);
    EXPECT_EQ(s.numChannels(), 2u);
    EXPECT_EQ(s.bitDepth(), 16u);
    const std::vector<uint8_t> ref = Load(dir.file("ref.pcm"));
    ASSERT_GT(out.size(), ref.size() * 9 / 10);
    ASSERT_LE(out.size(), ref.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), ref.begin()));
    EXPECT_EQ(s.getAudioData(), nullptr);  // nothing left after the last block
}

// A stream whose frames change from stereo to mono part-way gets a new
// sample converter for the new layout instead of reading planes that are
// not there.
TEST(AudioStream, Mp2LayoutChangeMidStream) {
    kt::TempDir dir;
    for (const char* channels : {"1", "2"})
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=500:duration=0.3:sample_rate=48000", "-ac",
                                channels, "-c:a", "mp2", "-f", "mp2", dir.file(std::string("a") + channels + ".mp2")}));
    std::vector<uint8_t> es = Load(dir.file("a2.mp2"));
    const std::vector<uint8_t> mono = Load(dir.file("a1.mp2"));
    es.insert(es.end(), mono.begin(), mono.end());
    db::MCAudioStream s;
    const std::vector<uint8_t> out = DecodeAudio(s, es, 2);
    EXPECT_FALSE(out.empty());
}

TEST(AudioStream, LpcmPassesThrough) {
    kt::TempDir dir;
    const std::string raw = dir.file("a.pcm");
    ASSERT_TRUE(kt::ffmpeg(
        {"-f", "lavfi", "-i", "sine=frequency=300:duration=1:sample_rate=48000", "-ac", "2", "-f", "s16be", raw}));
    const std::vector<uint8_t> pcm = Load(raw);
    std::vector<std::string> log;
    db::SetLogHook([&](const std::string& line) { log.push_back(line); });
    db::MCAudioStream s;
    const std::vector<uint8_t> out = DecodeAudio(s, pcm, 9);
    db::SetLogHook(nullptr);
    EXPECT_EQ(s.audioFlags(), 6u);
    EXPECT_EQ(s.bitRate(), 48000u);
    EXPECT_EQ(s.numChannels(), 2u);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].rfind("Error copyBytes fifo(lpcm) ", 0), 0u);
    EXPECT_EQ(out, pcm);
}

TEST(AudioStream, FloatPairConversionSaturates) {
    struct Case {
        float left, right, gain;
        int16_t l, r;
    } cases[] = {
        {1.0f, 0.0f, 0.9f, 29490, 0},
        {-1.0f, -0.5f, 1.0f, -32767, -16384},  // a negative right sample stays in its half
        {2.0f, -3.0f, 1.0f, 32767, -32768},    // beyond full scale: saturated
        {NAN, 0.25f, 1.0f, 0, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.left << "," << c.right);
        db::ByteBuffer b(9, 0xEE);  // one pair and a trailing byte
        std::memcpy(b.data(), &c.left, 4);
        std::memcpy(b.data() + 4, &c.right, 4);
        db::ConvertFloatPairs(b, c.gain);
        ASSERT_EQ(b.size(), 4u);
        uint32_t word;
        std::memcpy(&word, b.data(), 4);
        EXPECT_EQ(int16_t(word >> 16), c.l);
        EXPECT_EQ(int16_t(word & 0xFFFF), c.r);
    }
}

}  // namespace
