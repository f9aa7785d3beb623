// Transfer curves against a Python evaluation of the same formulas.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "kavro/kil/kil_image.h"
#include "kavro/testing/Support.h"

namespace {

// One evaluation point, an input value with its logarithm base. The vantel curves use x alone.
struct Sample {
    double x;
    double base;
};

// Gives 4 * 21 + 2 = 86 samples. The order matters, because the Python rows are matched to them by
// index.
std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    for (double base : {2.0, 10.0, 64.0, 1000.0})
        for (int i = 0; i <= 20; ++i)
            samples.push_back({i / 20.0, base});
    samples.push_back({0.7404, 10.0});
    samples.push_back({1.5, 10.0});  // beyond full scale still follows the formula
    return samples;
}

// One line per sample: lin2log log2lin lin2vantel, printed with repr().
std::vector<std::vector<double>> PythonReference(const std::vector<Sample>& samples) {
    std::ostringstream script;
    script << "import math\nfor x, base in [";
    // 17 significant digits are enough to restore a double exactly, so Python evaluates at the
    // same x and base as the C++ code.
    script.precision(17);
    for (const Sample& s : samples)
        script << "(" << s.x << "," << s.base << "),";
    script << "]:\n"
              "    a = math.log10(x * (base - 1) + 1) / math.log10(base)\n"
              "    b = (base ** x - 1) / (base - 1)\n"
              "    c = 0.5 * math.sin(3.1415926535 * x - 1.57079632675) + 0.5\n"
              "    print(repr(a), repr(b), repr(c))\n";
    kavro::testing::ProcessResult r = kavro::testing::run({"python3", "-c", script.str()});
    // EXPECT is used because gtest's ASSERT macros need a function that returns void. After a
    // failed run the rows come out short, and the caller's size check stops the test.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::vector<std::vector<double>> rows;
    std::istringstream in(r.out);
    in.imbue(std::locale::classic());
    double a, b, c;
    // Reading stops at the first incomplete or unreadable row.
    while (in >> a >> b >> c)
        rows.push_back({a, b, c});
    return rows;
}

TEST(KilCurves, MatchThePythonFormulas) {
    if (!kavro::testing::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    std::vector<Sample> samples = Samples();
    std::vector<std::vector<double>> ref = PythonReference(samples);
    ASSERT_EQ(ref.size(), samples.size());
    for (size_t i = 0; i < samples.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "x=" << samples[i].x << " base=" << samples[i].base);
        EXPECT_NEAR(kil_lin2log(samples[i].x, samples[i].base), ref[i][0], 1e-12);
        EXPECT_NEAR(kil_log2lin(samples[i].x, samples[i].base), ref[i][1], 1e-12);
        EXPECT_NEAR(kil_lin2vantel(samples[i].x), ref[i][2], 1e-12);
        EXPECT_EQ(kil_vantel2lin(samples[i].x), 0.0);
    }
}

TEST(KilCurves, Examples) {
    // 0.5 * (10 - 1) + 1 = 5.5, and dividing by log10(10) = 1 leaves log10(5.5) = 0.74036. The way
    // back from the rounded 0.7404 gives 0.50005, hence the looser 1e-4.
    EXPECT_NEAR(kil_lin2log(0.5, 10), std::log10(5.5), 1e-12);
    EXPECT_NEAR(kil_lin2log(0.5, 10), 0.7404, 1e-4);
    EXPECT_NEAR(kil_log2lin(0.7404, 10), 0.5, 1e-4);
    // The ends are fixed for these bases: x = 0 takes the logarithm of 1, and x = 1 divides the
    // base's logarithm by itself.
    for (double base : {2.0, 10.0, 256.0}) {
        EXPECT_NEAR(kil_lin2log(0, base), 0, 1e-15);
        EXPECT_NEAR(kil_lin2log(1, base), 1, 1e-15);
        for (double x : {0.1, 0.33, 0.9})
            EXPECT_NEAR(kil_log2lin(kil_lin2log(x, base), base), x, 1e-12) << "inverse pair";
    }
    EXPECT_TRUE(std::isnan(kil_lin2log(0.5, 1))) << "base 1 divides 0 by 0";
    // The curve is half a sine wave: at 0.25 it is 0.5 * sin(-pi / 4) + 0.5 = 0.1464, and 0.75
    // mirrors it around one half.
    EXPECT_NEAR(kil_lin2vantel(0.25), 0.1464, 1e-4);
    EXPECT_NEAR(kil_lin2vantel(0.75), 0.8536, 1e-4);
    EXPECT_NEAR(kil_lin2vantel(0.5), 0.5, 1e-9);
    EXPECT_NEAR(kil_lin2vantel(0), 0, 1e-9);
    EXPECT_NEAR(kil_lin2vantel(1), 1, 1e-9);
    EXPECT_EQ(kil_vantel2lin(0.7), 0.0);
}

}  // namespace
