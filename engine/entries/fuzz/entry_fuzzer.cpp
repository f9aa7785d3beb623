// Reads arbitrary bytes as a serialization tree, then as a visual entry of
// every kind (by the tree's tag, and into a plain fixed-length entry through
// the visual reader) and as an audible entry (by the tree's tag), and runs
// the point, speed, fade, auto-fit, length and mapping queries of each entry
// that reads as valid; a valid solid colour or title (styling record
// included) also draws its picture at 64 x 36. Nothing may crash, hang or
// read out of bounds.
#include <cstdint>
#include <memory>
#include <string>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisual.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVariableLengthSource.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/render/SXMediaPlayerImage.h"

namespace {

using Visual = SXMediaPlayerPlayListEntryVisual;
using Ramp = SXMediaPlayerNormalizedBidirectionalSpeedRamp;

// A concrete fixed-length entry that can live on the stack. It serves twice: as the target the
// fuzz entry point reads the tree into whatever its tag says, and as the destination of the
// base-class assignment in Exercise.
class PlainEntry : public SXMediaPlayerPlayListEntryVisualFixedLengthSource {
public:
    Type GetType() const override { return TypeVisualVideo; }
    SXMediaPlayerError::Type LoadThumbnail(unsigned int w, unsigned int h, SXMediaPlayerEnums::ColorSpace cs,
                                           SXMediaPlayerEnums::BitDepth bd, unsigned int n, bool lock) override {
        return LoadThumbnailCommon(w, h, cs, bd, n, lock);
    }
    SXMediaPlayerError::Type GetThumbnail(unsigned int w, unsigned int h, SXMediaPlayerEnums::ColorSpace cs,
                                          SXMediaPlayerEnums::BitDepth bd, unsigned int, SXMediaPlayerImage* image,
                                          bool) override {
        // Gives the caller's image the requested size and format and writes no pixels, so no media
        // has to be opened. The frame number and lock flag are ignored, and image must not be
        // null.
        return image->Alloc(w, h, cs, bd, 1);
    }
};

// A frame's length in seconds is rate / scale, so frames per second is scale / rate: {1001, 30000}
// is about 29.97 and {1, 25} is 25.
struct TimeBase {
    unsigned int rate, scale;
};
const TimeBase kTimeBases[] = {{1001, 30000}, {1, 25}, {1001, 60000}, {1, 1}};

// Return codes are ignored, since a refused query is an acceptable outcome here. Queries come
// first and the calls that modify the entry come last, so the queries see it as it was read.
void Exercise(Visual& e) {
    if (!e.IsValid())
        return;
    // Zeroed because a failing call may leave its output untouched, and some of these values are
    // read afterwards: frames bounds a loop below.
    unsigned int frames = 0, index = 0, first = 0, last = 0;
    double value = 0, low = 0, high = 0;
    e.GetFrameIndexPointIn(&index);
    e.GetFrameIndexPointOut(&index);
    e.GetNumPlayableFrames(&frames);
    e.GetSpeed(&value);
    e.GetSpeedMultiplier(&value);
    e.GetPixelAspectRatio(&value);
    e.RampedSpeedIsNontrivial();
    e.RampedSpeedIsConstantUnitySpeed();
    e.TemplateEntryOptionalReplaceIgnoresSpeedRampConditional();
    unsigned int width = 0, height = 0;
    e.GetFrameDimensions(&width, &height);
    Visual::AutoFit fit = Visual::AutoFitNone;
    e.GetAutoFit(&fit);
    double sx = 0, sy = 0, ox = 0, oy = 0;
    // Takes whatever the two calls before it produced; if they leave their outputs alone, this
    // runs with AutoFitNone and a 0 x 0 source.
    Visual::GetAutoFitImageProperties(fit, width, height, 1920, 1080, &sx, &sy, &ox, &oy);
    for (const TimeBase& t : kTimeBases) {
        e.GetTotalNumFrames(t.rate, t.scale, &frames);
        e.GetNumPlayableFrames(t.rate, t.scale, &frames);
        e.GetTrimPoints(t.rate, t.scale, &first, &last);
        e.GetDurationSeconds(t.rate, t.scale, 0, 1, &value);
        for (double location : {0.0, 0.25, 0.5, 1.0}) {
            e.GetFadeValue(t.rate, t.scale, location, &value);
            e.GetRampedOpacityValue(location, &value);
            e.MapPlaybackLocationToSourceLocation(t.rate, t.scale, location, &value);
            e.MapNormalizedSourceLocationToNormalizedPlaybackLocation(t.rate, t.scale, location, &value);
            e.MapPlaybackLocationToSourceFrameIndexAllowingSubframes(t.rate, t.scale, location, &index);
        }
        // Here frames holds the playable count, which was written after the total. Short entries
        // are probed two frames past the end: 10 frames give p = 0 to 11, and 0 frames still give
        // 0 and 1. From 48 frames up the loop stops at 48, so a huge length in the input cannot
        // stall the run, and testing before adding keeps frames + 2 from wrapping.
        const unsigned int limit = frames < 48 ? frames + 2 : 48;
        for (unsigned int p = 0; p < limit; ++p) {
            e.MapPlaybackFrameIndexToSourceFrameIndex(t.rate, t.scale, p, &index);
            e.MapPlaybackFrameIndexToSourceFrameIndexReal(t.rate, t.scale, p, &value);
        }
        e.MapSourceFrameIndexToNormalizedPlaybackLocation(t.rate, t.scale, 0, &value);
        e.GetExtentOfNormedSourceCoverage(t.rate, t.scale, &low, &high);
        std::string text;
        e.GetPointIn(t.rate, t.scale, SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE, &text);
        e.GetNumPlayableFrames(t.rate, t.scale, SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE, &text);
    }
    // The cast yields null for fixed-length entries, PlainEntry among them, so they skip the
    // drawing.
    if (auto* drawn = dynamic_cast<SXMediaPlayerPlayListEntryVisualVariableLengthSource*>(&e)) {
        SXMediaPlayerImage picture;
        drawn->GetThumbnail(64, 36, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1, &picture,
                            true);
    }
    std::unique_ptr<Visual> copy(Visual::Copy(&e));
    std::unique_ptr<SXMediaPlayerSerializationObject> node(SXMediaPlayerSerializationObject::Create());
    e.Serialize(node.get());
    PlainEntry other;
    // The cast picks the assignment operator of Visual. PlainEntry's implicit one hides it and
    // accepts only another PlainEntry, while e may be of any visual kind.
    static_cast<Visual&>(other) = e;
    // These three calls change e and build on each other's result, so they must stay after the
    // queries, the copy and the serialization. Negating the current flag makes the first one a
    // real change whichever value was read.
    e.SetTemplateEntryOptionalReplaceIgnoresSpeedRamp(1001, 30000, !e.TemplateEntryOptionalReplaceIgnoresSpeedRamp());
    e.TransposeSpeedWindow(1001, 30000, 0.1, Ramp::WindowTranspositionTypeRebuild);
    e.SetSpeedMultiplierMaintainingWindowDuration(1001, 30000, 1.5, Ramp::WindowScaleTypeRebuild);
}

// The audible counterpart follows the same pattern, except that it modifies the entry midway,
// before the time base loop.
void Exercise(SXMediaPlayerPlayListEntryAudible& e) {
    if (!e.IsValid())
        return;
    unsigned int frames = 0, index = 0, first = 0, last = 0;
    double value = 0;
    e.GetOriginalNumPlayListFramesReal(&value);
    e.GetOriginalNumPlayListFrames(&frames);
    e.GetFrameIndexPointIn(&index);
    e.GetFrameIndexPointOut(&index);
    e.GetPlayListTrimPoints(&first, &last);
    // Placed after the original counts are read and before the loop, so the loop, the copies and
    // the serialization below all work on an entry whose original length has been overridden with
    // 300.
    e.OverrideOriginalNumPlayListFrames(300);
    for (const TimeBase& t : kTimeBases) {
        e.GetTotalNumPlayListFrames(t.rate, t.scale, &frames);
        e.GetNumPlayablePlayListFrames(t.rate, t.scale, &frames);
        e.GetDurationSeconds(t.rate, t.scale, 0, 1, &value);
        for (double location : {0.0, 0.25, 0.5, 1.0}) {
            e.GetFadeValue(t.rate, t.scale, location, &value);
            e.GetRampedGainValue(0, location, &value);
            e.MapPlaybackLocationToSourceLocation(t.rate, t.scale, location, &value);
        }
        // Same bound as for visual entries, taken from the playable count: 3 frames give p = 0 to
        // 4, and long entries stop at 48.
        const unsigned int limit = frames < 48 ? frames + 2 : 48;
        for (unsigned int p = 0; p < limit; ++p) {
            e.MapPlaybackFrameIndexToSourcePlayListFrameIndex(t.rate, t.scale, p, &index);
            e.MapPlaybackFrameIndexToSourceFrameIndexReal(t.rate, t.scale, p, &value);
        }
        std::string text;
        e.GetPointIn(t.rate, t.scale, SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE, &text);
        e.GetPointOut(t.rate, t.scale, SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE, &text);
        e.GetTotalNumPlayListFrames(t.rate, t.scale, SXMediaPlayerEnums::TEMPORALFORMAT_TIMECODE, &text);
    }
    std::unique_ptr<SXMediaPlayerPlayListEntryAudible> copy(SXMediaPlayerPlayListEntryAudible::Copy(&e));
    // The copy is the destination of the soft copy, so a null result has to be skipped.
    if (copy)
        SXMediaPlayerPlayListEntryAudible::SoftCopy(copy.get(), &e, true);
    std::unique_ptr<SXMediaPlayerSerializationObject> node(SXMediaPlayerSerializationObject::Create());
    e.Serialize(node.get());
    // A default-constructed clip stands in as the replacing entry, so properties are carried over
    // from an audible entry of whatever kind was read.
    SXMediaPlayerPlayListEntryAudibleClipAudio successor;
    successor.AssumeTemplatedProperties(&e, 1001, 30000, SXMediaPlayerPlayListEntry::ReplaceTypeHonourSpeedRules);
}

}  // namespace

// libFuzzer looks this function up by its unmangled name and calls it once per input, hence the C
// linkage. All objects are local, so nothing built here carries over to the next input.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The input has no terminating zero, so it is copied into a string that adds one. The parser
    // receives a C string, so bytes after an embedded zero are not seen: "{}", a zero and "abc"
    // parse as "{}".
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<SXMediaPlayerSerializationObject> node(
        SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text.c_str()));
    if (!node)
        return 0;
    // The node stays owned here and is lent to all three readers in turn. Each reader is tried
    // regardless of how the others fared, as one tree may suit only some of them.
    std::unique_ptr<Visual> made(Visual::Create(node.get()));
    if (made)
        Exercise(*made);
    std::unique_ptr<SXMediaPlayerPlayListEntryAudible> audible(SXMediaPlayerPlayListEntryAudible::Create(node.get()));
    if (audible)
        Exercise(*audible);
    PlainEntry plain;
    // A failed read may leave the entry partly filled, so it is exercised only on success;
    // Exercise then still applies its own validity check.
    if (Visual::SelectiveDeserialize(&plain, node.get()) == SXMediaPlayerError::ERROR_OKAY)
        Exercise(plain);
    return 0;
}
