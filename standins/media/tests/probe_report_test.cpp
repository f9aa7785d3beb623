// ffprobe's report on an ffmpeg clip, read as the media stand-in reads it,
// with the container's bit rate as ffprobe gives it and past what a record
// holds.
#include <gtest/gtest.h>

#include <string>

#include "MediaProbe.h"
#include "kavro/testing/Support.h"

namespace {

namespace media = kavro::services::media;

TEST(ProbeReport, TheBitRateIsFfprobesOrNoneWhenPastWhatTheRecordHolds) {
    kavro::testing::TempDir dir;
    const std::string clip = dir.file("clip.mp4");
    ASSERT_TRUE(kavro::testing::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-t", "0.4", "-c:v",
                                        "libx264", "-pix_fmt", "yuv420p", clip}));
    const auto probe =
        kavro::testing::run({"ffprobe", "-v", "error", "-print_format", "json", "-show_format", "-show_streams", clip});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    // The container's rate is the report's last one (the format follows the streams).
    const std::string key = "\"bit_rate\": \"";
    const size_t at = probe.out.rfind(key);
    ASSERT_NE(at, std::string::npos);
    const size_t from = at + key.size();
    const size_t to = probe.out.find('"', from);
    const std::string ffprobes = probe.out.substr(from, to - from);

    const struct {
        std::string rate;
        unsigned long long expected;
    } cases[] = {
        {ffprobes, std::stoull(ffprobes)},
        {"1.5e123", 0},
        {"18446744073709551616", 0},  // 2 to the 64th
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        std::string report = probe.out;
        report.replace(from, to - from, c.rate);
        media::ProbedMedia m;
        ASSERT_EQ(media::ReadProbeReport(report, clip, 1, 0, &m), media::kProbeSuccess);
        EXPECT_EQ(m.bitRate, c.expected);
        EXPECT_EQ(m.width, 64);
    }
}

}  // namespace
