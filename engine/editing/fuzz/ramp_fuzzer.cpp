// Reads arbitrary bytes as a serialization tree, then as a speed ramp, a value
// ramp and each transition kind, and runs the mapping and gain queries over a
// few rate contexts. Nothing may crash, hang or read out of bounds.
#include <cstdint>
#include <memory>
#include <string>

#include "kavro/editing/SXMediaPlayerNormalizedBidirectionalSpeedRamp.h"
#include "kavro/editing/SXMediaPlayerNormalizedRamp.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"

namespace {

// One set of rate arguments for the ramp queries. The frame count is a double because it need not
// be whole: one context below uses 7.5.
struct RateContext {
    unsigned rate, scale, pr, ps;
    double frames;
};

// The first and last contexts repeat the same pair of numbers, while the middle two combine
// different pairs, such as 1/120 with 1/24. The last is the smallest case, a single frame.
const RateContext kContexts[] = {
    {1001, 30000, 1001, 30000, 300}, {1, 120, 1, 24, 1000}, {1001, 24000, 1001, 60000, 7.5}, {1, 1, 1, 1, 1}};

// Return codes and outputs are ignored, since only surviving the calls matters. Edits are made on
// copies, so one context's changes do not reach the next.
void Exercise(SXMediaPlayerNormalizedBidirectionalSpeedRamp& ramp) {
    for (const auto& c : kContexts) {
        unsigned frames = 0, frame = 0, low = 0, high = 0;
        double real = 0, value = 0, lo = 0, hi = 0;
        ramp.GetRampedDuration(c.rate, c.scale, c.pr, c.ps, c.frames, 0, 1, &frames);
        ramp.GetRampedDurationReal(c.rate, c.scale, c.pr, c.ps, c.frames, 0.25, 0.75, &real, true);
        // Runs a little past the end of a short ramp: 10 frames give a limit of 12, so indices 10
        // and 11 are asked for too. The cap of 64 stops a huge duration from the input turning
        // this loop into a hang.
        const unsigned limit = frames < 64 ? frames + 2 : 64;
        for (unsigned p = 0; p < limit; ++p) {
            ramp.GetSourceFrameIndex(c.rate, c.scale, c.pr, c.ps, c.frames, 0, 1, p, &frame);
        }
        for (double location : {0.0, 0.3, 0.5, 1.0}) {
            ramp.GetSourceFrameIndexAllowingSubframes(c.rate, c.scale, c.pr, c.ps, c.frames, location, &frame);
            ramp.GetNormalizedSourceLocation(c.rate, c.scale, c.pr, c.ps, c.frames, location, &value);
            ramp.GetNormalizedRampedLocationUsingNormalizedSourceLocation(c.rate, c.scale, c.pr, c.ps, c.frames,
                                                                          location, &value);
            ramp.GetSpeedAtNormalizedSourceLocation(c.rate, c.scale, c.pr, c.ps, c.frames, location, &value);
            ramp.GetSpeedAtNormalizedRampedLocation(c.rate, c.scale, c.pr, c.ps, c.frames, location, &value);
            // The two node searches get opposite signs, 1 here and -1 in the next call.
            ramp.GetNormalizedSourceLocationOfNextSpeedNode(c.rate, c.scale, c.pr, c.ps, c.frames, location, 1, &value);
            ramp.GetNormalizedRampedLocationOfNextSpeedNode(c.rate, c.scale, c.pr, c.ps, c.frames, location, -1,
                                                            &value);
            ramp.NormalizedRampedLocationIsSpeedNode(c.rate, c.scale, c.pr, c.ps, c.frames, location);
        }
        ramp.GetNormalizedRampedLocation(c.rate, c.scale, c.pr, c.ps, c.frames, 0, &value);
        // Node numbers 0 and 1 are fixed and not checked against the ramp's node count here, so
        // the queries themselves must cope with a ramp that has fewer nodes.
        ramp.GetTotalPlaybackFramesUpToNode(c.rate, c.scale, c.pr, c.ps, c.frames, 1, &value);
        ramp.GetExtentOfNormedSourceCoverageBetweenNodes(c.rate, c.scale, c.pr, c.ps, c.frames, 0, 1, &lo, &hi);
        SXMediaPlayerNormalizedBidirectionalSpeedRamp copy(ramp), trimmed;
        copy.GetBoundingNodeIndices(c.rate, c.scale, c.pr, c.ps, c.frames, 0.2, 0.7, true, &low, &high);
        copy.GetTrimmedRamp(c.rate, c.scale, c.pr, c.ps, c.frames, 0.1, 0.9, &trimmed);
        // These edits build on each other: the removal at 0.5 works on a ramp already changed by
        // both speed settings.
        copy.SetSpeedAtNormalizedRampedLocation(c.rate, c.scale, c.pr, c.ps, c.frames, 0.5, 2);
        copy.SetSpeedAtNormalizedSourceLocation(c.rate, c.scale, c.pr, c.ps, c.frames, 0.25, 0.5);
        copy.RemoveNodeAtNormalizedRampedLocation(c.rate, c.scale, c.pr, c.ps, c.frames, 0.5);
        // The three window edits also run in sequence on one copy, whereas the other two ramps
        // start out default-constructed and take their content from the input ramp.
        SXMediaPlayerNormalizedBidirectionalSpeedRamp windowed(ramp), copied, converted;
        windowed.TransposeWindow(c.rate, c.scale, c.pr, c.ps, c.frames, 0.2, 0.6, 0.1,
                                 SXMediaPlayerNormalizedBidirectionalSpeedRamp::WindowTranspositionTypeRebuild, &lo,
                                 &hi);
        windowed.ScaleWindow(c.rate, c.scale, c.pr, c.ps, c.frames, 0.1, 0.5, 1.5, false,
                             SXMediaPlayerNormalizedBidirectionalSpeedRamp::WindowScaleTypeRebuild, &lo, &hi);
        windowed.SetSpeedMultiplierMaintainingWindowDuration(
            c.rate, c.scale, c.pr, c.ps, c.frames, 0.2, 0.4, 2,
            SXMediaPlayerNormalizedBidirectionalSpeedRamp::WindowScaleTypeRebuild, &lo, &hi);
        copied.TemplateCopy(&ramp, 1, 60, 500, 0.3, 0.6, c.rate, c.scale, c.frames, 0.2, 0.5, c.pr, c.ps, &lo, &hi);
        SXMediaPlayerNormalizedBidirectionalSpeedRamp::ConvertNormalizedPositionsFromSourceToPlayback(
            &converted, &ramp, c.rate, c.scale, c.pr, c.ps, c.frames, 5);
    }
}

// Works for any type with a matching GetGains, asked at both ends and the middle.
template <typename Transition>
void Gains(Transition* t) {
    double front = 0, back = 0;
    for (double p : {0.0, 0.5, 1.0})
        t->GetGains(p, &front, &back);
}

}  // namespace

