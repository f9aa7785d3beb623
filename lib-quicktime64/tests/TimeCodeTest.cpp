#include "kavro/quicktime/QuickTimeFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using SorvexQuickTime64Atom::QuickTime64TimeCodeRecord;

namespace {

TEST(TimeCode, TextTable) {
    struct Case {
        uint32_t duration, scale, frame;
        bool drop;
        uint32_t h, m, s, f;
        char sep;
        const char* text;
    };
    const Case cases[] = {
        {1001, 30000, 0, false, 1, 2, 3, 4, ':', "01:02:03:04"},
        {1001, 30000, 0, false, 1, 2, 3, 4, ';', "01;02;03;04"},
        {1, 25, 25 * 3600 * 23 + 24, false, 0, 59, 59, 0, ':', "23:59:59:24"},
        {1, 25, 25, false, 23, 59, 59, 0, ':', "00:00:00:00"},  // wraps at 24 hours
        {1, 24, 23, false, 0, 0, 0, 0, ':', "00:00:00:23"},
        {1, 50, 51, false, 0, 0, 0, 0, ':', "00:00:01:01"},
        // Above 60 frames per second counts at nominal 60.
        {1, 120, 240, false, 0, 0, 0, 0, ':', "00:00:02:00"},
        {1, 120, 241, false, 0, 0, 0, 0, ':', "00:00:02:00"},
        {1, 120, 242, false, 0, 0, 0, 0, ':', "00:00:02:01"},
        {1, 480, 960, false, 0, 0, 0, 0, ':', "00:00:02:00"},
        {1, 6, 7, false, 0, 0, 0, 0, ':', "00:00:00:07"},  // nominal 12
        // Drop frame at 29.97.
        {1001, 30000, 17982, true, 0, 0, 0, 0, ':', "00:10:00:00"},
        {1001, 30000, 1798, true, 0, 0, 0, 0, ':', "00:00:59:28"},
        {1001, 30000, 1800, true, 0, 0, 0, 0, ';', "00;01;00;02"},
        {1001, 30000, 107892, true, 0, 0, 0, 0, ':', "01:00:00:00"},
        {1001, 30000, 0, true, 24, 0, 0, 0, ':', "24:00:00:00"},
        {1001, 30000, 0, true, 25, 0, 0, 0, ':', ""},  // past 24 hours
        {0, 30000, 10, false, 0, 0, 0, 0, ':', ""},    // no frame duration
        {0, 30000, 10, true, 0, 0, 0, 0, ':', ""},
        {1001, 0, 5, false, 0, 0, 0, 0, ':', "00:00:00:05"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            QuickTime64TimeCodeUtilities::GetTimeCode(c.duration, c.scale, c.frame, c.drop, c.h, c.m, c.s, c.f, c.sep),
            c.text)
            << c.scale << "/" << c.duration << " frame " << c.frame << (c.drop ? " drop" : "");
}

TEST(TimeCode, TicksBothWays) {
    struct Case {
        uint8_t h, m, s, f;
        uint32_t flags, fps, ticks;
    };
    const Case cases[] = {
        {0, 10, 0, 0, 1, 30, 17982}, {0, 1, 0, 2, 1, 30, 1800}, {1, 0, 0, 0, 1, 30, 107892},
        {1, 2, 3, 4, 0, 30, 111694}, {0, 0, 1, 0, 0, 25, 25},   {10, 0, 0, 0, 0, 24, 864000},
        {0, 0, 0, 7, 0, 0, 7},
    };
    for (const auto& c : cases) {
        uint32_t ticks = 0;
        EXPECT_EQ(QuickTimeFile::TicksFromTimeCode(c.h, c.m, c.s, c.f, c.flags, c.fps, &ticks), 0u);
        EXPECT_EQ(ticks, c.ticks) << static_cast<int>(c.h) << ":" << static_cast<int>(c.m) << ":"
                                  << static_cast<int>(c.s) << ":" << static_cast<int>(c.f);
        if (c.fps == 0)
            continue;
        uint8_t h = 9, m = 9, s = 9, f = 9;
        EXPECT_EQ(QuickTimeFile::TimeCodeFromTicksWithFlags(c.ticks, c.flags, c.fps, &h, &m, &s, &f), 0u);
        EXPECT_EQ(h, c.h);
        EXPECT_EQ(m, c.m);
        EXPECT_EQ(s, c.s);
        EXPECT_EQ(f, c.f);
    }
    EXPECT_EQ(QuickTimeFile::TicksFromTimeCode(0, 10, 0, 0, 1, 30, nullptr), 4u);
    // Drop frame: the last frame before a minute and the first after it;
    // at 60 frames per second four numbers are dropped a minute.
    const Case dropped[] = {
        {0, 0, 59, 29, 1, 30, 1799}, {0, 1, 0, 2, 1, 30, 1800},   {0, 9, 59, 29, 1, 30, 17981},
        {0, 1, 0, 4, 1, 60, 3600},   {1, 0, 0, 0, 1, 60, 215784}, {0, 0, 1, 0, 1, 25, 25},
    };
    for (const auto& c : dropped) {
        uint8_t h = 9, m = 9, s = 9, f = 9;
        EXPECT_EQ(QuickTimeFile::TimeCodeFromTicksWithFlags(c.ticks, c.flags, c.fps, &h, &m, &s, &f), 0u);
        EXPECT_EQ((std::vector<int>{h, m, s, f}), (std::vector<int>{c.h, c.m, c.s, c.f})) << c.ticks << "@" << c.fps;
    }
    uint8_t h = 9, f = 9;
    EXPECT_EQ(QuickTimeFile::TimeCodeFromTicks(111694, 30, &h, nullptr, nullptr, &f), 0u);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(f, 4);
    // A rate of zero is refused instead of dividing by it.
    EXPECT_EQ(QuickTimeFile::TimeCodeFromTicks(100, 0, &h, nullptr, nullptr, &f), 4u);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(f, 0);
    // Hours beyond a byte are cut to 8 bits.
    EXPECT_EQ(QuickTimeFile::TimeCodeFromTicks(300u * 3600 + 5, 1, &h, nullptr, nullptr, &f), 0u);
    EXPECT_EQ(h, 300 % 256);
    // A large rate whose 32-bit product would wrap to zero.
    EXPECT_EQ(QuickTimeFile::TimeCodeFromTicks(12345, 1u << 28, &h, nullptr, nullptr, &f), 0u);
    EXPECT_EQ(f, static_cast<uint8_t>(12345));
}

TEST(TimeCode, RecordOwnsItsReelName) {
    char reel[] = "REEL01";
    QuickTime64TimeCodeRecord r;
    r.frameCount = 77;
    r.Set(1, 2, 3, 4, reel, 1);
    reel[0] = 'X';
    EXPECT_STREQ(r.reelName, "REEL01");
    EXPECT_TRUE(r.DropFrame());
    EXPECT_EQ(r.frameCount, 77);
    QuickTime64TimeCodeRecord copy(r);
    EXPECT_NE(copy.reelName, r.reelName);
    EXPECT_STREQ(copy.reelName, "REEL01");
    r.Set(0, 0, 0, 0, nullptr, 0);
    EXPECT_EQ(r.reelName, nullptr);
    copy = r;
    EXPECT_EQ(copy.reelName, nullptr);
    copy.Set(5, 6, 7, 8, "B", 0);
    copy.Reset();
    EXPECT_EQ(copy.reelName, nullptr);
    EXPECT_EQ(copy.hours, 0);
    EXPECT_EQ(QuickTimeFile::KavroMetadataTelemetryComponentName, "Kavro MET");
}

}  // namespace
