// The speed ramp's rules, edits, guards and stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kavro/editing/SXMediaPlayerNormalizedBidirectionalSpeedRamp.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"

namespace {

using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;
using Node = SXMediaPlayerSerializationObject;
using namespace SXMediaPlayerError;

// A 100-frame source at the playlist's rate.
#define SAME_RATE 1, 30, 1, 30, 100.0

std::unique_ptr<Node> Read(const char* json) {
    return std::unique_ptr<Node>(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(json));
}

TEST(SpeedRamp, DurationsOfTheDefaultRamp) {
    Ramp ramp;
    unsigned frames = 0;
    EXPECT_EQ(ramp.GetRampedDuration(SAME_RATE, 0, 1, &frames), ERROR_OKAY);
    EXPECT_EQ(frames, 100u);
    double real = 0;
    ramp.SetVersion(0);
    EXPECT_EQ(ramp.GetRampedDurationReal(SAME_RATE, 0, 1, &real, false), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(real, 100);
    ramp.SetSpeedMultiplier(2);
    ramp.GetRampedDurationReal(SAME_RATE, 0, 1, &real, false);
    EXPECT_DOUBLE_EQ(real, 50);
    ramp.SetVersion(2);
    ramp.GetRampedDurationReal(SAME_RATE, 0, 1, &real, false);
    EXPECT_DOUBLE_EQ(real, 50.5);
    // A tiny window still lasts one frame.
    EXPECT_EQ(ramp.GetRampedDuration(SAME_RATE, 0.5, 0.5, &frames), ERROR_OKAY);
    EXPECT_EQ(frames, 1u);
    EXPECT_EQ(ramp.GetRampedDuration(SAME_RATE, 0.6, 0.5, &frames), ERROR_INVALID_ARG);
    EXPECT_EQ(ramp.GetRampedDuration(0, 30, 1, 30, 100.0, 0, 1, &frames), ERROR_INVALID_ARG);
    EXPECT_EQ(ramp.GetRampedDuration(1, 30, 1, 30, 0.0, 0, 1, &frames), ERROR_INVALID_ARG);
}

TEST(SpeedRamp, FrameRatioSnapsToWholeNumbers) {
    struct Case {
        unsigned rate, scale, pr, ps;
        double expected;  // playback frames of 100 source frames at speed 1
    };
    const Case cases[] = {
        {1, 200000, 1, 399999, 200},          // 1.999995 counts as 2
        {1, 1000000, 1, 3000004, 300},        // 3.000004 counts as 3
        {1, 10000000, 1, 4999999, 49.99999},  // 0.4999999 is kept
    };
    for (const auto& c : cases) {
        double frames = 0;
        EXPECT_EQ(Ramp::GetPlaybackDurationReal(c.rate, c.scale, c.pr, c.ps, 100, 1, &frames), ERROR_OKAY);
        EXPECT_DOUBLE_EQ(frames, c.expected);
    }
    double frames = 0;
    EXPECT_EQ(Ramp::GetPlaybackDurationReal(SAME_RATE, 0, &frames), ERROR_INVALID_ARG);
    EXPECT_EQ(Ramp::GetSourceDeltaReal(1, 60, 1, 30, 100, 2, 3, &frames), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(frames, 12);  // 3 playlist frames at speed 2, two source frames each
}

TEST(SpeedRamp, SourceFramesAndTheEnd) {
    Ramp ramp;
    double real = 0;
    unsigned frame = 0;
    EXPECT_EQ(ramp.GetSourceFrameIndexReal(SAME_RATE, 0, 1, 99, &real), ERROR_OKAY);
    EXPECT_EQ(real, 99);
    EXPECT_EQ(ramp.GetSourceFrameIndexReal(SAME_RATE, 0, 1, 99 + 2e-9, &real), Ramp::kBeyondTheEnd);
    EXPECT_EQ(ramp.GetSourceFrameIndex(SAME_RATE, 0, 1, 10.2, &frame), ERROR_OKAY);
    EXPECT_EQ(frame, 11u);
    EXPECT_EQ(ramp.GetSourceFrameIndex(SAME_RATE, 0, 1, 10.0000000001, &frame), ERROR_OKAY);
    EXPECT_EQ(frame, 10u);
    frame = 77;
    EXPECT_EQ(ramp.GetSourceFrameIndex(SAME_RATE, 0, 1, 150, &frame), Ramp::kBeyondTheEnd);
    EXPECT_EQ(frame, 77u);

    Ramp reversed;
    reversed.ReverseDirection();
    EXPECT_EQ(reversed.GetSourceFrameIndex(SAME_RATE, 0, 1, 0, &frame), ERROR_OKAY);
    EXPECT_EQ(frame, 99u);
    EXPECT_EQ(reversed.GetSourceFrameIndex(SAME_RATE, 0, 1, 99, &frame), ERROR_OKAY);
    EXPECT_EQ(frame, 0u);
}

TEST(SpeedRamp, NodeRules) {
    Ramp ramp;
    EXPECT_EQ(ramp.SetNodeNormedPosition(0, 0.3), ERROR_INVALID_ARG);
    EXPECT_EQ(ramp.SetNodeSpeed(0, 0), ERROR_INVALID_ARG);
    EXPECT_EQ(ramp.SetNodeSpeed(0, -1), ERROR_INVALID_ARG);
    EXPECT_EQ(ramp.SetNodeSpeed(1, 2), ERROR_INVALID_ARG);
    EXPECT_EQ(ramp.AddNode(1), ERROR_INVALID_ARG);
    ASSERT_EQ(ramp.AddNode(0), ERROR_OKAY);  // (0.5, 1)
    ASSERT_EQ(ramp.AddNode(1), ERROR_OKAY);  // (0.75, 1)
    double p = 0, s = 0;
    ramp.GetNodeNormedPositionAndSpeed(2, &p, &s);
    EXPECT_EQ(p, 0.75);
    EXPECT_EQ(ramp.SetNodeNormedPosition(2, 0.5), ERROR_OP_FAILED);
    EXPECT_EQ(ramp.SetNodeNormedPosition(1, 0.75), ERROR_OP_FAILED);
    ramp.SetNodeSpeed(2, 3);
    ASSERT_EQ(ramp.AddNode(1), ERROR_OKAY);  // midway: (0.625, 2)
    ramp.GetNodeNormedPositionAndSpeed(2, &p, &s);
    EXPECT_EQ(p, 0.625);
    EXPECT_EQ(s, 2);
    unsigned count = 0;
    ramp.GetNodeCount(&count);
    EXPECT_EQ(count, 4u);
    EXPECT_TRUE(ramp.RepresentsNontrivialSpeedRamp());
    EXPECT_FALSE(ramp.RepresentsConstantUnitySpeed());
}

TEST(SpeedRamp, DuplicateSegmentFails) {
    // Reading does not check positions, so a stored ramp can hold two nodes
    // at one place: its mappings fail with 5.
    auto node = Read(
        "{\"ClassName\":\"SXMediaPlayerNormalizedBidirectionalSpeedRamp\",\"Version\":2,\"Properties\":{"
        "\"RampVector\":{\"Properties\":{\"NormedPosition0\":{\"Double\":0},\"Speed0\":{\"Double\":1},"
        "\"NormedPosition1\":{\"Double\":0.5},\"Speed1\":{\"Double\":1},"
        "\"NormedPosition2\":{\"Double\":0.5},\"Speed2\":{\"Double\":2}}},"
        "\"SpeedMultiplier\":{\"Double\":1}}}");
    ASSERT_NE(node, nullptr);
    Ramp ramp;
    ASSERT_EQ(ramp.Deserialize(node.get()), ERROR_OKAY);
    unsigned frames = 0, frame = 0;
    EXPECT_EQ(ramp.GetRampedDuration(SAME_RATE, 0, 1, &frames), ERROR_OP_FAILED);
    EXPECT_EQ(ramp.GetSourceFrameIndex(SAME_RATE, 0, 1, 3, &frame), ERROR_OP_FAILED);
}

TEST(SpeedRamp, ResetsAndRemovals) {
    Ramp ramp;
    ramp.SetSpeedAtNormalizedSourceLocation(SAME_RATE, 0.5, 2);
    unsigned count = 0;
    ramp.GetNodeCount(&count);
    EXPECT_EQ(count, 2u);
    EXPECT_TRUE(ramp.NormalizedSourceLocationIsSpeedNode(SAME_RATE, 0.5));
    double speed = 0;
    EXPECT_EQ(ramp.GetSpeedAtNormalizedSourceLocation(SAME_RATE, 0.25, &speed), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(speed, 1.5);

    ramp.SetNodeSpeed(0, 3);
    EXPECT_EQ(ramp.RemoveNodeAtNormalizedSourceLocation(SAME_RATE, 0), ERROR_OKAY);
    double p = 0, s = 0;
    ramp.GetNodeNormedPositionAndSpeed(0, &p, &s);
    EXPECT_EQ(s, 1.0);  // node 0 stays; its speed goes back to 1
    ramp.GetNodeCount(&count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ramp.RemoveNodeAtNormalizedSourceLocation(SAME_RATE, 0.3), ERROR_INVALID_ARG);
    EXPECT_EQ(ramp.RemoveNodeAtNormalizedSourceLocation(SAME_RATE, 0.5), ERROR_OKAY);
    ramp.GetNodeCount(&count);
    EXPECT_EQ(count, 1u);

    ramp.ReverseDirection();
    ramp.SetSpeedMultiplier(3);
    EXPECT_EQ(ramp.ResetToDefaultMaintainingDirection(), ERROR_OKAY);
    ramp.GetNodeNormedPositionAndSpeed(0, &p, &s);
    EXPECT_EQ(p, 1.0);
    EXPECT_FALSE(ramp.RepresentsConstantUnitySpeed());
    ramp.ResetToDefault();
    EXPECT_TRUE(ramp.RepresentsConstantUnitySpeed());
}

TEST(SpeedRamp, RampsWithoutNodesAnswerFive) {
    unsigned frames = 0;
    double real = 0;
    Ramp cleared;
    cleared.Clear();
    Ramp removed;
    removed.RemoveNode(0);
    for (Ramp* ramp : {&cleared, &removed}) {
        EXPECT_EQ(ramp->GetRampedDuration(SAME_RATE, 0, 1, &frames), ERROR_OP_FAILED);
        EXPECT_EQ(ramp->GetSourceFrameIndex(SAME_RATE, 0, 1, 0, &frames), ERROR_OP_FAILED);
        EXPECT_EQ(ramp->GetSourceFrameIndexAllowingSubframes(SAME_RATE, 0.5, &frames), ERROR_OP_FAILED);
        EXPECT_EQ(ramp->GetNormalizedSourceLocation(SAME_RATE, 0.5, &real), ERROR_OP_FAILED);
        EXPECT_EQ(ramp->GetNormalizedRampedLocationUsingNormalizedSourceLocation(SAME_RATE, 0.5, &real),
                  ERROR_OP_FAILED);
        EXPECT_EQ(ramp->GetSpeedAtNormalizedRampedLocation(SAME_RATE, 0.5, &real), ERROR_OP_FAILED);
        unsigned low = 0, high = 0;
        EXPECT_EQ(ramp->GetBoundingNodeIndices(SAME_RATE, 0.2, 0.4, true, &low, &high), ERROR_OP_FAILED);
    }
}

TEST(SpeedRamp, FrameCountsBeyond32BitsAreRefused) {
    Ramp ramp;
    ASSERT_EQ(ramp.SetNodeSpeed(0, 1e-9), ERROR_OKAY);
    unsigned frames = 0;
    EXPECT_EQ(ramp.GetRampedDuration(1, 30, 1, 30, 100000, 0, 1, &frames), ERROR_INVALID_ARG);
    Ramp fast;
    unsigned frame = 0;
    EXPECT_EQ(fast.GetSourceFrameIndex(1, 30, 1, 30, 1e12, 0, 1, 1e10, &frame), ERROR_INVALID_ARG);
}

TEST(SpeedRamp, StoredFormRoundTrip) {
    Ramp ramp;
    ramp.SetSpeedAtNormalizedSourceLocation(SAME_RATE, 0.4, 2.5);
    ramp.SetSpeedMultiplier(1.25);
    ASSERT_EQ(ramp.SetTemplateWindowNodeIndicies(0, 1), ERROR_OKAY);
    std::unique_ptr<Node> node(Node::Create());
    ASSERT_EQ(ramp.Serialize(node.get()), ERROR_OKAY);
    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node.get());
    ASSERT_NE(text, nullptr);
    std::string json = text;
    cJSON_free(text);
    EXPECT_NE(json.find("\"NormedPosition1\""), std::string::npos);
    EXPECT_NE(json.find("\"LowTemplateWindowNodeIndex\""), std::string::npos);
    auto back = Read(json.c_str());
    ASSERT_NE(back, nullptr);
    Ramp copy;
    ASSERT_EQ(copy.Deserialize(back.get()), ERROR_OKAY);
    EXPECT_TRUE(copy == ramp);
    EXPECT_EQ(copy.GetVersion(), 2u);

    // Equality ignores the window and the version.
    Ramp a, b;
    b.SetVersion(0);
    b.AddNode(0);
    b.RemoveNode(1);
    b.SetTemplateWindowNodeIndicies(-1, 0);
    EXPECT_TRUE(a == b);
    b.SetSpeedMultiplier(2);
    EXPECT_FALSE(a == b);
}

TEST(SpeedRamp, StoredFormsThatAreRefused) {
    struct Case {
        const char* what;
        const char* json;
        unsigned status;
    };
    const std::string head = "{\"ClassName\":\"SXMediaPlayerNormalizedBidirectionalSpeedRamp\",\"Version\":2,";
    const std::string goodVector =
        "\"RampVector\":{\"Properties\":{\"NormedPosition0\":{\"Double\":0},\"Speed0\":{\"Double\":1}}}";
    const Case cases[] = {
        {"odd vector",
         "\"Properties\":{\"RampVector\":{\"Properties\":{\"NormedPosition0\":{\"Double\":0},\"Speed0\":{\"Double\":1},"
         "\"Speed1\":{\"Double\":1}}},\"SpeedMultiplier\":{\"Double\":1}}}",
         ERROR_OP_FAILED},
        {"missing speed",
         "\"Properties\":{\"RampVector\":{\"Properties\":{\"NormedPosition0\":{\"Double\":0},\"Speed1\":{\"Double\":1}}"
         "},"
         "\"SpeedMultiplier\":{\"Double\":1}}}",
         ERROR_INVALID_OBJECT},
        {"zero speed",
         "\"Properties\":{\"RampVector\":{\"Properties\":{\"NormedPosition0\":{\"Double\":0},\"Speed0\":{\"Double\":0}}"
         "},"
         "\"SpeedMultiplier\":{\"Double\":1}}}",
         ERROR_OP_FAILED},
        {"negative multiplier", "\"Properties\":{RV,\"SpeedMultiplier\":{\"Double\":-1}}}", ERROR_OP_FAILED},
        {"no multiplier", "\"Properties\":{RV}}", ERROR_OP_FAILED},
        {"no vector", "\"Properties\":{\"SpeedMultiplier\":{\"Double\":1}}}", ERROR_OP_FAILED},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string body = c.json;
        size_t rv = body.find("RV");
        if (rv != std::string::npos)
            body.replace(rv, 2, goodVector);
        auto node = Read((head + body).c_str());
        ASSERT_NE(node, nullptr);
        Ramp ramp;
        EXPECT_EQ(ramp.Deserialize(node.get()), c.status);
        EXPECT_FALSE(ramp.IsValid());
        unsigned frames = 0;
        EXPECT_EQ(ramp.GetRampedDuration(SAME_RATE, 0, 1, &frames), ERROR_INVALID_OBJECT);
    }
    // The old index-map form.
    auto old = Read(
        "{\"ClassName\":\"SXMediaPlayerNormalizedBidirectionalSpeedRamp\",\"Version\":1,\"EnumIndexMap\":{"
        "\"1025\":{\"EnumIndexMap\":{\"1\":{\"Double\":1},\"2\":{\"Double\":2}}},\"1026\":{\"Double\":1.5}}}");
    Ramp ramp;
    ASSERT_EQ(ramp.Deserialize(old.get()), ERROR_OKAY);
    double p = 0, s = 0, m = 0;
    ramp.GetNodeNormedPositionAndSpeed(0, &p, &s);
    ramp.GetSpeedMultiplier(&m);
    EXPECT_EQ(p, 1.0);
    EXPECT_EQ(s, 2.0);
    EXPECT_EQ(m, 1.5);
    EXPECT_EQ(ramp.GetVersion(), 1u);
}

TEST(SpeedRamp, LocationsBothWays) {
    Ramp ramp;
    ramp.SetSpeedAtNormalizedSourceLocation(SAME_RATE, 0.5, 3);
    double ramped = 0, source = 0;
    // Inverse at nodes and where the speed is constant (within a ramping
    // segment the source-to-playback direction is linear in source position).
    for (double s : {0.0, 0.5, 0.8}) {
        ASSERT_EQ(ramp.GetNormalizedRampedLocationUsingNormalizedSourceLocation(SAME_RATE, s, &ramped), ERROR_OKAY);
        ASSERT_EQ(ramp.GetNormalizedSourceLocation(SAME_RATE, ramped, &source), ERROR_OKAY);
        EXPECT_NEAR(source, s, 1e-9) << s;
    }
    EXPECT_EQ(ramp.GetNormalizedRampedLocationUsingNormalizedSourceLocation(SAME_RATE, 1.5, &ramped),
              ERROR_INVALID_ARG);
    double next = 0;
    EXPECT_EQ(ramp.GetNormalizedSourceLocationOfNextSpeedNode(SAME_RATE, 0.2, 1, &next), ERROR_OKAY);
    EXPECT_EQ(next, 0.5);
    EXPECT_EQ(ramp.GetNormalizedSourceLocationOfNextSpeedNode(SAME_RATE, 0.5, -1, &next), ERROR_OKAY);
    EXPECT_EQ(next, 0.0);
    EXPECT_EQ(ramp.GetNormalizedSourceLocationOfNextSpeedNode(SAME_RATE, 0.5, 0, &next), ERROR_INVALID_ARG);
    double low = 0, high = 0;
    EXPECT_EQ(ramp.GetExtentOfNormedSourceCoverage(SAME_RATE, 0.1, 0.2, &low, &high), ERROR_INVALID_OP);
    EXPECT_EQ(ramp.GetExtentOfNormedSourceCoverageBetweenNodes(SAME_RATE, 0, 1, &low, &high), ERROR_OKAY);
    EXPECT_EQ(low, 0.0);
    EXPECT_EQ(high, 0.5);
}

TEST(SpeedRamp, TemplateWindowIndicesAndTrim) {
    Ramp ramp;
    EXPECT_EQ(ramp.SetTemplateWindowNodeIndicies(1, 1), ERROR_INVALID_ARG);
    EXPECT_EQ(ramp.SetTemplateWindowNodeIndicies(0, 1), ERROR_INVALID_ARG);  // one node only
    unsigned low = 0, high = 0;
    EXPECT_EQ(ramp.GetBoundingNodeIndices(SAME_RATE, 0.2, 0.6, false, &low, &high), ERROR_OP_FAILED);
    ASSERT_EQ(ramp.GetBoundingNodeIndices(SAME_RATE, 0.2, 0.6, true, &low, &high), ERROR_OKAY);
    EXPECT_EQ(low, 1u);
    EXPECT_EQ(high, 2u);
    unsigned count = 0;
    ramp.GetNodeCount(&count);
    EXPECT_EQ(count, 4u);

    Ramp trimmed;
    ASSERT_EQ(ramp.GetTrimmedRamp(SAME_RATE, 0.2, 0.6, &trimmed), ERROR_OKAY);
    trimmed.GetNodeCount(&count);
    EXPECT_EQ(count, 2u);
    double p = 0;
    trimmed.GetNodeNormedPositionAndSpeed(1, &p, nullptr);
    EXPECT_EQ(p, 1.0);
    EXPECT_EQ(ramp.GetTrimmedRamp(SAME_RATE, 0.6, 0.2, &trimmed), ERROR_INVALID_ARG);
}

}  // namespace

namespace {

// A ramp with a slow-motion stretch at source 0.3..0.5 of a 300-frame clip.
Ramp SlowStretch() {
    Ramp ramp;
    ramp.SetSpeedAtNormalizedSourceLocation(1, 30, 1, 30, 300.0, 0.3, 0.5);
    ramp.SetSpeedAtNormalizedSourceLocation(1, 30, 1, 30, 300.0, 0.5, 0.5);
    ramp.SetSpeedAtNormalizedSourceLocation(1, 30, 1, 30, 300.0, 0.6, 1);
    return ramp;
}

#define CLIP 1, 30, 1, 30, 300.0

TEST(SpeedRampWindows, TransposingASingleSpeedWindow) {
    Ramp ramp;
    double low = 0, high = 0;
    EXPECT_EQ(ramp.TransposeWindow(CLIP, 0.2, 0.4, 0.7, Ramp::WindowTranspositionTypeRebuild, &low, &high),
              ERROR_ARG_CLIPPED);
    EXPECT_DOUBLE_EQ(low, 0.8);
    EXPECT_DOUBLE_EQ(high, 1.0);
    EXPECT_EQ(ramp.TransposeWindow(CLIP, 0.2, 0.4, 5e-10, Ramp::WindowTranspositionTypeRebuild, &low, &high),
              ERROR_OKAY);
    EXPECT_EQ(low, 0.2);
    EXPECT_EQ(high, 0.4);
    EXPECT_EQ(ramp.TransposeWindow(CLIP, 0.4, 0.2, 0.1, Ramp::WindowTranspositionTypeRebuild, &low, &high),
              ERROR_INVALID_ARG);
}

TEST(SpeedRampWindows, TransposingMovesThePattern) {
    Ramp ramp = SlowStretch();
    unsigned lowNode = 0, highNode = 0;
    double windowLow = 0, windowHigh = 0;
    // The window is the slow stretch: nodes 1 and 2 as ramped locations.
    ASSERT_EQ(ramp.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CLIP, 0.3, &windowLow), ERROR_OKAY);
    ASSERT_EQ(ramp.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CLIP, 0.5, &windowHigh), ERROR_OKAY);
    ASSERT_EQ(ramp.GetBoundingNodeIndices(CLIP, windowLow, windowHigh, false, &lowNode, &highNode), ERROR_OKAY);
    EXPECT_EQ(lowNode, 1u);
    EXPECT_EQ(highNode, 2u);
    double low = 0, high = 0;
    ASSERT_EQ(ramp.TransposeWindow(CLIP, windowLow, windowHigh, 0.2, Ramp::WindowTranspositionTypeRebuild, &low, &high),
              ERROR_OKAY);
    EXPECT_GT(low, windowLow);
    EXPECT_LT(low, high);
    // The slow nodes now lie 0.2 later in the source; speed 1 outside.
    unsigned count = 0;
    ramp.GetNodeCount(&count);
    bool foundLow = false, foundHigh = false;
    for (unsigned i = 0; i < count; ++i) {
        double p = 0, s = 0;
        ramp.GetNodeNormedPositionAndSpeed(i, &p, &s);
        foundLow = foundLow || (std::fabs(p - 0.5) < 1e-12 && s == 0.5);
        foundHigh = foundHigh || (std::fabs(p - 0.7) < 1e-12 && s == 0.5);
        if (p < 0.45 || p > 0.75) {
            EXPECT_EQ(s, 1.0) << p;
        }
    }
    EXPECT_TRUE(foundLow);
    EXPECT_TRUE(foundHigh);
    // Moving it past the end is limited.
    EXPECT_EQ(ramp.TransposeWindow(CLIP, low, high, 0.9, Ramp::WindowTranspositionTypeRebuild, &low, &high),
              ERROR_ARG_CLIPPED);
    EXPECT_EQ(ramp.TransposeWindow(CLIP, low, high, 0.1, static_cast<Ramp::WindowTranspositionType>(1), &low, &high),
              ERROR_UNIMPLEMENTED);
}

TEST(SpeedRampWindows, ScalingAndTheMultiplier) {
    Ramp ramp = SlowStretch();
    double windowLow = 0, windowHigh = 0, low = 0, high = 0;
    ramp.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CLIP, 0.3, &windowLow);
    ramp.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CLIP, 0.5, &windowHigh);
    Ramp before = ramp;
    EXPECT_EQ(
        ramp.ScaleWindow(CLIP, windowLow, windowHigh, 1.5, false, static_cast<Ramp::WindowScaleType>(1), &low, &high),
        ERROR_UNIMPLEMENTED);
    EXPECT_TRUE(ramp == before);
    double duration = 0, after = 0;
    ramp.GetRampedDurationReal(CLIP, windowLow, windowHigh, &duration, true);
    // Stretching the pattern by the same factor keeps its duration: the
    // multiplier is kept exactly.
    ASSERT_EQ(ramp.SetSpeedMultiplierMaintainingWindowDuration(CLIP, windowLow, windowHigh, 1.25,
                                                               Ramp::WindowScaleTypeRebuild, &low, &high),
              ERROR_OKAY);
    double multiplier = 0;
    ramp.GetSpeedMultiplier(&multiplier);
    EXPECT_EQ(multiplier, 1.25);
    ramp.GetRampedDurationReal(CLIP, low, high, &after, true);
    EXPECT_NEAR(after, duration, 0.5);
    EXPECT_EQ(ramp.SetSpeedMultiplierMaintainingWindowDuration(CLIP, low, high, 0.004, Ramp::WindowScaleTypeRebuild,
                                                               &low, &high),
              ERROR_INVALID_ARG);

    Ramp single;
    EXPECT_EQ(single.ScaleWindow(CLIP, 0.5, 0.75, 4, false, Ramp::WindowScaleTypeRebuild, &low, &high),
              ERROR_ARG_CLIPPED);
    EXPECT_EQ(low, 0.5);
    EXPECT_EQ(high, 1.0);
    EXPECT_EQ(single.ScaleWindow(CLIP, 0.5, 0.75, 0, false, Ramp::WindowScaleTypeRebuild, &low, &high),
              ERROR_INVALID_ARG);
}

