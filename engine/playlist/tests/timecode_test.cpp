// Time codes: the worked examples, the guards, and every frame of a day at the
// common rates against libavutil's time-code strings.
#include <gtest/gtest.h>

#include <string>

#include "TimeCodeReference.h"
#include "kavro/playlist/SXMediaPlayerTimeCodeUtilities.h"

namespace {

using TC = SXMediaPlayerTimeCodeUtilities;

std::string Plain(unsigned rate, unsigned scale, unsigned frame, bool drop = false) {
    return TC::GetTimeCode(rate, scale, frame, drop, 0, 0, 0, 0, ':');
}

TEST(TimeCode, WorkedExamples) {
    struct Case {
        unsigned rate, scale, frame;
        bool drop;
        const char* text;
    };
    const Case cases[] = {
        {1001, 30000, 1800, false, "00:01:00:00"},
        {1, 25, 90000, false, "01:00:00:00"},
        {1, 25, 24 * 3600 * 25, false, "00:00:00:00"},
        {1001, 120000, 99, false, "00:00:00:99"},
        {1001, 120000, 105, false, "00:00:00:105"},
        {1, 1000, 5, false, "00:00:00:01"},
        {1001, 30000, 1799, true, "00:00:59:29"},
        {1001, 30000, 1800, true, "00:01:00:02"},
        {1001, 30000, 17982, true, "00:10:00:00"},
        {1001, 30000, 107892, true, "01:00:00:00"},
        {1, 10, 11, false, "00:00:00:11"},  // base 12
        {1, 240, 239, false, "00:00:00:239"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.scale) + " frame " + std::to_string(c.frame));
        EXPECT_EQ(Plain(c.rate, c.scale, c.frame, c.drop), c.text);
    }
}

TEST(TimeCode, StartOffsetsAndSeparators) {
    EXPECT_EQ(TC::GetTimeCode(1, 25, 10, false, 1, 2, 3, 4, ';'), "01;02;03;14");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 10, false, "1:2:3:4", 'x', '.'), "01.02.03.14");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 10, false, "", 'x', ':'), "00:00:00:10");
    // Fields that do not parse stay 0.
    EXPECT_EQ(TC::GetTimeCode(1, 25, 10, false, "2:x:3:4", 'x', ':'), "02:00:00:10");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 10, false, "0:1", 'x', ':'), "00:01:00:10");
    EXPECT_EQ(TC::GetTimeCode(1001, 30000, 0, true, "00:01:00:02", 'x', ':'), "00:01:00:02");
    EXPECT_EQ(TC::GetTimeCode(1001, 30000, 0, true, "01:10:00:00", 'x', ':'), "01:10:00:00");
}

TEST(TimeCode, GuardsGiveTheEmptyText) {
    EXPECT_EQ(Plain(0, 30000, 5), "");
    EXPECT_EQ(Plain(1001, 0, 5), "");
    EXPECT_EQ(Plain(0, 0, 5, true), "");
    EXPECT_EQ(TC::GetTimeCode(0, 25, 5, false, "1:0:0:0", ':', ':'), "");
    // A start before the origin, or drop-frame hours beyond a day.
    EXPECT_EQ(TC::GetTimeCode(1, 25, 0, false, "-5:0:0:0", ':', ':'), "");
    EXPECT_EQ(TC::GetTimeCode(1001, 30000, 0, true, "-5:99999999:0:0", ':', ':'), "");
    EXPECT_EQ(TC::GetTimeCode(1001, 30000, 0, true, "25:0:0:0", ':', ':'), "");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 0, false, "0:99999999999:0:0", ':', ':'), "");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 0, false, "0:0:0:-99999999999", ':', ':'), "");
    // Computed in 64 bits, a large start wraps the day instead of overflowing.
    EXPECT_EQ(TC::GetTimeCode(1, 25, 0, false, "-5:99999999:0:0", ':', ':'), "05:39:00:00");
    EXPECT_EQ(TC::GetTimeCode(1, 25, 0, false, 4000000000u, 0, 0, 0, ':'), "16:00:00:00");
    EXPECT_EQ(TC::GetTimeCode(1, 1, 4000000000u, false, 0, 0, 0, 0, ':'), "00:35:33:04");  // base 12
}

// Frames of the first ten minutes and every 997th frame of a day, at each
// rate, against libavutil (every frame of the day runs among the long tests).
TEST(TimeCode, SampledFramesMatchLibavutil) {
    for (const auto& r : timecodetest::kRates) {
        SCOPED_TRACE(std::to_string(r.rate) + "/" + std::to_string(r.scale) + (r.drop ? " drop" : ""));
        EXPECT_EQ(timecodetest::CountDiffering(r, 0, 60 * 600, 1), 0u);
        EXPECT_EQ(timecodetest::CountDiffering(r, 0, r.framesPerDay, 997), 0u);
    }
}

}  // namespace
