// Numbers read correctly rounded (as strtod in the C locale) and doubles that
// are printed read back bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "JsonTestUtil.h"
#include "kavro/json/cJSON.h"

namespace {

using jsontest::compact;
using jsontest::Tree;

// Gives the raw 64 bits, so that a comparison tells -0.0 from 0.0, which == calls equal. memcpy is
// a defined way to read a double as an integer.
uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// "%a" writes the mantissa in hexadecimal without rounding, so a failure message shows a
// difference in the last bit that a short decimal would hide.
std::string hex(double d) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%a", d);
    return buf;
}

// The double the layer reads from a text (the text as a one-element array,
// so that every number reads as an ordinary number).
double parsed(const std::string& text) {
    Tree t(cJSON_Parse(("[" + text + "]").c_str()));
    EXPECT_NE(t.root, nullptr) << text;
    // EXPECT_NE records the failure and carries on, so the null has to be caught here. NAN then
    // fails the caller's comparison too, as no expected value is a NaN.
    if (!t.root || !t.root->child)
        return NAN;
    return t.root->child->valuedouble;
}

// The double a printed number reads back as.
double printedAndRead(double d, std::string* text = nullptr) {
    Tree t(cJSON_CreateNumber(d));
    std::string printed = compact(t.root);
    if (text)
        *text = printed;
    return parsed(printed);
}

TEST(JsonNumberReading, HardCasesMatchStrtod) {
    // The texts sit on or near rounding borders. 9007199254740993 is 2^53 + 1, halfway between two
    // doubles, and goes to the even one, 9007199254740992. 2.4703282292062327e-324 is just under
    // half the smallest subnormal and reads as 0, while the one ending in 8 reads as 4.94e-324.
    // 1.7976931348623158e308 still rounds down to the largest double; with a 9 at the end it
    // overflows to infinity.
    const char* texts[] = {
        "0.1",
        "0.3",
        "2.2250738585072011e-308",
        "2.2250738585072014e-308",
        "4.9406564584124654e-324",
        "2.4703282292062327e-324",
        "2.4703282292062328e-324",
        "1.7976931348623157e308",
        "1.7976931348623158e308",
        "1.7976931348623159e308",
        "1e23",
        "8.98846567431158e307",
        "9007199254740993.0",
        "9007199254740993e0",
        "0.1000000000000000055511151231257827021181583404541015625",
        "0.10000000000000000555111512312578270211815834045410156250000000000000000000000000000001",
        "123456789012345678901234567890",
        "0.000000000000000000000000000001",
        "7.038531e-26",
        "1.00000000000000011102230246251565404236316680908203125",
        "1.00000000000000011102230246251565404236316680908203124",
        "-0.0",
        "1e-400",
        "1e400",
        "0.99999999999999994448884876874217297882",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(hex(parsed(text)), hex(std::strtod(text, nullptr)));
    }
}

TEST(JsonNumberReading, RandomTextsMatchStrtod) {
    std::mt19937_64 rng(20261217);
    std::uniform_int_distribution<int> digit(0, 9), length(1, 30), exponent(-330, 310);
    for (int i = 0; i < 200000; ++i) {
        std::string text;
        if (i % 2) {
            // Digits, a fraction and an exponent of any size.
            int n = length(rng);
            // Maps 0 to 9 onto 1 to 9 (9 becomes 1), so the text never starts with a 0, after
            // which the parser may end the number early.
            text += std::to_string(1 + digit(rng) % 9);
            for (int k = 1; k < n; ++k)
                text += static_cast<char>('0' + digit(rng));
            // point == n means no full stop. Otherwise it falls between two digits, since JSON
            // wants a digit on both sides.
            int point = std::uniform_int_distribution<int>(1, n)(rng);
            if (point < n)
                text.insert(point, ".");
            if (i % 3)
                text += "e" + std::to_string(exponent(rng));
        } else {
            // The printed forms of random doubles, cut to fewer digits.
            double d;
            uint64_t b = rng() & ~(uint64_t(1) << 63);
            std::memcpy(&d, &b, sizeof d);
            if (!std::isfinite(d))
                continue;
            char buf[64];
            // Up to 19 decimals give 1 to 20 significant digits, both fewer and more than the 17
            // that identify a double.
            std::snprintf(buf, sizeof buf, "%.*e", static_cast<int>(rng() % 20), d);
            text = buf;
        }
        double expected = std::strtod(text.c_str(), nullptr);
        ASSERT_EQ(bits(parsed(text)), bits(expected)) << text;
    }
}

TEST(JsonNumberPrinting, EveryFiniteDoubleReadsBack) {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int i = 0; i < 200000; ++i) {
        double d;
        if (i % 2) {
            d = unit(rng);
        } else {
            uint64_t b = rng();
            std::memcpy(&d, &b, sizeof d);
            if (!std::isfinite(d))
                continue;
        }
        std::string text;
        // text is filled while the first argument is evaluated and is streamed only after a
        // mismatch, so the message shows the printed form.
        ASSERT_EQ(bits(printedAndRead(d, &text)), bits(d)) << hex(d) << " printed as " << text;
    }
    for (double d : {0.1, 1.0 / 3, -0.0, 0.0, 5e-324, 2.2250738585072014e-308, 1.7976931348623157e308,
                     -1.7976931348623157e308, 1e-20, 1.0 + 0x1p-52, 4503599627370495.5, 1e59 + 1e44, 1e60}) {
        std::string text;
        EXPECT_EQ(bits(printedAndRead(d, &text)), bits(d)) << hex(d) << " printed as " << text;
    }
}

TEST(JsonNumberPrinting, TrimPointsKeepTheirFrame) {
    // Points of one hour at 60 frames per second.
    const double frames = 216000;
    for (int k = 0; k <= 216000; ++k) {
        double point = k / frames;
        double back = printedAndRead(point);
        ASSERT_EQ(bits(back), bits(point)) << k;
        // Truncation magnifies the smallest slip: if back were one bit lower, a product of exactly
        // k could fall just under k and give frame k - 1.
        ASSERT_EQ(std::trunc(frames * back), std::trunc(frames * point)) << k;
    }
}

TEST(JsonNumberPrinting, TextsThatReadBackStayAsTheyWere) {
    struct Case {
        double value;
        const char* printed;
    };
    // A fraction keeps the short form when that form reads back: 1e-7 stays 1.000000e-07.
    // 1.2345678e-7 would become 1.234568e-07, another double, so it gets 17 significant digits.
    const Case cases[] = {
        {0.5, "0.50000000000000000000"},
        {0.1, "0.10000000000000000555"},
        {0.999, "0.99899999999999999911"},
        {-1.5, "-1.50000000000000000000"},
        {1e-7, "1.000000e-07"},
        {1e300, "1.000000e+300"},
        {3, "3"},
        {-0.0, "-0"},
        {0x1p-15, "0.00003051757812500000"},
        // These lost digits before and now print with 17 significant digits.
        {5000000000.5, "5000000000.5"},
        {1e-20, "9.9999999999999995e-21"},
        {1.0 + 0x1p-52, "1.0000000000000002"},
        {1.2345678e-7, "1.2345677999999999e-07"},
        {8.927490402631673e-06, "8.9274904026316733e-06"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        Tree t(cJSON_CreateNumber(c.value));
        EXPECT_EQ(compact(t.root), c.printed);
    }
}

}  // namespace
