// The speed ramp against a model written here in exact rational arithmetic:
// durations and the source frame of every playback frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SpeedRampModel.h"
#include "kavro/editing/SXMediaPlayerNormalizedBidirectionalSpeedRamp.h"

namespace {

using namespace speed_ramp_model;
using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;

const Context kContexts[] = {
    {1001, 24000, 1, 24, "23.976 on 24"},          {1, 25, 1, 24, "25 on 24"},
    {1001, 30000, 1, 24, "29.97 on 24"},           {1, 50, 1, 24, "50 on 24"},
    {1001, 60000, 1, 24, "59.94 on 24"},           {1, 120, 1, 24, "120 on 24"},
    {1001, 24000, 1001, 30000, "23.976 on 29.97"}, {1, 25, 1001, 30000, "25 on 29.97"},
    {1001, 30000, 1001, 30000, "29.97 on 29.97"},  {1, 50, 1001, 30000, "50 on 29.97"},
    {1001, 60000, 1001, 30000, "59.94 on 29.97"},  {1, 120, 1001, 30000, "120 on 29.97"},
    {1001, 24000, 1001, 60000, "23.976 on 59.94"}, {1, 25, 1001, 60000, "25 on 59.94"},
    {1001, 30000, 1001, 60000, "29.97 on 59.94"},  {1, 50, 1001, 60000, "50 on 59.94"},
    {1001, 60000, 1001, 60000, "59.94 on 59.94"},  {1, 120, 1001, 60000, "120 on 59.94"},
};

// Compares the ramp with the model: the real and whole durations, and the
// source frame of every playback frame up to one past the end.
void Compare(Ramp& ramp, const Model& model) {
    const Context& c = model.ctx;
    const double D = ToDouble(model.D);
    const cpp_rational total = model.Total();
    double real = 0;
    ASSERT_EQ(ramp.GetRampedDurationReal(c.rate, c.scale, c.pr, c.ps, D, 0, 1, &real, false), 0u);
    EXPECT_NEAR(real, ToDouble(total), 1e-9 * ToDouble(total));
    unsigned whole = 0;
    ASSERT_EQ(ramp.GetRampedDuration(c.rate, c.scale, c.pr, c.ps, D, 0, 1, &whole), 0u);
    cpp_int expectedWhole = Floor(Snap(total, kFrameEpsilon));
    if (expectedWhole <= 0)
        expectedWhole = 1;
    EXPECT_EQ(whole, static_cast<unsigned>(expectedWhole));

    int differing = 0;
    const long long last = static_cast<long long>(Ceil(total)) + 1;
    for (long long p = 0; p <= last; ++p) {
        const long long expected = model.SourceFrame(p);
        unsigned got = 0;
        const unsigned status =
            ramp.GetSourceFrameIndex(c.rate, c.scale, c.pr, c.ps, D, 0, 1, static_cast<double>(p), &got);
        const bool same = expected < 0 ? status == Ramp::kBeyondTheEnd : (status == 0 && got == expected);
        if (!same && differing++ < 3) {
            ADD_FAILURE() << "playback frame " << p << ": status " << status << " frame " << got << ", model "
                          << expected;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(SpeedRampModel, ConstantSpeeds) {
    const cpp_rational speeds[] = {Q(1, 4), Q(1, 2), Q(3, 4), Q(1), Q(3, 2), Q(2), Q(3), Q(4)};
    for (const Context& c : kContexts) {
        for (unsigned version : {2u, 0u}) {
            for (bool reversed : {false, true}) {
                for (const cpp_rational& s : speeds) {
                    SCOPED_TRACE(std::string(c.name) + " version " + std::to_string(version) +
                                 (reversed ? " reversed" : "") + " speed " + s.str());
                    Ramp ramp;
                    ramp.SetVersion(version);
                    if (reversed) {
                        ASSERT_EQ(ramp.ReverseDirection(), 0u);
                    }
                    ASSERT_EQ(ramp.SetNodeSpeed(0, ToDouble(s)), 0u);
                    Model model{{{reversed ? Q(1) : Q(0), s}}, Q(240), c, version};
                    Compare(ramp, model);
                }
            }
        }
    }
}

TEST(SpeedRampModel, RampsOfSeveralNodes) {
    struct Shape {
        const char* name;
        std::vector<ModelNode> nodes;
        cpp_rational multiplier;
    };
    const Shape shapes[] = {
        {"slow to fast", {{Q(0), Q(1, 2)}, {Q(1, 2), Q(2)}}, Q(1)},
        {"fast, slow, normal", {{Q(0), Q(3)}, {Q(1, 3), Q(1, 4)}, {Q(3, 4), Q(1)}}, Q(1)},
        {"ends on the last frame", {{Q(0), Q(1)}, {Q(2, 5), Q(5, 2)}, {Q(1), Q(3, 2)}}, Q(1)},
        {"with a multiplier", {{Q(0), Q(1)}, {Q(1, 4), Q(2)}}, Q(3, 2)},
        {"reversed", {{Q(1), Q(1)}, {Q(2, 5), Q(3)}}, Q(1)},
        {"reversed, three nodes", {{Q(1), Q(2)}, {Q(7, 10), Q(1, 2)}, {Q(1, 5), Q(1)}}, Q(1)},
    };
    for (const Context& c : kContexts) {
        for (const Shape& shape : shapes) {
            SCOPED_TRACE(std::string(c.name) + ", " + shape.name);
            Ramp ramp;
            Model model{{}, Q(360), c, 2};
            for (size_t i = 0; i < shape.nodes.size(); ++i) {
                if (i > 0) {
                    ASSERT_EQ(ramp.AddNode(static_cast<unsigned>(i - 1)), 0u);
                }
                ASSERT_EQ(
                    ramp.SetNodeNormedPositionAndSpeed(static_cast<unsigned>(i), ToDouble(shape.nodes[i].position),
                                                       ToDouble(shape.nodes[i].speed)),
                    0u);
                model.nodes.push_back({shape.nodes[i].position, shape.nodes[i].speed * shape.multiplier});
            }
            ASSERT_EQ(ramp.SetSpeedMultiplier(ToDouble(shape.multiplier)), 0u);
            Compare(ramp, model);
        }
    }
}

}  // namespace
