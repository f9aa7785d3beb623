// The render record of every output frame: random timelines against the
// layering rules computed from the model's own layout (which layers, in
// which order, of which kind and entry, at which source frame and opacity),
// and the cases the rules single out: dissolve opacities, track order, the
// background node, cadence mode, frames beyond the source, retiming,
// incoming titles, hit-test records and importer user data.
#include <cmath>
#include <set>

#include "RandomTimeline.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualEffectsInterface.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"
#include "kavro/testing/Support.h"

using namespace random_timeline;
using namespace SXMediaPlayerError;
using Record = SXMediaPlayerPlayListRenderInfoVisual;
using Node = SXMediaPlayerPlayListRenderInfoVisualNode;
using NodeVideo = SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
using NodeColour = SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
using VideoEntry = SXMediaPlayerPlayListEntryVisualVideo;
constexpr auto kPlayback = SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK;
constexpr auto kExport = SXMediaPlayerEnums::RENDERQUALITY_EXPORT;

namespace {

// One layer the rules expect.
struct Layer {
    unsigned int type;
    std::string guid;  // empty: the background node
    unsigned int sourceFrame;
    double opacity;
};

// Found by googletest when it prints a Layer, both through testing::PrintToString for a whole
// vector and through the trace message of a single layer. Without it a mismatch would be shown as
// raw bytes.
std::ostream& operator<<(std::ostream& os, const Layer& l) {
    return os << "{type " << l.type << " " << l.guid << " src " << l.sourceFrame << " opacity " << l.opacity << "}";
}

// The source frame a video shows at playback index pb (counted from the
// start of the untrimmed source in playlist frames): ceil(pb x speed x
// source frames per playlist frame), exactly; a reversed video counts from
// its last frame.
unsigned int ModelSourceFrame(const ModelEntry& m, unsigned long long pb) {
    // Whole-number arithmetic keeps the result exact where a floating-point ceil could tip over at
    // a frame boundary. The division assumes that the source scale is a whole multiple of kScale.
    const unsigned long long ratio = m.sourceScale / kScale;
    const unsigned long long numerator = pb * m.speed.num * ratio;
    // Adding den - 1 before dividing rounds up. With speed 1/4 and ratio 2, pb 5 gives numerator
    // 10 and (10 + 3) / 4 = 3, the ceiling of 2.5. In a reversed clip of 90 frames the same pb
    // gives 89 - 10 / 4 = 87, since cutting the subtracted part down rounds the difference up.
    unsigned long long frame = (numerator + m.speed.den - 1) / m.speed.den;
    if (m.reversed) {
        // From the end: (N - 1) - pb x speed, rounded up.
        frame = m.frames - 1 - numerator / m.speed.den;
    }
    // Rounding up can reach one frame past the end. A 10-frame source at half a source frame per
    // playlist frame gives ceil(9.5) = 10 for pb 19, which is held at frame 9.
    return static_cast<unsigned int>(std::min<unsigned long long>(frame, m.frames - 1));
}

// One track as the model sees it. The three vectors run in parallel by entry index: the entries as
// generated, their layout from ModelLayout, and the GUIDs read back from the playlist once the
// entries are placed. length is the number of frames the track covers.
struct ModelTrack {
    std::vector<ModelEntry> entries;
    std::vector<ModelSpan> spans;
    std::vector<std::string> guids;
    unsigned int length = 0;
};

// The transition factors (front, back) of the dissolve entry a holds into
// entry a + 1 at frame f: front 1 and back the position; both 1 without a
// transition or outside the overlap.
void ModelFactors(const ModelTrack& t, size_t a, unsigned int f, double* front, double* back) {
    // A negative transition stands for none. This test also keeps the last entry of a track from
    // reading a span past the end of the vector.
    if (t.entries[a].transition < 0)
        return;
    // Taken in signed 64-bit arithmetic, because the difference of two unsigned frame numbers
    // would wrap if the spans did not overlap.
    const long long overlap =
        static_cast<long long>(t.spans[a].actualStart) + t.spans[a].actualDuration - t.spans[a + 1].actualStart;
    // An overlap of 30 frames beginning at frame 100 puts frame 109 at 9 / 30 = 0.3. An overlap of
    // zero or less counts as position 0, which avoids dividing by zero.
    const double position = overlap > 0 ? (static_cast<double>(f) - t.spans[a + 1].actualStart) / overlap : 0.0;
    if (position < 0.0 || position > 1.0)
        return;
    *front = 1.0;
    *back = position;
}

// Tells a finished entrance from one still in progress, with room for rounding in the factor.
// ModelLayers uses it to decide whether a title needs a plate.
bool NearOne(double v) {
    return v > 1.0 - 1e-9 && v < 1.0 + 1e-9;
}

// Adds the layers of entry i; false when it contributes nothing: a video
// whose playback index lies past its source, with the default handling of
// such frames (nothing).
bool ModelLayers(const ModelTrack& t, size_t i, unsigned int f, bool outgoing, double factor, double incomingFactor,
                 std::vector<Layer>* layers) {
    const ModelEntry& m = t.entries[i];
    // An incoming entry is drawn from its actualStart, which may lie before its start, so f -
    // start can be negative. It then reaches back into the trimmed part of the source: start 100,
    // startInSource 10 and frame 95 give pb 5. The result is held at 0.
    const long long pb =
        std::max(0LL, static_cast<long long>(f) - t.spans[i].start + static_cast<long long>(t.spans[i].startInSource));
    // Titles and solid colours have no source to run out of, so this case concerns videos alone.
    if (m.kind == Kind::Video && pb >= m.total)
        return false;
    // A title that is dissolving in is preceded by a solid-colour layer under the title's own
    // GUID, at the position of the dissolve. An outgoing title gets none, nor does one whose
    // dissolve has reached 1.
    if (m.kind == Kind::Title && !outgoing && !NearOne(incomingFactor))
        layers->push_back({Node::TypeSolidColor, t.guids[i], 0, incomingFactor});
    const unsigned int type = m.kind == Kind::Video   ? Node::TypeVideo
                              : m.kind == Kind::Title ? Node::TypeTitle
                                                      : Node::TypeSolidColor;
    const unsigned int source = m.kind == Kind::Video ? ModelSourceFrame(m, static_cast<unsigned long long>(pb)) : 0;
    // Pushed after the plate, since the order of the vector is the stacking order, lowest layer
    // first.
    layers->push_back({type, t.guids[i], source, factor});
    return true;
}

// Builds the expected layers track by track from the lowest up. Within a track the order is the
// outgoing entry, the current one and then the incoming one, so a dissolve's later entry lies over
// its earlier one.
std::vector<Layer> ModelFrame(const std::vector<ModelTrack>& tracks, unsigned int f) {
    std::vector<Layer> layers;
    for (const ModelTrack& t : tracks) {
        // A track that has ended is passed over and the higher ones still count, unlike the break
        // below, which drops them.
        if (f >= t.length)
            continue;
        size_t c = 0;
        // Finds the last entry whose start is not after f. The starts must ascend for the scan to
        // stop at the right entry.
        while (c + 1 < t.spans.size() && t.spans[c + 1].start <= f)
            ++c;
        double pFront = 1, pBack = 1, cFront = 1, cBack = 1;
        // The previous entry still shows while f lies before its actual end. Its return value is
        // ignored: an outgoing video past its source adds no layer, yet the current entry still
        // follows.
        if (c > 0 && f < static_cast<unsigned long long>(t.spans[c - 1].actualStart) + t.spans[c - 1].actualDuration) {
            ModelFactors(t, c - 1, f, &pFront, &pBack);
            ModelLayers(t, c - 1, f, true, pFront, 1.0, &layers);
        }
        // The next entry is drawn from its actualStart although it becomes the current one at its
        // start. For the frames in between it is found here and not by the scan above.
        const bool incoming = c + 1 < t.spans.size() && f >= t.spans[c + 1].actualStart;
        if (incoming)
            ModelFactors(t, c, f, &cFront, &cBack);
        // The current entry may be in two dissolves at once, entering from c - 1 and leaving into
        // c + 1, so both factors are multiplied. Layers that were already added, such as the
        // outgoing entry of this track, stay when the walk ends.
        if (!ModelLayers(t, c, f, false, pBack * cFront, pBack, &layers))
            break;  // the current entry's failure ends the walk
        if (incoming)
            ModelLayers(t, c + 1, f, false, cBack, cBack, &layers);
    }
    // The empty GUID tells the test not to compare this layer's identity and to expect frame index
    // 0 on its node.
    if (layers.empty())
        layers.push_back({Node::TypeSolidColor, "", 0, 1.0});
    return layers;
}

// Brings the engine's nodes into the model's form so that both can be compared and printed alike.
// Nodes that are not videos keep source frame 0, which is also what ModelLayers gives them.
std::vector<Layer> RecordLayers(const Record& record) {
    std::vector<Layer> layers;
    for (Node* n : record.nodes) {
        Layer l{n->GetType(), n->entryGUID.Get(), 0, n->opacity};
        if (auto* v = dynamic_cast<NodeVideo*>(n))
            l.sourceFrame = v->sourceFrameIndex;
        layers.push_back(l);
    }
    return layers;
}

TEST(FrameRenderInfo, RandomTimelinesFollowTheLayeringRules) {
    // Fixed seeds make a failure repeatable, and the trace names the one at fault.
    for (unsigned int seed : {11u, 12u, 13u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Generator gen(seed);
        auto list = MakePlayList(kRate, kScale);
        std::vector<ModelTrack> tracks(3);
        // Track 2 stays empty, so the walk over the tracks must cope with a gap in their numbers.
        const unsigned int trackIndex[3] = {0, 1, 3};
        for (size_t k = 0; k < tracks.size(); ++k) {
            ModelTrack& t = tracks[k];
            const unsigned int count = gen.Uniform(20, 60);
            for (unsigned int i = 0; i < count; ++i) {
                t.entries.push_back(gen.Entry(true, true));
                VisualPtr e = Make(t.entries.back());
                ASSERT_EQ(list->SetPlayListEntryVisual(e.get(), trackIndex[k], i, false, nullptr), 0u);
            }
            // The layout is computed from the generated entries alone. The playlist takes no part
            // in it, which keeps the expected layers independent of the engine under test.
            t.spans = ModelLayout(t.entries, &t.length);
        }
        unsigned int total = 0;
        ASSERT_EQ(list->GetTotalNumPlayableFrames(&total), 0u);  // parses
        for (size_t k = 0; k < tracks.size(); ++k) {
            // The loop below stops at total, so a modelled track longer than that would go partly
            // untested.
            ASSERT_LE(tracks[k].length, total);
            // The GUIDs come from the entries found in the list, as these are the ones the render
            // nodes refer to.
            for (size_t i = 0; i < tracks[k].entries.size(); ++i)
                tracks[k].guids.push_back(EntryAt(list.get(), trackIndex[k], i)->GetGUID().Get());
        }

        Record record;
        for (unsigned int f = 0; f < total; ++f) {
            // One record serves all frames, so the nodes of the previous frame are removed before
            // the next request.
            record.Clear(true);
            ASSERT_EQ(list->GetFrameIndexRenderInfo(f, &record, false, kPlayback), 0u);
            const std::vector<Layer> expected = ModelFrame(tracks, f);
            const std::vector<Layer> actual = RecordLayers(record);
            // Fatal on purpose: the loop below indexes actual and record.nodes by the expected
            // count.
            ASSERT_EQ(actual.size(), expected.size())
                << "frame " << f << "\nexpected " << testing::PrintToString(expected) << "\ngot "
                << testing::PrintToString(actual);
            for (size_t i = 0; i < expected.size(); ++i) {
                SCOPED_TRACE(testing::Message()
                             << "frame " << f << " layer " << i << " expected " << expected[i] << " got " << actual[i]);
                ASSERT_EQ(actual[i].type, expected[i].type);
                if (!expected[i].guid.empty()) {
                    ASSERT_EQ(actual[i].guid, expected[i].guid);
                }
                ASSERT_EQ(actual[i].sourceFrame, expected[i].sourceFrame);
                // Compared to within a few units in the last place, because the model's product of
                // factors may round differently from the engine's.
                ASSERT_DOUBLE_EQ(actual[i].opacity, expected[i].opacity);
                // Entries' nodes, plates included, carry the playlist frame. A background node
                // inside the timeline keeps 0.
                ASSERT_EQ(record.nodes[i]->playListFrameIndex, expected[i].guid.empty() ? 0u : f);
            }
        }
    }
}

// Two clips with a dissolve of `seconds` on track 0 at 29.97; the frame at
// which the second one begins.
unsigned int TwoClipsWithDissolve(SXMediaPlayerPlayList* list, double seconds) {
    VisualPtr a = Video(300, kRate, kScale), b = Video(300, kRate, kScale);
    a->SetTransition(Dissolve(seconds).get());
    Append(list, 0, {a.get(), b.get()});
    unsigned int start = 0, duration = 0;
    // The actual start is the first frame of the overlap, where the position of the dissolve is 0.
    EXPECT_EQ(list->GetEntryStartAndDurationActualVisual(0, 1, &start, &duration, true), 0u);
    return start;
}

TEST(FrameRenderInfo, DissolveOpacities) {
    auto list = MakePlayList(kRate, kScale);
    const unsigned int incomingStart = TwoClipsWithDissolve(list.get(), 1.0);
    unsigned int overlapStart = 0, overlap = 0;
    ASSERT_EQ(list->GetTransitionVisualProperties(0, 0, &overlapStart, &overlap, true), 0u);
    // 29.97 frames, to the nearest: 30.
    EXPECT_EQ(overlap, 30u);
    Record record;
    ASSERT_EQ(list->GetFrameIndexRenderInfo(incomingStart, &record, false, kPlayback), 0u);
    ASSERT_EQ(record.nodes.size(), 2u);
    EXPECT_EQ(record.nodes[0]->opacity, 1.0);
    // A layer at opacity 0 is still recorded. The incoming clip is present from the first frame of
    // the overlap and not only from the first visible one.
    EXPECT_EQ(record.nodes[1]->opacity, 0.0);
    EXPECT_EQ(record.nodes[1]->entryGUID, EntryAt(list.get(), 0, 1)->GetGUID());
    record.Clear(true);
    ASSERT_EQ(list->GetFrameIndexRenderInfo(incomingStart + 9, &record, false, kPlayback), 0u);
    ASSERT_EQ(record.nodes.size(), 2u);
    // Exact equality holds because the engine is expected to divide the same two whole numbers.
    EXPECT_EQ(record.nodes[1]->opacity, 9.0 / 30.0);
}

TEST(FrameRenderInfo, TracksStackAndTheBackgroundFillsEmptyFrames) {
    auto list = MakePlayList(kRate, kScale);
    VisualPtr low = Colour(30, kRate, kScale), high = Video(30, kRate, kScale);
    Append(list.get(), 0, {low.get()});
    Append(list.get(), 2, {high.get()});
    // The silence makes the playlist 60 frames long while both visuals end at 30. This leaves
    // frames 30 to 59 inside the timeline with nothing to draw.
    AudiblePtr longer = Silence(60, kRate, kScale);
    ASSERT_EQ(list->SetPlayListEntryAudible(longer.get(), 0, 0, true, nullptr), 0u);
    ASSERT_EQ(list->SetBackgroundColor(0.25, 0.5, 0.75, 1.0), 0u);

    Record record;
    ASSERT_EQ(list->GetFrameIndexRenderInfo(10, &record, false, kPlayback), 0u);
    ASSERT_EQ(record.nodes.size(), 2u);
    EXPECT_EQ(record.nodes[0]->GetType(), Node::TypeSolidColor);
    EXPECT_EQ(record.nodes[1]->GetType(), Node::TypeVideo);
    // The node keeps the real track number 2 although track 1 is empty. It is not the position
    // among the used tracks.
    EXPECT_EQ(dynamic_cast<NodeVideo*>(record.nodes[1])->visualTrackIndex, 2u);
    EXPECT_EQ(dynamic_cast<NodeVideo*>(record.nodes[1])->sourceFrameIndex, 10u);

    // Covered only by the audio: exactly the background colour.
    record.Clear(true);
    ASSERT_EQ(list->GetFrameIndexRenderInfo(45, &record, false, kPlayback), 0u);
    ASSERT_EQ(record.nodes.size(), 1u);
    auto* background = dynamic_cast<NodeColour*>(record.nodes[0]);
    ASSERT_NE(background, nullptr);
    EXPECT_EQ(background->opacity, 1.0);
    EXPECT_EQ(background->blue, 0.75);
    unsigned int width = 0, height = 0;
    record.GetFrameDimensions(&width, &height);
    EXPECT_EQ(width, 640u);

    // Past the end: a background node for plain and sync records, 6 and
    // nothing for a hit test; a cut-point-slip record is refused.
    record.Clear(true);
    ASSERT_EQ(list->GetFrameIndexRenderInfo(60, &record, false, kPlayback), 0u);
    ASSERT_EQ(record.nodes.size(), 1u);
    // Past the end the background node carries the requested frame, unlike the background inside
    // the timeline, which carries 0.
    EXPECT_EQ(record.nodes[0]->playListFrameIndex, 60u);
    SXMediaPlayerPlayListRenderInfoVisualSync sync;
    ASSERT_EQ(list->GetFrameIndexRenderInfo(61, &sync, false, kPlayback), 0u);
    ASSERT_EQ(sync.nodes.size(), 1u);
    EXPECT_NE(dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSyncExtension*>(sync.nodes[0]), nullptr);
    SXMediaPlayerPlayListRenderInfoVisualCollisionDetection hit;
    EXPECT_EQ(list->GetFrameIndexRenderInfo(60, &hit, false, kPlayback), ERROR_MEM_ALLOC);
    EXPECT_TRUE(hit.nodes.empty());
    SXMediaPlayerPlayListRenderInfoVisualCutPointSlip slip;
    // Frame 0 is within the timeline, so the refusal comes from the kind of record and not from
    // the frame. A null record gets the same status.
    EXPECT_EQ(list->GetFrameIndexRenderInfo(0, &slip, false, kPlayback), ERROR_INVALID_ARG);
    EXPECT_EQ(list->GetFrameIndexRenderInfo(0, nullptr, false, kPlayback), ERROR_INVALID_ARG);

    // A hit test names the entries (plates and background name none).
    ASSERT_EQ(list->GetFrameIndexRenderInfo(10, &hit, false, kPlayback), 0u);
    ASSERT_EQ(hit.nodes.size(), 2u);
    auto* named = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeCollisionDetectionExtension*>(hit.nodes[1]);
    ASSERT_NE(named, nullptr);
    // Compares pointers: the hit record must name the entry held by the list itself, not an equal
    // copy.
    EXPECT_EQ(named->entry, EntryAt(list.get(), 2, 0));
}

TEST(FrameRenderInfo, CadenceModeNotesTheLowestVideoAndLeavesTheRecordEmpty) {
    auto list = MakePlayList(kRate, kScale);
    // The title on track 0 lies below both videos and must be skipped, so the lowest video is the
    // one on track 1.
    VisualPtr title = Title(30, kRate, kScale), clip = Video(30, kRate, kScale), top = Video(30, kRate, kScale);
    Append(list.get(), 0, {title.get()});
    Append(list.get(), 1, {clip.get()});
    Append(list.get(), 2, {top.get()});
    Record record;
    ASSERT_EQ(list->GetFrameIndexRenderInfo(7, &record, true, kPlayback), 0u);
    EXPECT_TRUE(record.nodes.empty());
    std::set<unsigned int> frames, topFrames;
    // The frame is noted on the entry held by the list, hence the lookup instead of asking the
    // local clip.
    auto* placed = dynamic_cast<VideoEntry*>(EntryAt(list.get(), 1, 0));
    ASSERT_EQ(placed->GetSourceFrameIndexForCurrentPlaybackCadenceSet(&frames), 0u);
    EXPECT_EQ(frames, std::set<unsigned int>{7});
    dynamic_cast<VideoEntry*>(EntryAt(list.get(), 2, 0))->GetSourceFrameIndexForCurrentPlaybackCadenceSet(&topFrames);
    // The video above the lowest one is left untouched, so its set holds nothing for frame 7.
    EXPECT_TRUE(topFrames.empty());
}

TEST(FrameRenderInfo, FramesBeyondTheSource) {
    auto list = MakePlayList(kRate, kScale);
    // The solid colour above has no source to run past. Whether it appears shows if the walk went
    // on to the higher track.
    VisualPtr low = Video(30, kRate, kScale), high = Colour(30, kRate, kScale);
    Append(list.get(), 0, {low.get()});
    Append(list.get(), 1, {high.get()});
    Visual* placed = EntryAt(list.get(), 0, 0);
    ASSERT_EQ(placed->OverrideOriginalNumFrames(10), 0u);  // frame 20 now lies past the source

    Record record;
    ASSERT_EQ(placed->SetUndefinedSourceFrameHandling(Visual::UndefinedSourceFrameHandlingLastFrame), 0u);
    ASSERT_EQ(list->GetFrameIndexRenderInfo(20, &record, false, kPlayback), 0u);
    ASSERT_EQ(record.nodes.size(), 2u);
    // The last of 10 source frames is index 9. Both tracks are present, since a substituted frame
    // counts as a contribution.
    EXPECT_EQ(dynamic_cast<NodeVideo*>(record.nodes[0])->sourceFrameIndex, 9u);

    record.Clear(true);
    ASSERT_EQ(placed->SetUndefinedSourceFrameHandling(Visual::UndefinedSourceFrameHandlingFirstFrame), 0u);
    ASSERT_EQ(list->GetFrameIndexRenderInfo(20, &record, false, kPlayback), 0u);
    ASSERT_EQ(record.nodes.size(), 2u);
    EXPECT_EQ(dynamic_cast<NodeVideo*>(record.nodes[0])->sourceFrameIndex, 0u);

    // Nothing: the current entry contributes nothing and the walk ends, so
    // the higher track is dropped too; only the background remains.
    record.Clear(true);
    ASSERT_EQ(placed->SetUndefinedSourceFrameHandling(Visual::UndefinedSourceFrameHandlingNothing), 0u);
    ASSERT_EQ(list->GetFrameIndexRenderInfo(20, &record, false, kPlayback), 0u);
    ASSERT_EQ(record.nodes.size(), 1u);
    EXPECT_EQ(record.nodes[0]->entryGUID == placed->GetGUID(), false);
    // Frame 20 is inside the timeline, so this is the background of an empty frame, with index 0.
    EXPECT_EQ(record.nodes[0]->playListFrameIndex, 0u);
}

TEST(FrameRenderInfo, RetimedClipsBecomeInBetweenFramesOnlyForExport) {
    // Each row changes one condition of the second one, which is the only row where all of them
    // hold. The clip runs at twice the playlist's frame rate, so speed 0.5 shows one source frame
    // per playlist frame and 0.25 shows half a frame.
    const struct {
        double speed;
        bool kronos;
        SXMediaPlayerEnums::RenderQuality quality;
        unsigned int type;
    } cases[] = {
        {0.5, true, kExport, Node::TypeVideo},            // 59.94 at half speed is 29.97: not retimed
        {0.25, true, kExport, Node::TypePixelGenerator},  // retimed, Kronos engaged, export
        {0.25, false, kExport, Node::TypeVideo},          // not engaged
        {0.25, true, kPlayback, Node::TypeVideo},         // never at playback quality
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed << " kronos " << c.kronos << " quality " << c.quality);
        auto list = MakePlayList(kRate, kScale);
        VisualPtr clip = Video(600, kRate, 2 * kScale);
        ASSERT_EQ(clip->SetSpeed(c.speed), 0u);
        auto* effects = dynamic_cast<SXMediaPlayerPlayListEntryVisualEffectsInterface*>(clip.get());
        ASSERT_EQ(effects->EngageKronos(c.kronos), 0u);
        Append(list.get(), 0, {clip.get()});
        Record record;
        ASSERT_EQ(list->GetFrameIndexRenderInfo(5, &record, false, c.quality), 0u);
        ASSERT_EQ(record.nodes.size(), 1u);
        EXPECT_EQ(record.nodes[0]->GetType(), c.type);
        // Entered for the second row alone. In the other rows the type check above already demands
        // a plain video node.
        if (auto* g = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator*>(record.nodes[0])) {
            EXPECT_EQ(g->sourceKind, Node::TypeVideo);
            EXPECT_EQ(g->generatorKind, 1u);
            EXPECT_FLOAT_EQ(g->sourcePosition, 2.5f);  // 5 frames at 29.97 x 0.25 x 2
            // The wrapped video node still names a whole frame, the ceiling of 2.5, while
            // sourcePosition keeps the fraction needed for the in-between frame.
            EXPECT_EQ(g->videoNode.sourceFrameIndex, 3u);
            EXPECT_EQ(g->leftEyeGUID, g->videoNode.leftEyeGUID);
            // The generator is found by its source's import GUID.
            EXPECT_EQ(record.FindNodeByGUIDText(g->videoNode.importGUID.Get(), true), g);
        }
    }
}

TEST(FrameRenderInfo, TitleEnteringThroughADissolveGetsABackgroundPlate) {
    auto list = MakePlayList(kRate, kScale);
    ASSERT_EQ(list->SetBackgroundColor(0.1, 0.2, 0.3, 1.0), 0u);
    VisualPtr before = Colour(60, kRate, kScale), title = Title(60, kRate, kScale);
    // 4.4 playlist frames expressed in seconds. Rounding to the nearest frame gives 4, so each
    // frame moves the position by 0.25.
    before->SetTransition(Dissolve(4.4 * kRate / kScale).get());  // 4 frames
    ASSERT_EQ(title->SetOpacity(0.5), 0u);
    Append(list.get(), 0, {before.get(), title.get()});
    unsigned int start = 0, duration = 0;
    ASSERT_EQ(list->GetEntryStartAndDurationActualVisual(0, 1, &start, &duration, true), 0u);

    Record record;
    ASSERT_EQ(list->GetFrameIndexRenderInfo(start + 1, &record, false, kPlayback), 0u);  // position 0.25
    ASSERT_EQ(record.nodes.size(), 3u);
    EXPECT_EQ(record.nodes[0]->opacity, 1.0);  // the outgoing colour
    auto* plate = dynamic_cast<NodeColour*>(record.nodes[1]);
    ASSERT_NE(plate, nullptr);
    // The plate takes the dissolve position alone. The title's own opacity of 0.5 is not applied
    // to it.
    EXPECT_EQ(plate->opacity, 0.25);
    EXPECT_EQ(plate->red, 0.1);
    EXPECT_EQ(plate->entryGUID, EntryAt(list.get(), 0, 1)->GetGUID());
    EXPECT_EQ(record.nodes[2]->GetType(), Node::TypeTitle);
    // The title takes both factors: position 0.25 times its own opacity 0.5.
    EXPECT_EQ(record.nodes[2]->opacity, 0.125);
}

TEST(FrameRenderInfo, ImporterUserDataBringsATimeMapper) {
    auto list = MakePlayList(kRate, kScale);
    VisualPtr clip = Video(90, kRate, kScale);
    auto* effects = dynamic_cast<SXMediaPlayerPlayListEntryVisualEffectsInterface*>(clip.get());
    std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> data(SXMediaPlayerImporterUserDataSXHD::Create());
    ASSERT_EQ(effects->SetImporterUserData(data.get()), 0u);  // the entry keeps a copy
    // Moves the clip to playlist frame 10, so that playlist and source frames differ. Frame 25
    // then has to map to source frame 25 - 10 = 15.
    VisualPtr lead = Colour(10, kRate, kScale);
    Append(list.get(), 0, {lead.get(), clip.get()});
    Record record;
    ASSERT_EQ(list->GetFrameIndexRenderInfo(25, &record, false, kPlayback), 0u);
    ASSERT_EQ(record.nodes.size(), 1u);
    auto* node = dynamic_cast<NodeVideo*>(record.nodes[0]);
    ASSERT_NE(node, nullptr);
    EXPECT_NE(node->importerUserData, nullptr);
    ASSERT_NE(node->timeMapper, nullptr);
    EXPECT_EQ(node->timeMapper->getPlayListFrameIndex(), 25u);
    EXPECT_EQ(
        node->timeMapper->remapFromPlayListFrameIndex(25, SXMetaData2::KeyTimeUnitsFrames, SXMetaData2::BasisSource),
        15.0);
}

TEST(FrameRenderInfo, StillImageSetsShowTheirFilesAndRetimeIntoInBetweenFrames) {
    kavro::testing::TempDir dir;
    // Writes three red JPEG files, numbered from 1 by ffmpeg. Their 64 x 48 size is what the size
    // and fitting checks below rely on.
    ASSERT_EQ(kavro::testing::run({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=64x48",
                                   "-frames:v", "3", dir.file("still%d.jpg")})
                  .exitCode,
              0);
    const std::vector<std::string> paths = {dir.file("still1.jpg"), dir.file("still2.jpg"), dir.file("still3.jpg")};
    for (auto quality : {kPlayback, kExport}) {
        SCOPED_TRACE(testing::Message() << "quality " << quality);
        auto list = MakePlayList(kRate, kScale);
        VisualPtr set(SXMediaPlayerPlayListEntryVisualStillImageSet::Create(paths, kRate, kScale));
        ASSERT_NE(set, nullptr);
        // At a quarter speed playlist frame 5 lies at source position 5 x 0.25 = 1.25.
        ASSERT_EQ(set->SetSpeed(0.25), 0u);  // each image four frames
        ASSERT_EQ(set->SetCardinalRotation(SXMediaPlayerEnums::CARDINALROTATION_90), 0u);
        ASSERT_EQ(set->SetAutoFit(Visual::AutoFitLetterOrPillarBox), 0u);
        dynamic_cast<SXMediaPlayerPlayListEntryVisualEffectsInterface*>(set.get())->EngageKronos(true);
        Append(list.get(), 0, {set.get()});
        Record record;
        ASSERT_EQ(list->GetFrameIndexRenderInfo(5, &record, false, quality), 0u);
        ASSERT_EQ(record.nodes.size(), 1u);
        // Points at the image-set node wherever it sits, inside the generator for export or
        // directly in the record for playback, so the checks below serve both. The record owns the
        // node and must outlive the pointer.
        const SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet* still = nullptr;
        if (quality == kExport) {
            auto* g = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator*>(record.nodes[0]);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->sourceKind, Node::TypeStillImageSet);
            EXPECT_FLOAT_EQ(g->sourcePosition, 1.25f);
            EXPECT_EQ(g->stillImageSetNode.filePathSet, paths);
            // As with a video, the generator is found through the GUID of what it wraps, here that
            // of the set.
            EXPECT_EQ(record.FindNodeByGUIDText(g->stillImageSetNode.setGUID.Get(), true), g);
            still = &g->stillImageSetNode;
        } else {
            still = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeStillImageSet*>(record.nodes[0]);
            ASSERT_NE(still, nullptr);
        }
        // The ceiling of 1.25 is 2, which is the third path of the zero-based list.
        EXPECT_EQ(still->fileName, paths[2]);  // source frame ceil(1.25)
        EXPECT_EQ(still->imageFourCC, SXMediaPlayerPlayListEntryVisualStillImageSet::kFormatJPEG);
        EXPECT_EQ(still->numImages, 3u);
        // The source size stays that of the file. The quarter turn is not applied to it.
        EXPECT_EQ(still->sourceFrameWidth, 64u);
        // Fitted as a 48 x 64 image (a quarter turn), the scales exchanged.
        double a = 0, b = 0, x = 0, y = 0;
        ASSERT_EQ(Visual::GetAutoFitImageProperties(Visual::AutoFitLetterOrPillarBox, 48, 64, 640, 360, &a, &b, &x, &y),
                  0u);
        EXPECT_EQ(record.nodes[0]->cardinalRotation, SXMediaPlayerEnums::CARDINALROTATION_90);
        // The expected scales were computed for the turned image, whereas the node holds them for
        // the unturned one. Its horizontal scale is therefore the vertical one of the turned
        // image, and the other way round.
        EXPECT_EQ(record.nodes[0]->scaleX, b);
        EXPECT_EQ(record.nodes[0]->scaleY, a);
        EXPECT_EQ(record.nodes[0]->originX, x);
    }
}

