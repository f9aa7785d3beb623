// The speed ramp against a model written here in exact rational arithmetic:
// durations and the source frame of every playback frame.
#include <gtest/gtest.h>

#include <boost/multiprecision/cpp_int.hpp>

#include <string>
#include <vector>

#include "kavro/editing/SXMediaPlayerNormalizedBidirectionalSpeedRamp.h"

namespace {

using boost::multiprecision::cpp_int;
using boost::multiprecision::cpp_rational;
using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;

cpp_rational Q(long long n, long long d = 1) {
    return cpp_rational(n) / d;
}

cpp_int Floor(const cpp_rational& x) {
    cpp_int n = boost::multiprecision::numerator(x), d = boost::multiprecision::denominator(x);
    cpp_int q = n / d;
    if (n % d != 0 && n < 0)
        q -= 1;
    return q;
}

cpp_int Ceil(const cpp_rational& x) {
    return -Floor(-x);
}

cpp_rational Abs(const cpp_rational& x) {
    return x < 0 ? -x : x;
}

// A value within `epsilon` of a whole number becomes it.
cpp_rational Snap(const cpp_rational& x, const cpp_rational& epsilon) {
    cpp_rational nearest(Floor(x + Q(1, 2)));
    return Abs(x - nearest) <= epsilon ? nearest : x;
}

const cpp_rational kFrameEpsilon = Q(1, 1000000000);
const cpp_rational kRatioEpsilon = Q(1, 100000);

struct Context {
    unsigned rate, scale, pr, ps;
    const char* name;
};

cpp_rational ExactRatio(const Context& c) {
    return cpp_rational(c.ps) * c.rate / (cpp_rational(c.pr) * c.scale);
}

struct ModelNode {
    cpp_rational position, speed;
};

// Playback length and source position of a ramp, exactly.
struct Model {
    std::vector<ModelNode> nodes;
    cpp_rational D;
    Context ctx;
    unsigned version = 2;

    cpp_rational R() const { return ExactRatio(ctx); }
    cpp_rational Rs() const { return Snap(R(), kRatioEpsilon); }

    std::vector<cpp_rational> Lengths() const {
        std::vector<cpp_rational> lengths;
        const cpp_rational q = 1 / R();
        for (size_t i = 0; i + 1 < nodes.size(); ++i) {
            const cpp_rational e0 = nodes[i].speed, e1 = nodes[i + 1].speed;
            lengths.push_back(Abs(nodes[i + 1].position - nodes[i].position) * D / ((e1 - e0) / 2 + e0) / q);
        }
        const ModelNode& last = nodes.back();
        cpp_rational tail = 0;
        if (last.position != 1 && last.position != 0) {
            cpp_rational end = nodes[nodes.size() - 2].position < last.position ? 1 : 0;
            tail = Abs(end - last.position) * D * Rs() / last.speed;
        }
        lengths.push_back(tail);
        return lengths;
    }

    cpp_rational Total() const {
        if (nodes.size() == 1) {
            if (version != 0 && D > 1)
                return 1 + (D - 1) * Rs() / nodes[0].speed;
            return Rs() * D / nodes[0].speed;
        }
        cpp_rational total = 0;
        for (const auto& l : Lengths())
            total += l;
        return total;
    }

    // The source frame of playback frame p, or -1 beyond the end.
    long long SourceFrame(long long p) const {
        const cpp_rational total = Total();
        const cpp_rational t = p;
        cpp_rational limit = total - 1 < 0 ? cpp_rational(0) : total - 1;
        if (t > limit + kFrameEpsilon)
            return -1;
        cpp_rational position;
        if (nodes.size() == 1) {
            position = t * nodes[0].speed / Rs();
            if (nodes[0].position != 0)
                position = D - 1 - position;
        } else {
            // The segment spanning t: offsets up to half a frame before a
            // segment's start belong to it.
            std::vector<cpp_rational> lengths = Lengths(), offsets;
            cpp_rational sum = 0;
            for (const auto& l : lengths) {
                offsets.push_back(sum);
                sum += l;
            }
            size_t k = 0;
            for (size_t i = 0; i < offsets.size(); ++i) {
                if (offsets[i] <= t + Q(1, 2))
                    k = i;
            }
            const cpp_rational q = 1 / R();
            bool down;
            cpp_rational h;
            if (k == nodes.size() - 1) {
                down = nodes[k - 1].position > nodes[k].position;
                h = 0;
            } else {
                down = nodes[k].position > nodes[k + 1].position;
                h = (nodes[k + 1].speed - nodes[k].speed) * q / lengths[k] / 2;
            }
            const cpp_rational tau = t - offsets[k];
            cpp_rational advance = tau * tau * h + q * nodes[k].speed * tau;
            if (down)
                advance = -(advance + 1);
            position = nodes[k].position * D + advance;
        }
        if (position > D - 1)
            position = D - 1;
        if (position < 0)
            position = 0;
        return static_cast<long long>(Ceil(Snap(position, kFrameEpsilon)));
    }
};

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

double ToDouble(const cpp_rational& x) {
    return static_cast<double>(x);
}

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
