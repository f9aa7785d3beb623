// The codec's clips as tests use them: samples written into a MOV by this
// project's movie writer and copied into an AVI by ffmpeg are listed by
// ffprobe with the "SXHD" tag, and the bytes at each packet's position
// decode to the frames they were made from.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SXHDTestFrames.h"
#include "SXHDTestMovie.h"
#include "kavro/compat/sxhd/SXHDDecoder.h"
#include "kavro/compat/sxhd/SXHDEncoder.h"

using namespace kavro::sxhd;
using namespace kavro::sxhd::testing;

TEST(SXHDMovie, MovAndAviCarryTheSamplesUnchanged) {
    const uint32_t w = 128, h = 72;
    std::vector<std::vector<uint8_t>> samples, frames;
    EncoderSettings s;
    s.width = w, s.height = h;
    auto encoder = SampleEncoder::Create(s);
    ASSERT_TRUE(encoder);
    for (int i = 0; i < 3; ++i) {
        // The trim picks source frames 0, 7 and 14 for the three passes, and setpts moves the kept
        // frame back to time zero.
        frames.push_back(FfmpegFrame("testsrc2=size=128x72,format=rgba", "rgba",
                                     "trim=start_frame=" + std::to_string(i * 7) + ",setpts=PTS-STARTPTS"));
        // Encode takes no length for the rows, so an empty result from a failed ffmpeg run must
        // stop the test here; a good frame is 128 * 72 * 4 = 36864 bytes.
        ASSERT_EQ(frames.back().size(), w * h * 4u);
        const uint8_t* eye = frames.back().data();
        samples.emplace_back();
        ASSERT_EQ(encoder->Encode(&eye, w * 4, nullptr, nullptr, &samples.back()), SXHD_ERROR_OKAY);
    }
    kavro::testing::TempDir dir;
    MovieSettings m;
    // A pixel aspect other than the 1:1 default lets the last check tell a written value from the
    // default.
    m.width = w, m.height = h, m.pixelAspectH = 4, m.pixelAspectV = 3;
    const std::string mov = dir.file("clip.mov"), avi = dir.file("clip.avi");
    ASSERT_TRUE(WriteMovie(mov, m, samples));
    ASSERT_TRUE(CopyToAvi(mov, avi, m));
    for (const std::string& file : {mov, avi}) {
        SCOPED_TRACE(file);
        auto stream = kavro::testing::probeStream(file, "v:0");
        EXPECT_EQ(stream["codec_tag_string"], "SXHD");
        EXPECT_EQ(stream["width"], "128");
        const auto packets = kavro::testing::probePackets(file, "v:0");
        // Fatal, because the loop below uses the packet index to pick the sample and the source
        // frame.
        ASSERT_EQ(packets.size(), samples.size());
        const std::string bytes = kavro::testing::readFile(file);
        SXHD_DecoderRef decoder = nullptr;
        ASSERT_EQ(SXHD_OpenDecoder(&decoder, nullptr), SXHD_ERROR_OKAY);
        for (size_t i = 0; i < packets.size(); ++i) {
            ASSERT_EQ(packets[i].size, static_cast<int64_t>(samples[i].size()));
            // The position is an offset into the whole file, and the size compared just before
            // bounds the read of the sample.
            ASSERT_EQ(0, std::memcmp(bytes.data() + packets[i].pos, samples[i].data(), samples[i].size()));
            int aw, ah;
            SXHD_PixelFormat af;
            std::vector<uint8_t> out(w * h * 4);
            const void* sample = bytes.data() + packets[i].pos;
            ASSERT_EQ(SXHD_PrepareToDecode(decoder, 0, 0, SXHD_PIXEL_FORMAT_BGRa, 1, 0, sample, packets[i].size, &aw,
                                           &ah, &af),
                      SXHD_ERROR_OKAY);
            ASSERT_EQ(SXHD_DecodeSample(decoder, sample, packets[i].size, out.data(), w * 4), SXHD_ERROR_OKAY);
            // The decoder was asked for B, G, R, A while the source frames are R, G, B, A, so
            // bytes 0 and 2 of each pixel trade places. FFV1 is lossless, which allows an exact
            // comparison.
            for (size_t p = 0; p < w * h; ++p)
                std::swap(out[4 * p], out[4 * p + 2]);
            EXPECT_TRUE(out == frames[i]) << "frame " << i;
        }
        SXHD_CloseDecoder(decoder);
    }
    // Asked of the MOV alone: CopyToAvi takes only the frame rate from the settings.
    EXPECT_EQ(kavro::testing::probeStream(mov, "v:0")["sample_aspect_ratio"], "4:3");
}