TEST(FrameRenderInfo, TitleWithAnExplicitBackplate) {
    auto list = MakePlayList(kRate, kScale);
    VisualPtr title = Title(30, kRate, kScale);
    auto* t = dynamic_cast<SXMediaPlayerPlayListEntryVisualTitle*>(title.get());
    ASSERT_EQ(t->SetExplicitColorBackplateColor(0.0, 1.0, 0.0, 0.5), 0u);
    // The colour and the switch are set separately, and the plate in this test needs both.
    t->SetRenderExplicitColorBackplate(true);
    ASSERT_EQ(title->SetOpacity(0.75), 0u);
    Append(list.get(), 0, {title.get()});
    Record record;
    ASSERT_EQ(list->GetFrameIndexRenderInfo(3, &record, false, kPlayback), 0u);
    // No dissolve is involved here: the explicit plate alone accounts for the second node, and it
    // lies below the title.
    ASSERT_EQ(record.nodes.size(), 2u);
    auto* plate = dynamic_cast<NodeColour*>(record.nodes[0]);
    ASSERT_NE(plate, nullptr);
    EXPECT_EQ(plate->green, 1.0);
    // The colour's alpha stays apart from the node's opacity. They are not multiplied together in
    // the record.
    EXPECT_EQ(plate->alpha, 0.5);
    EXPECT_EQ(plate->opacity, 0.75);  // the title's own
    EXPECT_EQ(record.nodes[1]->GetType(), Node::TypeTitle);
    EXPECT_TRUE(record.nodes[1]->ignoreOrigin);
}

}  // namespace
