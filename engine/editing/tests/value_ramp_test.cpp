// The value ramp and the engine's numeric helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "kavro/editing/SXMediaPlayerMath.h"
#include "kavro/editing/SXMediaPlayerNormalizedRamp.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"

namespace {

using namespace SXMediaPlayerError;
using Node = SXMediaPlayerSerializationObject;

TEST(ValueRamp, Interpolation) {
    SXMediaPlayerNormalizedRamp ramp;
    double v = 0;
    EXPECT_EQ(ramp.GetValue(0.5, &v), ERROR_OP_FAILED);
    ramp.AddNodeValue(0.3, 0.8);
    for (double x : {0.0, 0.3, 1.0}) {
        EXPECT_EQ(ramp.GetValue(x, &v), ERROR_OKAY);
        EXPECT_EQ(v, 0.8);
    }
    ramp.Clear();
    ramp.AddNodeValue(0.2, 0);
    ramp.AddNodeValue(0.6, 1);
    struct Case {
        double x, value;
    };
    for (const Case& c : {Case{0.4, 0.5}, Case{0.1, 0}, Case{0.9, 1}, Case{0.2, 0}, Case{0.6, 1}}) {
        EXPECT_EQ(ramp.GetValue(c.x, &v), ERROR_OKAY);
        EXPECT_DOUBLE_EQ(v, c.value) << c.x;
    }
    EXPECT_EQ(ramp.GetValue(1.5, &v), ERROR_INVALID_ARG);
    EXPECT_EQ(ramp.GetValue(0.5, nullptr), ERROR_INVALID_ARG);
    ramp.AddNodeValue(0.2, 5);
    unsigned count = 0;
    ramp.GetNodeCount(&count);
    EXPECT_EQ(count, 2u);
    ramp.GetValue(0.2, &v);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(ramp.AddNodeValue(1.5, 1), ERROR_INVALID_ARG);
    EXPECT_EQ(ramp.AddNodeValue(NAN, 1), ERROR_INVALID_ARG);
}

TEST(ValueRamp, MovingNodes) {
    SXMediaPlayerNormalizedRamp ramp;
    ramp.AddNodeValue(0.2, 0);
    ramp.AddNodeValue(0.6, 1);
    EXPECT_EQ(ramp.SetNodeValue(0, 0.7, 3, false), ERROR_INVALID_ARG);
    EXPECT_EQ(ramp.SetNodeValue(0, 0.7, 3, true), ERROR_ARG_CLIPPED);
    double p = 0, v = 0;
    ramp.GetNodeValue(0, &p, &v);
    EXPECT_DOUBLE_EQ(p, 0.599);
    EXPECT_EQ(v, 3);

    SXMediaPlayerNormalizedRamp three;
    three.AddNodeValue(0.2, 0);
    three.AddNodeValue(0.2005, 1);
    three.AddNodeValue(0.6, 2);
    EXPECT_EQ(three.SetNodeValue(1, 0.1, 1, true), ERROR_ARG_CLIPPED);
    three.GetNodeValue(1, &p, nullptr);
    EXPECT_DOUBLE_EQ(p, 0.20025);
    EXPECT_EQ(three.SetNodeValue(1, 0.4, 7, false), ERROR_OKAY);
    EXPECT_EQ(three.SetNodeValue(3, 0.4, 7, false), ERROR_INVALID_ARG);
    EXPECT_EQ(three.SetNodeValue(2, 0.1, 7, false), ERROR_INVALID_ARG);
    EXPECT_EQ(three.SetNodeValue(2, 1.1, 7, true), ERROR_INVALID_ARG);
    EXPECT_EQ(three.SetNodeValue(5, 1), ERROR_INVALID_ARG);
    EXPECT_EQ(three.RemoveNode(5), ERROR_INVALID_ARG);
    EXPECT_EQ(three.RemoveNode(0), ERROR_OKAY);
}

TEST(ValueRamp, StoredForm) {
    SXMediaPlayerNormalizedRamp ramp;
    ramp.AddNodeValue(0, 0.25);
    ramp.AddNodeValue(0.5, 1);
    ramp.AddNodeValue(1, 0.1);
    std::unique_ptr<Node> node(Node::Create());
    ASSERT_EQ(ramp.Serialize(node.get()), ERROR_OKAY);
    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node.get());
    ASSERT_NE(text, nullptr);
    std::unique_ptr<Node> back(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text));
    free(text);
    SXMediaPlayerNormalizedRamp copy;
    ASSERT_EQ(copy.Deserialize(back.get()), ERROR_OKAY);
    EXPECT_TRUE(copy == ramp);
    SXMediaPlayerNormalizedRamp assigned;
    assigned = copy;
    EXPECT_TRUE(assigned == ramp);

    std::unique_ptr<Node> odd(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(
        "{\"ClassName\":\"SXMediaPlayerNormalizedRamp\",\"Version\":1,\"Properties\":{\"RampMap\":{\"Properties\":{"
        "\"Key0\":{\"Double\":0},\"Value0\":{\"Double\":1},\"Key1\":{\"Double\":0.5}}}}}"));
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(copy.Deserialize(odd.get()), ERROR_OP_FAILED);
    EXPECT_FALSE(copy.IsValid());
    double v = 0;
    EXPECT_EQ(copy.GetValue(0.5, &v), ERROR_INVALID_OBJECT);
    std::unique_ptr<Node> old(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(
        "{\"ClassName\":\"SXMediaPlayerNormalizedRamp\",\"Version\":0,\"EnumIndexMap\":{\"1025\":{\"EnumIndexMap\":{"
        "\"1\":{\"Double\":0.5},\"2\":{\"Double\":4}}}}}"));
    ASSERT_EQ(copy.Deserialize(old.get()), ERROR_OKAY);
    EXPECT_EQ(copy.GetValue(0.1, &v), ERROR_OKAY);
    EXPECT_EQ(v, 4);
}