TEST(SpeedRampWindows, TemplateCopy) {
    // A single-speed template window of 10 playback frames onto a clip that
    // lasts 8 frames.
    Ramp templ, target;
    double low = 0, high = 0;
    EXPECT_EQ(target.TemplateCopy(&templ, 1, 30, 8, 0, 0.5, 1, 30, 100, 0, 0.1, 1, 30, &low, &high),
              ERROR_INVALID_OP_PER_TEMPLATE_EDITING_CONSTRAINTS);
    EXPECT_EQ(target.TemplateCopy(&templ, 1, 30, 200, 0.98, 1, 1, 30, 100, 0, 0.1, 1, 30, &low, &high), ERROR_OKAY);
    EXPECT_NEAR(low, 0.95, 1e-9);  // 10 of 200 frames, moved back to end at 1
    EXPECT_EQ(high, 1.0);
    EXPECT_EQ(target.TemplateCopy(nullptr, 1, 30, 8, 0, 0.5, 1, 30, 100, 0, 0.1, 1, 30, &low, &high),
              ERROR_INVALID_ARG);

    // A slow stretch copied onto a clip twice as long at twice the frame rate.
    Ramp stretch = SlowStretch();
    double windowLow = 0, windowHigh = 0;
    stretch.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CLIP, 0.3, &windowLow);
    stretch.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CLIP, 0.5, &windowHigh);
    Ramp copy;
    ASSERT_EQ(
        copy.TemplateCopy(&stretch, 1, 60, 1200, 0.25, 0.5, 1, 30, 300, windowLow, windowHigh, 1, 30, &low, &high),
        ERROR_OKAY);
    EXPECT_LT(low, high);
    EXPECT_TRUE(copy.RepresentsNontrivialSpeedRamp());
    double speed = 0;
    copy.GetSpeedAtNormalizedSourceLocation(1, 60, 1, 30, 1200.0, 0.3, &speed);
    EXPECT_EQ(speed, 0.5);
}

