// Channel-order codes: toRgbaIndex and fromRgbaIndex.
#include <gtest/gtest.h>

#include <string>

#include "kavro/kil/kil_image.h"

namespace {

// Packs the first letter into the most significant byte, so "rgba" becomes 0x72676261. The cast to
// uint8_t keeps a char of 0x80 or above from sign-extending over the other letters.
uint32_t Code(const char letters[4]) {
    return uint32_t(uint8_t(letters[0])) << 24 | uint32_t(uint8_t(letters[1])) << 16 |
           uint32_t(uint8_t(letters[2])) << 8 | uint32_t(uint8_t(letters[3]));
}

TEST(KilOrder, ToRgbaIndex) {
    struct Case {
        uint32_t code;
        int r, g, b, a;
        // Each output letter is "rgba" indexed by the position found for r, g, b and a in turn.
        // Code 0x61726762 has r at 1, g at 2, b at 3 and a at 0, which spells "gbar". A channel
        // with position -1 gives a zero byte.
        std::string letters;  // four bytes
    } cases[] = {
        {0x72676261, 0, 1, 2, 3, "rgba"},
        {0x62677261, 2, 1, 0, 3, "bgra"},
        {0x61726762, 1, 2, 3, 0, "gbar"},
        {Code("rgb\0"), 0, 1, 2, -1, std::string("rgb\0", 4)},
        {Code("yuv\0"), -1, -1, -1, -1, std::string(4, '\0')},
        {Code("RGBA"), -1, -1, -1, -1, std::string(4, '\0')},  // upper case is not understood
        {0, -1, -1, -1, -1, std::string(4, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        // No case expects 9 or 'x', so an output left unwritten fails the comparison.
        int r = 9, g = 9, b = 9, a = 9;
        char letters[4] = {'x', 'x', 'x', 'x'};
        toRgbaIndex(c.code, &r, &g, &b, &a, letters);
        EXPECT_EQ(r, c.r);
        EXPECT_EQ(g, c.g);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(std::string(letters, 4), c.letters);
    }
    toRgbaIndex(0x62677261, nullptr, nullptr, nullptr, nullptr, nullptr);  // every output may be null
}

TEST(KilOrder, FromRgbaIndex) {
    struct Case {
        uint32_t code;
        // The reverse lookup: for each letter of the code, the channel it names. "vyua" gives 2,
        // 0, 1, 3, because y, u and v count as channels 0, 1 and 2.
        int p0, p1, p2, p3;
    } cases[] = {
        {0x72676261, 0, 1, 2, 3},     {0x62677261, 2, 1, 0, 3},   {0x61726762, 3, 0, 1, 2},
        {Code("yuv\0"), 0, 1, 2, -1}, {Code("vyua"), 2, 0, 1, 3}, {Code("xRG?"), -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        int p[4] = {9, 9, 9, 9};
        char letters[4] = {};
        fromRgbaIndex(c.code, &p[0], &p[1], &p[2], &p[3], letters);
        EXPECT_EQ(p[0], c.p0);
        EXPECT_EQ(p[1], c.p1);
        EXPECT_EQ(p[2], c.p2);
        EXPECT_EQ(p[3], c.p3);
        EXPECT_EQ(Code(letters), c.code) << "the letters are the code, most significant first";
    }
    int only = 9;
    // Only the third position is asked for. The third letter of "bgra" is r, which is channel 0.
    fromRgbaIndex(0x62677261, nullptr, nullptr, &only, nullptr, nullptr);
    EXPECT_EQ(only, 0);
}

}  // namespace
