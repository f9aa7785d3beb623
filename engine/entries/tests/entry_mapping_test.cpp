// Random visual entries against the exact speed-ramp model: frame-index
// points read back as set, and every playable frame maps to the model's
// source frame at the entry's offset into its ramp.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "SpeedRampModel.h"
#include "TestEntries.h"

namespace {

using namespace SXMediaPlayerError;
using namespace speed_ramp_model;

// The first pair of each row is the entry's own time base and the second the playback one, each as
// seconds per frame: 1001 over 30000 is 29.97 frames a second. The rows cover equal rates, faster
// and slower sources, and ratios that are not whole.
const Context kContexts[] = {
    {1001, 30000, 1001, 30000, "29.97 on 29.97"},
    {1001, 60000, 1001, 30000, "59.94 on 29.97"},
    {1, 25, 1001, 30000, "25 on 29.97"},
    {1001, 24000, 1001, 60000, "23.976 on 59.94"},
    {1, 50, 1, 25, "50 on 25"},
    {1001, 30000, 1, 24, "29.97 on 24"},
};

// Converts a finite double to a rational with no rounding, so the model starts from the very value
// the entry stores. A double has 53 significant bits, so the mantissa times 2^53 is a whole
// number: 0.75 becomes (0.75 x 2^53) / 2^53, which is 3/4.
cpp_rational Exact(double x) {
    int exponent = 0;
    const double mantissa = std::frexp(x, &exponent);
    const long long m = static_cast<long long>(std::ldexp(mantissa, 53));
    exponent -= 53;
    cpp_rational r(m);
    // The shift count must not be negative, so a negative exponent divides by the power of two
    // instead.
    if (exponent >= 0)
        r *= cpp_rational(cpp_int(1) << exponent);
    else
        r /= cpp_rational(cpp_int(1) << -exponent);
    return r;
}

TEST(EntryMapping, RandomEntriesAgreeWithTheModel) {
    // The fixed seed draws the same entries on each run, so a failing round can be repeated.
    std::mt19937 random(20261217);
    const cpp_rational speeds[] = {Q(1, 4), Q(1, 2), Q(3, 4), Q(1), Q(5, 4), Q(3, 2), Q(2), Q(3)};
    int checked = 0;
    for (int round = 0; round < 240; ++round) {
        const Context& c = kContexts[round % std::size(kContexts)];
        const unsigned int frames = 30 + random() % 370;
        const cpp_rational speed = speeds[random() % std::size(speeds)];
        const bool reversed = random() % 3 == 0;
        TestVisualEntry e(c.rate, c.scale, frames);
        ASSERT_EQ(e.SetSpeed(ToDouble(speed)), ERROR_OKAY);
        if (reversed) {
            ASSERT_EQ(e.ReverseRampedSpeed(), ERROR_OKAY);
        }
        // Points are drawn over the ramped length, which a slow speed makes longer than the
        // source, so some draws fall outside the source and are skipped below.
        unsigned int own = 0;
        ASSERT_EQ(e.GetTotalNumFrames(c.rate, c.scale, &own), ERROR_OKAY);
        unsigned int first = random() % own, last = random() % own;
        if (first > last)
            std::swap(first, last);
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(frames) + " frames at " + speed.str() +
                     (reversed ? " reversed" : "") + ", points " + std::to_string(first) + ".." + std::to_string(last));
        if (last >= frames || first >= frames)
            continue;  // the index must be a frame of the source
        ASSERT_EQ(e.SetFrameIndexPointOut(last), ERROR_OKAY);
        ASSERT_EQ(e.SetFrameIndexPointIn(first), ERROR_OKAY);
        unsigned int got = 0;
        ASSERT_EQ(e.GetFrameIndexPointIn(&got), ERROR_OKAY);
        EXPECT_EQ(got, first);
        ASSERT_EQ(e.GetFrameIndexPointOut(&got), ERROR_OKAY);
        EXPECT_EQ(got, last);

        // The model gets one speed node, placed at the end instead of the start when the entry is
        // reversed.
        Model model{{{reversed ? Q(1) : Q(0), speed}}, cpp_rational(frames), c, 2};
        double in = 0;
        e.GetNormalizedPointIn(&in);
        const cpp_rational start = Exact(in) * model.Total();
        unsigned int playable = 0;
        ASSERT_EQ(e.GetNumPlayableFrames(c.pr, c.ps, &playable), ERROR_OKAY);
        int differing = 0;
        for (unsigned int p = 0; p < playable; ++p) {
            unsigned int source = 0;
            const unsigned int status = e.MapPlaybackFrameIndexToSourceFrameIndex(c.pr, c.ps, p, &source);
            const long long expected = model.SourceFrameAt(start + p);
            // The counter rises only on a mismatch, so the first three are printed and the rest
            // are just counted.
            if ((status != ERROR_OKAY || static_cast<long long>(source) != expected) && differing++ < 3) {
                ADD_FAILURE() << "playback frame " << p << " of " << playable << ": status " << status << " frame "
                              << source << ", model " << expected;
            }
        }
        EXPECT_EQ(differing, 0);
        ++checked;
    }
    // Guards against a pass in which most of the 240 rounds were skipped.
    EXPECT_GT(checked, 150);
}

}  // namespace