// libFuzzer calls this many times in one process, so everything built here is local and freed
// before returning.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The fuzzer's bytes carry no terminating zero, which the string copy adds. A zero byte inside
    // the input ends the text early for the parser.
    std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<SXMediaPlayerSerializationObject> node(
        SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text.c_str()));
    if (!node)
        return 0;

    SXMediaPlayerNormalizedBidirectionalSpeedRamp ramp;
    // The same tree is relabelled before each read, so one input can reach every reader whatever
    // class name it carried.
    node->SetSerializedClassName("SXMediaPlayerNormalizedBidirectionalSpeedRamp");
    // A ramp whose read failed is not exercised.
    if (ramp.Deserialize(node.get()) == 0)
        Exercise(ramp);

    SXMediaPlayerNormalizedRamp values;
    node->SetSerializedClassName("SXMediaPlayerNormalizedRamp");
    if (values.Deserialize(node.get()) == 0) {
        double v = 0;
        for (double x : {0.0, 0.1, 0.5, 0.99, 1.0})
            values.GetValue(x, &v);
    }

    for (const char* tag :
         {"SXMediaPlayerPlayListEntryTransitionAudibleDissolve", "SXMediaPlayerPlayListEntryTransitionAudibleOverlap",
          "SXMediaPlayerPlayListEntryTransitionAudibleJLSplit"}) {
        node->SetSerializedClassName(tag);
        std::unique_ptr<SXMediaPlayerPlayListEntryTransitionAudible> audible(
            SXMediaPlayerPlayListEntryTransitionAudible::Create(node.get()));
        if (audible) {
            Gains(audible.get());
            // Gains are read before these two calls change the transition, so the copy is taken
            // from the altered state and destroyed at once.
            audible->ResetControlPointsToDefault(100, 100);
            audible->ConvertRev0toRev1(10);
            std::unique_ptr<SXMediaPlayerPlayListEntryTransitionAudible> copy(
                SXMediaPlayerPlayListEntryTransitionAudible::Copy(audible.get()));
        }
    }
    node->SetSerializedClassName("SXMediaPlayerPlayListEntryTransitionVisualDissolve");
    std::unique_ptr<SXMediaPlayerPlayListEntryTransitionVisual> visual(
        SXMediaPlayerPlayListEntryTransitionVisual::Create(node.get()));
    if (visual) {
        double front = 0, back = 0;
        bool flag = false;
        // Two outputs are null, so the call also runs with results the caller does not want.
        visual->GetEntryOpacityAndAlphas(0.5, &front, &back, nullptr, nullptr, &flag);
    }
    return 0;
}