TEST(EngineMath, RationalizeDouble) {
    struct Case {
        double value;
        unsigned numerator, denominator;
    };
    const Case cases[] = {{29.97, 2997, 100},    {59.94, 5994, 100}, {23.976, 23976, 1000}, {30.0, 30, 1},
                          {47.952, 47952, 1000}, {0.1, 1, 10},       {1e-5, 0, 1}};
    for (const auto& c : cases) {
        unsigned n = 0, d = 0;
        EXPECT_EQ(SXMediaPlayerMath::RationalizeDouble(c.value, &n, &d, 5), ERROR_OKAY);
        EXPECT_EQ(n, c.numerator) << c.value;
        EXPECT_EQ(d, c.denominator) << c.value;
    }
    uint64_t n64 = 7, d64 = 7;
    EXPECT_EQ(SXMediaPlayerMath::RationalizeDouble(1234567.0, &n64, &d64, 5u), ERROR_OKAY);
    EXPECT_EQ(d64, 100000000u);
    EXPECT_EQ(n64, 123456700000000u);
    unsigned n = 0, d = 0;
    EXPECT_EQ(SXMediaPlayerMath::RationalizeDouble(1234567.0, &n, &d, 5u), ERROR_OKAY);
    EXPECT_LE(d, UINT32_MAX);
    // Both terms were shifted to fit 32 bits: the ratio drifts a little.
    EXPECT_NEAR(static_cast<double>(n) / d, 1234567.0, 1234567.0 * 1e-3);
    n64 = d64 = 7;
    EXPECT_EQ(SXMediaPlayerMath::RationalizeDouble(29.97, &n64, &d64, 0u), ERROR_INVALID_ARG);
    EXPECT_EQ(n64, 7u);
    for (double bad : {-1.0, double(NAN), double(INFINITY), 1e30}) {
        EXPECT_EQ(SXMediaPlayerMath::RationalizeDouble(bad, &n, &d, 5u), ERROR_INVALID_ARG) << bad;
    }
    EXPECT_EQ(SXMediaPlayerMath::RationalizeDouble(1.0, nullptr, &d, 5u), ERROR_INVALID_ARG);
    EXPECT_EQ(SXMediaPlayerMath::INF, 2146435072.0L);
    EXPECT_TRUE(std::isfinite(static_cast<double>(SXMediaPlayerMath::INF)));
}

TEST(EngineMath, Snapping) {
    struct Case {
        double in, out;
    };
    const double e = 1e-9;
    for (const Case& c : {Case{2.9999999999, 3}, Case{3.0000000001, 3}, Case{1e-10, 0}, Case{-2.9999999999, -3},
                          Case{-3.0000000001, -3}, Case{-1e-10, 0}, Case{2.5, 2.5}, Case{1e300, 1e300}}) {
        EXPECT_EQ(SXMediaPlayerMath::SnapToWholeNumber(c.in, e), c.out) << c.in;
    }
}

}  // namespace