TEST(SpeedRampWindows, TrimmedWindowMustBeMonotone) {
    // Nodes that run back and forth inside the window.
    auto node = Read(
        "{\"ClassName\":\"SXMediaPlayerNormalizedBidirectionalSpeedRamp\",\"Version\":2,\"Properties\":{"
        "\"RampVector\":{\"Properties\":{\"NormedPosition0\":{\"Double\":0},\"Speed0\":{\"Double\":1},"
        "\"NormedPosition1\":{\"Double\":0.6},\"Speed1\":{\"Double\":1},"
        "\"NormedPosition2\":{\"Double\":0.3},\"Speed2\":{\"Double\":1},"
        "\"NormedPosition3\":{\"Double\":0.9},\"Speed3\":{\"Double\":1}}},"
        "\"SpeedMultiplier\":{\"Double\":1}}}");
    Ramp ramp;
    ASSERT_EQ(ramp.Deserialize(node.get()), ERROR_OKAY);
    // The window from node 0 to node 2 (at 0.3) passes through 0.6.
    double upTo = 0, total = 0;
    ASSERT_EQ(ramp.GetTotalPlaybackFramesUpToNode(CLIP, 2, &upTo), ERROR_OKAY);
    ASSERT_EQ(ramp.GetRampedDurationReal(CLIP, 0, 1, &total, false), ERROR_OKAY);
    Ramp trimmed;
    EXPECT_EQ(ramp.GetTrimmedRamp(CLIP, 0.0, upTo / total, &trimmed), ERROR_INVALID_OP);
}

