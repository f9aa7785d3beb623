// Opening an MTS file: the stream objects, their fifos and the parser; and
// the notification handlers' guards.
#include <gtest/gtest.h>

#include <string>

#include "kavro/Clipfeed/Clipfeed.h"
#include "kavro/testing/Support.h"

namespace cf = kavro::clipfeed;
namespace kt = kavro::testing;

namespace {

TEST(StreamSetup, VideoAndAudioStreamsOfAnMtsFile) {
    kt::TempDir dir;
    const std::string mts = dir.file("clip.MTS");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=0.2", "-f", "lavfi", "-i",
                            "sine=sample_rate=48000:duration=0.2", "-c:v", "libx264", "-x264-params", "aud=1", "-c:a",
                            "ac3", "-f", "mpegts", "-mpegts_m2ts_mode", "1", mts}));
    cf::Clipfeed source;
    ASSERT_NE(source.OpenMovieStream(mts), nullptr);
    ASSERT_TRUE(source.hasVideo());
    ASSERT_TRUE(source.hasAudio());
    EXPECT_FALSE(source.isMVC());
    EXPECT_GT(source.demuxParser(), 0);
    EXPECT_EQ(source.videoStream()->overridePixelFormat(), MC_FOURCC_UYVY);
    EXPECT_EQ(source.videoStream()->status(), 1);
    EXPECT_EQ(source.audioStream()->streamType(), 3);  // AC-3
    EXPECT_EQ(source.secondVideoFifo(), nullptr);

    EXPECT_EQ(source.OpenMovieStream(dir.file("missing.MTS")), nullptr);
    ASSERT_TRUE(kt::writeFile(dir.file("text.MTS"), std::string(4096, 'x')));
    EXPECT_EQ(source.OpenMovieStream(dir.file("text.MTS")), nullptr);
}

TEST(StreamSetup, NotificationsOtherThanWritesChangeNothing) {
    kavro::decobridge::MCVideoStream video;
    fifo_buf_struct* pair = new_fifo_buf(0x1000, 0x100);
    pair->reader.auxinfo = StreamAuxInfo_v;
    video.initWithStream(0, 1, pair, 27);
    bufstream_tt* writer = &pair->writer;
    mpgdmux_write_notice notice{};
    notice.bytes = 100;
    struct Case {
        uint32_t code, size;
        int32_t counted;
    } cases[] = {{MC_NOTIFY_WRITE, 77, 0}, {MC_NOTIFY_WRITE + 1, 78, 0}, {MC_NOTIFY_WRITE, 78, 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code << " " << std::dec << c.size);
        EXPECT_EQ(writer->auxinfo(writer, 0, c.code, &notice, c.size), 0u);
        EXPECT_EQ(video.bytes_in_fifo(), c.counted);
    }
    EXPECT_EQ(video.status(), 2);  // the write opened the decoder
}

TEST(StreamSetup, ThreeByteStartCodeDoesNotStartDecoding) {
    // A header the decoder accepts, then chunks that begin with 00 00 01 09.
    kt::TempDir dir;
    const std::string es = dir.file("v.h264");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=640x360:rate=25:duration=0.2", "-c:v", "libx264",
                            "-x264-params", "aud=1", "-f", "h264", es}));
    const std::string bytes = kt::readFile(es);
    kavro::decobridge::MCVideoStream video;
    fifo_buf_struct* pair = new_fifo_buf(0x100000, 0x10000);
    pair->reader.auxinfo = StreamAuxInfo_v;
    video.initWithStream(0, 1, pair, 27);
    video.setOverridePixelFormat(MC_FOURCC_UYVY);
    bufstream_tt* writer = &pair->writer;
    auto write = [&](const std::string& chunk) {
        writer->copybytes(writer, reinterpret_cast<uint8_t*>(const_cast<char*>(chunk.data())),
                          static_cast<uint32_t>(chunk.size()));
        mpgdmux_write_notice notice{};
        notice.bytes = static_cast<uint32_t>(chunk.size());
        writer->auxinfo(writer, 0, MC_NOTIFY_WRITE, &notice, MC_NOTIFY_WRITE_SIZE);
    };
    write(bytes);
    ASSERT_EQ(video.status(), 3);
    const int32_t before = video.bytes_in_fifo();
    write(std::string("\x00\x00\x01\x09\xf0", 5));
    EXPECT_EQ(video.bytes_in_fifo(), before + 5);  // nothing decoded, nothing taken
    write(std::string("\x00\x00\x00\x01\x09\xf0", 6));
    EXPECT_LT(video.bytes_in_fifo(), before + 11);  // a four-byte start code starts it
}

}  // namespace
