// An OpenDML file of more than 1 GiB, made by ffmpeg at test time: frames
// and audio in the "AVIX" parts are reached through the super indexes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "kavro/avireader/AVIReader.h"
#include "kavro/testing/Support.h"

namespace kt = kavro::testing;

namespace {

// Reads straight from the file, without the reader under test. A short read or a failed seek gives
// an empty string, and since the stream's fail state is not cleared, later calls on it come back
// empty too.
std::string ReadAt(std::ifstream& in, int64_t pos, int64_t size) {
    std::string s(static_cast<size_t>(size), '\0');
    in.seekg(pos);
    in.read(&s[0], size);
    return in ? s : std::string();
}

TEST(OpenDmlLargeFile, EverySampleAgreesWithFfprobeAcrossRiffParts) {
    kt::TempDir dir;
    const std::string path = dir.file("large.avi");
    // 400 raw 1080p frames of 3110400 bytes: about 1.2 GiB, two RIFF parts.
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25", "-f", "lavfi", "-i",
                            "sine=sample_rate=48000", "-frames:v", "400", "-c:v", "rawvideo", "-pix_fmt", "yuv420p",
                            "-c:a", "pcm_s16le", "-shortest", path}));
    const auto video = kt::probePackets(path, "v:0");
    const auto audio = kt::probePackets(path, "a:0");
    ASSERT_EQ(video.size(), 400u);
    ASSERT_FALSE(audio.empty());
    // The last frame has to start past 1 GiB (1073741824 bytes), or the file might fit in one RIFF
    // part and the checks below would prove nothing about the others. 400 frames of 3110400 bytes
    // come to 1244160000.
    ASSERT_GT(video.back().pos, int64_t{1} << 30);
    std::ifstream in(path, std::ios::binary);

    AVIFileReader reader;
    ASSERT_EQ(reader.OpenFile(path.c_str()), AVI_S_OK);
    EXPECT_EQ(reader.ExtHeader().dwGrandFrames, 400u);
    EXPECT_LT(reader.MainHeader().dwTotalFrames, 400u);  // the first part only
    EXPECT_GT(reader.Video().superIndex.GetEntriesInUse(), 1u);

    size_t checked = 0;
    for (unsigned i = 0; i < video.size(); ++i) {
        unsigned size = 0, alignedSize = 0;
        int inBlock = 0;
        unsigned long long at = 0;
        ASSERT_EQ(reader.GetVideoSampleParameters(i, 512, &size, &inBlock, &at, &alignedSize), AVI_S_OK) << i;
        // The reader gives a position rounded down to 512 and the distance into that block; their
        // sum is the payload's place in the file. A payload at 5000 gives 4608 and 392.
        ASSERT_EQ(static_cast<int64_t>(at) + inBlock, video[i].pos) << i;
        ASSERT_EQ(size, video[i].size) << i;
        ASSERT_EQ(reader.Video_IsKeyFrame(i), video[i].key ? 1 : 0) << i;
        // Compare the bytes of a few frames of each part.
        if (i % 97 == 0 || i == video.size() - 1) {
            void* mem = nullptr;
            ASSERT_EQ(posix_memalign(&mem, 512, alignedSize), 0);
            // Owns the buffer from here on, so it is freed even when a failed ASSERT leaves the
            // test early.
            std::unique_ptr<void, decltype(&std::free)> buf(mem, &std::free);
            unsigned long long got = 0;
            ASSERT_EQ(reader.ReadVideoSample(at, alignedSize, mem, &got), AVI_S_OK) << i;
            EXPECT_EQ(std::memcmp(static_cast<char*>(mem) + inBlock, ReadAt(in, video[i].pos, size).data(), size), 0)
                << i;
            ++checked;
        }
    }
    // Frames 0, 97, 194, 291, 388 and 399 are compared, which is six.
    EXPECT_GE(checked, 5u);

    std::string expected;
    for (const auto& p : audio) {
        expected += ReadAt(in, p.pos, p.size);
    }
    ASSERT_EQ(reader.ResetAudioStream(), AVI_S_OK);
    std::string all;
    std::vector<unsigned char> buf(4000 * 2);
    long long position = 0;
    for (;;) {
        int n = 0;
        const AVIStatus st = reader.ReadAudio(position, buf.data(), 4000, &n);
        // Positions and n count samples of 2 bytes, so n * 2 bytes are kept. Appending before the
        // status is looked at keeps the samples of a last, partial read.
        all.append(reinterpret_cast<char*>(buf.data()), static_cast<size_t>(n) * 2);
        position += n;
        if (st != AVI_S_OK || n == 0) {
            break;
        }
    }
    EXPECT_EQ(all.size(), expected.size());
    EXPECT_TRUE(all == expected);
}

}  // namespace