TEST(SpeedRampWindows, ConvertPositions) {
    Ramp source = SlowStretch(), target;
    EXPECT_EQ(Ramp::ConvertNormalizedPositionsFromSourceToPlayback(&target, &source, CLIP, 0), ERROR_INVALID_ARG);
    ASSERT_EQ(Ramp::ConvertNormalizedPositionsFromSourceToPlayback(&target, &source, CLIP, 100), ERROR_OKAY);
    // Each node's ramped location approaches the source position it had.
    double position = 0, ramped = 0;
    target.GetNodeNormedPositionAndSpeed(1, &position, nullptr);
    target.GetNormalizedRampedLocationUsingNormalizedSourceLocation(CLIP, position, &ramped);
    EXPECT_NEAR(ramped, 0.3, 0.02);
}

}  // namespace

namespace {

TEST(SpeedRampWindows, StoredWindowIndicesAreChecked) {
    // A stored window whose indices name no nodes (low past high) is no
    // window to fall back on.
    auto node = Read(
        "{\"ClassName\":\"SXMediaPlayerNormalizedBidirectionalSpeedRamp\",\"Version\":2,\"Properties\":{"
        "\"RampVector\":{\"Properties\":{\"NormedPosition0\":{\"Double\":0},\"Speed0\":{\"Double\":1},"
        "\"NormedPosition1\":{\"Double\":0.5},\"Speed1\":{\"Double\":2}}},"
        "\"SpeedMultiplier\":{\"Double\":1},\"LowTemplateWindowNodeIndex\":{\"Int32\":5},"
        "\"HighTemplateWindowNodeIndex\":{\"Int32\":1}}}");
    Ramp ramp;
    ASSERT_EQ(ramp.Deserialize(node.get()), ERROR_OKAY);
    double low = 0, high = 0;
    EXPECT_EQ(
        ramp.TransposeWindow(1, 30, 1, 30, 300.0, 0.1, 0.2, 0.1, Ramp::WindowTranspositionTypeRebuild, &low, &high),
        ERROR_INVALID_RET_VAL);
    EXPECT_EQ(ramp.ScaleWindow(1, 30, 1, 30, 300.0, 0.1, 0.2, 2, true, Ramp::WindowScaleTypeRebuild, &low, &high),
              ERROR_INVALID_RET_VAL);
}

}  // namespace
