// The string helpers and Helper::IndexOf.
#include <gtest/gtest.h>

#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/StringHelper.h"

namespace Kinetra {
namespace {

using Pieces = std::vector<std::string>;

// Each separator ends a piece, so n separators give n + 1 pieces: ",a," has two and gives "", "a",
// "". Empty text therefore gives one empty piece, not none, and with no separators the text comes
// back whole.
TEST(StringHelperTest, SplitKeepsEmptyPieces) {
    const struct {
        std::string text;
        std::vector<char> separators;
        Pieces pieces;
    } cases[] = {
        {"a,,b", {','}, {"a", "", "b"}}, {"", {','}, {""}},       {"a;b,c", {',', ';'}, {"a", "b", "c"}},
        {",a,", {','}, {"", "a", ""}},   {"abc", {','}, {"abc"}}, {"abc", {}, {"abc"}},
        {",", {','}, {"", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringHelper::Split(c.text, c.separators), c.pieces);
    }
}

TEST(StringHelperTest, TrimAndCase) {
    EXPECT_EQ(StringHelper::Trim(" \t\r\n\v\f"), "");
    // The two spaces between a and b stay; trimming works on the ends alone.
    EXPECT_EQ(StringHelper::Trim("\t a  b \r\n"), "a  b");
    EXPECT_EQ(StringHelper::Trim(""), "");

    EXPECT_TRUE(StringHelper::IgnoreCaseEquals("Speed", "SPEED"));
    EXPECT_FALSE(StringHelper::IgnoreCaseEquals("Speed", "Speed2"));
    EXPECT_TRUE(StringHelper::IgnoreCaseEquals("", ""));
    EXPECT_TRUE(StringHelper::IgnoreCaseStartsWith("GPS Speed", "gps"));
    EXPECT_TRUE(StringHelper::IgnoreCaseStartsWith("x", ""));
    EXPECT_FALSE(StringHelper::IgnoreCaseStartsWith("gp", "gps"));

    EXPECT_TRUE(StringHelper::StartsWith("Lap 1", "Lap"));
    EXPECT_FALSE(StringHelper::StartsWith("Lap 1", "lap"));
    EXPECT_FALSE(StringHelper::StartsWith("La", "Lap"));
    EXPECT_TRUE(StringHelper::StartsWith("", ""));
    EXPECT_TRUE(StringHelper::EndsWith("run.csv", ".csv"));
    EXPECT_FALSE(StringHelper::EndsWith("run.csv", ".CSV"));
    // The text is shorter than the ending, so the lengths have to be compared before a start
    // position is worked out: 2 - 4 would wrap around in an unsigned size.
    EXPECT_FALSE(StringHelper::EndsWith("sv", ".csv"));
    EXPECT_TRUE(StringHelper::EndsWith("run", ""));

    // A blank does not count as white space here; the empty string is what answers true.
    EXPECT_FALSE(StringHelper::IsNullOrWhiteSpace(" "));
    EXPECT_TRUE(StringHelper::IsNullOrWhiteSpace(""));

    // The two UTF-8 bytes of é pass through unchanged; the letters are ASCII ones.
    EXPECT_EQ(StringHelper::ToUpper("mph-1\xc3\xa9"), "MPH-1\xc3\xa9");
    EXPECT_EQ(StringHelper::ToLower("KPH Z"), "kph z");
}

TEST(StringHelperTest, ReplaceAndNonPrintable) {
    EXPECT_EQ(StringHelper::Replace("a_b_c", '_', ' '), "a b c");
    EXPECT_EQ(StringHelper::Replace("abc", '_', ' '), "abc");
    // Drops the bytes above 0x7f, here both bytes of ö, but keeps control characters such as \x01.
    EXPECT_EQ(StringHelper::RemoveNonPrintableChars("H\xc3\xb6he\tm\n\x01"), "Hhe\tm\n\x01");
    // The boundary: 0x80 is the first invalid byte, although it is negative where char is signed.
    EXPECT_TRUE(invalidChar('\x80'));
    EXPECT_FALSE(invalidChar('\x7f'));
}

TEST(StringHelperTest, IndexOfComparesBytes) {
    const Pieces units = {"MPH", "KPH", "MPS", "FPS"};
    EXPECT_EQ(Helper::IndexOf(units, "KPH"), 1);
    EXPECT_EQ(Helper::IndexOf(units, "kph"), -1);
    EXPECT_EQ(Helper::IndexOf({}, "KPH"), -1);
    // With duplicates the first position is returned.
    EXPECT_EQ(Helper::IndexOf({"a", "a"}, "a"), 0);
}

}  // namespace
}  // namespace Kinetra
