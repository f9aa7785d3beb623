// The relatives of the frame render info: the next entries' files, the
// normalized position, the cut-point slip view over ffmpeg-made clips, the
// hit test over stacked titles measured by the text renderer, and the
// titles' prerender.
#include <cmath>
#include <limits>

#include "ClipFixtures.h"
#include "PlayListFixtures.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/titles/SXMediaPlayerTextRenderer.h"

using namespace playlist_test;
using namespace SXMediaPlayerError;
using PL = SXMediaPlayerPlayList;
using Record = SXMediaPlayerPlayListRenderInfoVisual;
using Node = SXMediaPlayerPlayListRenderInfoVisualNode;
using NodeVideo = SXMediaPlayerPlayListRenderInfoVisualNodeVideo;
using NodeColour = SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor;
using NodeTitle = SXMediaPlayerPlayListRenderInfoVisualNodeTitle;
using TitleEntry = SXMediaPlayerPlayListEntryVisualTitle;
using CutPointSlip = SXMediaPlayerPlayListRenderInfoVisualCutPointSlip;
using VideoEntry = SXMediaPlayerPlayListEntryVisualVideo;

namespace {

// NaN compares false with 0 and with 1, so a range check that rejects values below 0 or above 1
// lets it through. The cases using it and the infinities make sure such positions still get a
// defined answer.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A playlist of any kind (10: the storyboard's video source).
class KindPlayList : public SXMediaPlayerPlayList {
public:
    // The kind is fixed for the object's life and is reported through the virtual GetType, so
    // playlist code that asks for the type sees this number and takes the branch for that kind.
    explicit KindPlayList(unsigned int kind) : kind_(kind) {}
    unsigned int GetType() const override { return kind_; }

private:
    unsigned int kind_;
};

// The rate passed to Init is 1 over 30, the same pair that later tests hand to the entry's own
// mapping call. The check is an EXPECT because a fatal gtest assertion needs a function returning
// void, and this one returns the list. A failed Init therefore marks the test as failed but still
// hands the list back.
std::unique_ptr<KindPlayList> MakeKind(unsigned int kind, unsigned int width = 640, unsigned int height = 360) {
    auto list = std::make_unique<KindPlayList>(kind);
    EXPECT_EQ(PL::Init(list.get(), width, height, 1, 30, 48000, 1.0), 0u);
    return list;
}

// The total starts at 0, so a failing query reports an error through the EXPECT and yields 0
// rather than an uninitialized number.
unsigned int Total(PL* list) {
    unsigned int total = 0;
    EXPECT_EQ(list->GetTotalNumPlayableFrames(&total), 0u);
    return total;
}

// The getter's status is not looked at here. If it wrote nothing, the result would be 0, so
// comparisons with a nonzero frame are the ones that prove the record's frame was set.
unsigned int FrameOf(Record& record) {
    unsigned int frame = 0;
    record.GetPlayListFrameIndex(&frame);
    return frame;
}

// The one node of a record that must hold a single background plate.
NodeColour* OnlyPlate(Record& record) {
    // A wrong node count is reported without stopping. The result is null both for an empty record
    // and for a first node of another type, so callers have to assert it is not null before
    // reading colours. The record keeps ownership of the node.
    EXPECT_EQ(record.nodes.size(), 1u);
    return record.nodes.empty() ? nullptr : dynamic_cast<NodeColour*>(record.nodes[0]);
}

// Builds a title outside any playlist, with the pixel height as its only style setting. The
// default of 60 frames is two seconds at the rate set here. The caller owns the result; a playlist
// holds an object of its own, which the tests fetch with EntryAt when they need its address or
// GUID.
std::unique_ptr<TitleEntry> MakeTitle(const std::string& text, float pixelHeight, double x, double y,
                                      unsigned int frames = 60) {
    SXMediaPlayerStringAttribute style;
    style.SetPixelHeight(pixelHeight);
    std::unique_ptr<TitleEntry> title(TitleEntry::Create(text, &style));
    EXPECT_EQ(title->SetFrameRateAndScale(1, 30), 0u);
    EXPECT_EQ(title->SetOriginalNumFrames(frames), 0u);
    EXPECT_EQ(title->SetOrigin(x, y), 0u);
    return title;
}

}  // namespace

// Checks the look-ahead that names the videos coming after the current entry, so that their files
// can be prepared. Track 0 holds a trimmed clip, a dissolve and a colour, track 1 two plain clips,
// so that the per-track walk, the frame arithmetic and the stop conditions show up separately.
TEST(FutureState, NextVideosOnceTheFirstQuarterIsPast) {
    auto list = MakePlayList(1, 30);
    VisualPtr a = Video(100), b = Video(50), d = Video(40), colour = Colour(20);
    // At 30 frames a second 10.4 / 30 seconds is 10.4 frames, and the fraction is dropped. The
    // layout therefore moves the next clip's actual start 5 frames ahead of its nominal start,
    // half of the dissolve.
    a->SetTransition(Dissolve(10.4 / 30).get());  // 10 frames
    ASSERT_EQ(d->SetFrameIndexPointIn(10), 0u);
    Append(list.get(), 0, {a.get(), b.get(), d.get(), colour.get()});
    VisualPtr c1 = Video(120), c2 = Video(30);
    Append(list.get(), 1, {c1.get(), c2.get()});
    // Each span has a nominal start and an actual start that includes the lead-in of a transition.
    // They are read once, while the layout is current, because the last part of the test leaves a
    // parse pending.
    const std::vector<Span> spans = Spans(list.get(), 0);

    // The count is a limit for each track, not for the whole record. At frame 30 both quarters are
    // reached (25 on track 0, 30 on track 1), so a count of 2 gives three nodes: two from track 0
    // and the single follower on track 1. At frame 25 track 1 still adds nothing.
    struct Case {
        unsigned int frame, count;
        std::vector<std::pair<unsigned int, unsigned int>> nodes;  // track, position
    } cases[] = {
        {0, 2, {}},
        {24, 2, {}},  // a quarter of 100 (and of 120) frames not yet past
        {25, 2, {{0, 1}, {0, 2}}},
        {25, 1, {{0, 1}}},
        {25, 9, {{0, 1}, {0, 2}}},  // the colour is no video; the track's end stops the walk
        {25, 0, {}},
        {30, 2, {{0, 1}, {0, 2}, {1, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " count " << c.count);
        Record record;
        ASSERT_EQ(list->GetFutureStateRenderInfo(c.frame, c.count, &record, SXMediaPlayerEnums::RENDERQUALITY_NONE),
                  0u);
        // The size must match before the loop indexes both vectors. Nodes are expected track by
        // track and, inside a track, in playing order.
        ASSERT_EQ(record.nodes.size(), c.nodes.size());
        for (size_t i = 0; i < c.nodes.size(); ++i) {
            auto* node = dynamic_cast<NodeVideo*>(record.nodes[i]);
            ASSERT_NE(node, nullptr);
            const auto [track, position] = c.nodes[i];
            EXPECT_EQ(node->visualTrackIndex, track);
            EXPECT_EQ(node->trackPosition, position);
            EXPECT_EQ(node->entryGUID, EntryAt(list.get(), track, position)->GetGUID());
            EXPECT_EQ(node->fileName, "clip.mov");
            // The node carries the frame at which its entry first becomes visible, lead-in
            // included, not the current frame. The record as a whole keeps the frame that was
            // asked for.
            EXPECT_EQ(node->playListFrameIndex, Spans(list.get(), track)[position].actualStart);
        }
        // Picks the cases at frame 25 with a count of 2 or 9, whose two nodes are the clip behind
        // the dissolve and the trimmed clip.
        if (c.nodes.size() == 2 && c.nodes[1].second == 2) {
            // Keyed to the start of the dissolve's lead-in; the source frame
            // before the one shown at the nominal start (5 frames into the
            // clip after the lead-in, 10 into the trimmed clip).
            EXPECT_EQ(record.nodes[0]->playListFrameIndex, spans[1].actualStart);
            EXPECT_EQ(spans[1].start - spans[1].actualStart, 5u);
            EXPECT_EQ(static_cast<NodeVideo*>(record.nodes[0])->sourceFrameIndex, 4u);
            EXPECT_EQ(static_cast<NodeVideo*>(record.nodes[1])->sourceFrameIndex, 9u);
            // The node reports the clip's full source length. The point in at 10 leaves 30
            // playable frames, but the value stays 40.
            EXPECT_EQ(static_cast<NodeVideo*>(record.nodes[1])->originalNumFrames, 40u);
            EXPECT_EQ(FrameOf(record), c.frame);
        }
    }

    Record record;
    // The total is one past the last valid frame. Asking there succeeds and gives no nodes, while
    // the null record below is refused with 2.
    EXPECT_EQ(list->GetFutureStateRenderInfo(Total(list.get()), 2, &record, SXMediaPlayerEnums::RENDERQUALITY_NONE),
              0u);
    EXPECT_TRUE(record.nodes.empty());
    EXPECT_EQ(list->GetFutureStateRenderInfo(25, 2, nullptr, SXMediaPlayerEnums::RENDERQUALITY_NONE), 2u);
    // A pending parse: the layouts may name removed entries, so none is read.
    ASSERT_EQ(list->RemovePlayListEntryVisual(0, 1, false), 0u);
    // With the parse pending the call still returns 0, so a caller cannot tell this from a track
    // with nothing ahead by the status alone.
    EXPECT_EQ(list->GetFutureStateRenderInfo(25, 2, &record, SXMediaPlayerEnums::RENDERQUALITY_NONE), 0u);
    EXPECT_TRUE(record.nodes.empty());
}

// For a playlist of an ordinary kind a position is multiplied by the total and truncated, and the
// result must equal a plain request for that frame. With 41 + 30 = 71 frames, 0.5 falls on 35.5,
// where truncating gives 35 and rounding would give 36.
TEST(NormalizedRenderInfo, OtherKindsRenderTheTruncatedFrame) {
    auto list = MakePlayList(1, 30);
    VisualPtr a = Video(41), b = Video(30), top = Colour(50);
    Append(list.get(), 0, {a.get(), b.get()});
    Append(list.get(), 1, {top.get()});
    const unsigned int total = Total(list.get());
    ASSERT_EQ(total, 71u);
    // Positions above 1 are not clamped when the product fits an unsigned frame: 1.5 x 71 is
    // 106.5, so frame 106 is used. A negative product such as -0.25 x 71 = -17.75 has no unsigned
    // value, and converting it directly would be undefined in C++, hence the fallback to 71.
    struct Case {
        double position;
        unsigned int frame;
    } cases[] = {
        {0.5, 35},
        {0.0, 0},
        {0.999, 70},
        {1.0, 71},
        {1.5, 106},
        // Outside 0..1 with no representable frame: the first frame past the end.
        {-0.25, 71},
        {kNaN, 71},
        {kInf, 71},
        {-kInf, 71},
        {1e300, 71},
        {-1e300, 71},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Record normalized, direct;
        ASSERT_EQ(list->GetNormalizedRenderInfo(c.position, &normalized), 0u);
        // The reference comes from the frame-index call at playback quality. The normalized call
        // takes no quality argument, so this comparison also pins down which one it stands for.
        ASSERT_EQ(list->GetFrameIndexRenderInfo(c.frame, &direct, false, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK),
                  0u);
        EXPECT_EQ(FrameOf(normalized), c.frame);
        ASSERT_EQ(normalized.nodes.size(), direct.nodes.size());
        for (size_t i = 0; i < direct.nodes.size(); ++i) {
            EXPECT_EQ(normalized.nodes[i]->GetType(), direct.nodes[i]->GetType());
            EXPECT_EQ(normalized.nodes[i]->playListFrameIndex, direct.nodes[i]->playListFrameIndex);
            if (auto* v = dynamic_cast<NodeVideo*>(direct.nodes[i])) {
                EXPECT_EQ(static_cast<NodeVideo*>(normalized.nodes[i])->sourceFrameIndex, v->sourceFrameIndex);
                EXPECT_EQ(normalized.nodes[i]->entryGUID, v->entryGUID);
            }
        }
    }
    Record record;
    EXPECT_EQ(list->GetNormalizedRenderInfo(0.5, nullptr), 2u);
    CutPointSlip slip;
    // A cut-point slip record is refused with the same code as a null one, so this view cannot be
    // filled by position.
    EXPECT_EQ(list->GetNormalizedRenderInfo(0.5, &slip), 2u);
}

// Kind 10 maps the position straight onto its single clip. The source frame comes from the exact
// position, while the playlist frame is the truncated one: at 0.505 of 100 frames the playlist
// index is 50, although the mapping was given the full 0.505.
TEST(NormalizedRenderInfo, TheVideoSourceShowsItsClipBetweenFrames) {
    auto list = MakeKind(10);
    ASSERT_EQ(list->SetBackgroundColor(0.25, 0.5, 0.75, 1.0), 0u);
    VisualPtr clip = Video(100);
    ASSERT_EQ(clip->SetOpacity(0.5), 0u);
    ASSERT_EQ(clip->SetOrigin(12, 34), 0u);
    Append(list.get(), 0, {clip.get()});
    // The entry inside the playlist is a different object from the clip that was appended. GUIDs
    // and addresses are therefore compared with this one.
    Visual* own = EntryAt(list.get(), 0, 0);

    for (double position : {0.0, 0.3333, 0.505, 0.99}) {
        SCOPED_TRACE(position);
        SXMediaPlayerPlayListRenderInfoVisualSync record;
        ASSERT_EQ(list->GetNormalizedRenderInfo(position, &record), 0u);
        ASSERT_EQ(record.nodes.size(), 1u);
        auto* node = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideoSync*>(record.nodes[0]);
        ASSERT_NE(node, nullptr);
        unsigned int expected = 0;
        // The expected source frame is taken from the entry's own subframe mapping with the
        // playlist's rate of 1 over 30. The test thus checks that the position is passed on
        // unrounded, not the mapping formula itself.
        ASSERT_EQ(own->MapPlaybackLocationToSourceFrameIndexAllowingSubframes(1, 30, position, &expected), 0u);
        EXPECT_EQ(node->sourceFrameIndex, expected);
        EXPECT_EQ(node->playListFrameIndex, static_cast<unsigned int>(100 * position));
        EXPECT_EQ(FrameOf(record), static_cast<unsigned int>(100 * position));
        EXPECT_DOUBLE_EQ(node->opacity, 0.5);
        EXPECT_EQ(node->originX, 12.0);
        EXPECT_EQ(node->originY, 34.0);
        EXPECT_EQ(node->fileName, "clip.mov");
        EXPECT_EQ(node->entryGUID, own->GetGUID());
    }
    // Outside 0..1, NaN included: one plate of the background colour.
    for (double position : {1.5, -0.5, kNaN, kInf}) {
        SCOPED_TRACE(position);
        Record record;
        ASSERT_EQ(list->GetNormalizedRenderInfo(position, &record), 0u);
        NodeColour* plate = OnlyPlate(record);
        ASSERT_NE(plate, nullptr);
        EXPECT_EQ(plate->red, 0.25);
        EXPECT_EQ(plate->blue, 0.75);
        // The plate must be drawn with the alpha given by the colour itself, so the implicit alpha
        // flag has to be off.
        EXPECT_FALSE(plate->useImplicitAlpha);
    }
    // A hit test finds nothing there: 5, and only the background node.
    SXMediaPlayerPlayListRenderInfoVisualCollisionDetection collision;
    // The same position that gives a plain record a successful background plate gives a hit test
    // the status 5. The plate is still added, keyed to frame 0, so a caller must look at the
    // status and not at whether nodes exist.
    EXPECT_EQ(list->GetNormalizedRenderInfo(1.5, &collision), 5u);
    ASSERT_NE(OnlyPlate(collision), nullptr);
    EXPECT_EQ(collision.nodes[0]->playListFrameIndex, 0u);
    SXMediaPlayerPlayListRenderInfoVisualCollisionDetection inside;
    ASSERT_EQ(list->GetNormalizedRenderInfo(0.5, &inside), 0u);
    ASSERT_EQ(inside.nodes.size(), 1u);
    auto* hit = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideoCollisionDetection*>(inside.nodes[0]);
    ASSERT_NE(hit, nullptr);
    // The hit node refers to the playlist's own entry by address. It is usable only as long as the
    // playlist keeps that entry.
    EXPECT_EQ(hit->entry, own);
}

// Four playlists of kind 10 each break one condition: a trimmed clip, a second track, a second
// entry, and an entry that is no video. They all end with status 21 and one background plate at
// frame 0.
TEST(NormalizedRenderInfo, TheVideoSourceNeedsOneUntrimmedClip) {
    auto trimmed = MakeKind(10);
    VisualPtr clip = Video(100);
    // A point in of 0.1 on 100 frames drops the first 10, which is enough for the clip to count as
    // trimmed.
    ASSERT_EQ(clip->SetNormalizedPointIn(0.1), 0u);
    Append(trimmed.get(), 0, {clip.get()});
    auto twoTracks = MakeKind(10);
    VisualPtr a = Video(100), b = Video(100);
    Append(twoTracks.get(), 0, {a.get()});
    Append(twoTracks.get(), 1, {b.get()});
    auto twoEntries = MakeKind(10);
    // The clips already placed in the two-track list are used again here. This works because each
    // playlist holds its own entries and the originals stay with the test.
    Append(twoEntries.get(), 0, {a.get(), b.get()});
    auto colour = MakeKind(10);
    VisualPtr c = Colour(100);
    Append(colour.get(), 0, {c.get()});
    for (PL* list : {static_cast<PL*>(trimmed.get()), static_cast<PL*>(twoTracks.get()),
                     static_cast<PL*>(twoEntries.get()), static_cast<PL*>(colour.get())}) {
        Record record;
        EXPECT_EQ(list->GetNormalizedRenderInfo(0.5, &record), 21u);
        ASSERT_NE(OnlyPlate(record), nullptr);
        EXPECT_EQ(record.nodes[0]->playListFrameIndex, 0u);
    }
}

// The view shows the last picture before a cut and the first one after it, next to each other on a
// 1920 x 1080 canvas. The clips take frames 0 to 9, 10 to 19 and 20 to 31, so frames 12 and 19
// belong to the same cut and must give the same pair.
TEST(CutPointSlip, TheFramesOnEitherSideOfTheCutSideBySide) {
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is not installed";
    kavro::testing::TempDir dir;
    // Plain colour is cheap to encode at this size; the two large clips
    // share one file (their entries differ).
    const std::string big1 = MakeClip(dir, "big.mp4", "1920x1080", 10, "30", "color=c=blue"), big2 = big1,
                      small = MakeClip(dir, "small.mp4", "640x480", 12);
    // An empty path is treated as a clip that could not be made, and the test stops before any
    // entry is created from it.
    ASSERT_FALSE(big1.empty() || small.empty());
    auto list = MakeKind(1, 1920, 1080);
    // The grey makes the playlist's background different from the black that the slip view uses,
    // so the checks below can tell which of the two was drawn.
    ASSERT_EQ(list->SetBackgroundColor(0.5, 0.5, 0.5, 1.0), 0u);
    VisualPtr a(VideoEntry::Create(big1)), b(VideoEntry::Create(big2)), c(VideoEntry::Create(small));
    ASSERT_TRUE(a && b && c);
    Append(list.get(), 0, {a.get(), b.get(), c.get()});

    // Each side is fitted to half the canvas width and centred vertically. A 1920 x 1080 clip gets
    // a scale of 960 / 1920 = 0.5, is 540 high and starts at (1080 - 540) / 2 = 270. The right
    // side begins at x 960.
    struct Side {
        std::string file;
        unsigned int entryIndex, sourceFrame;
        double scale, originX, originY;
    };
    struct Case {
        unsigned int frame;
        Side left, right;
    } cases[] = {
        // An untrimmed clip ends on its last source frame.
        {12, {big1, 0, 9, 0.5, 0, 270}, {big2, 1, 0, 0.5, 960, 270}},
        {19, {big1, 0, 9, 0.5, 0, 270}, {big2, 1, 0, 0.5, 960, 270}},
        // 640 x 480 scaled by 1.5 is 720 high: 180 above and below.
        {25, {big2, 1, 9, 0.5, 0, 270}, {small, 2, 0, 1.5, 960, 180}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.frame);
        CutPointSlip record;
        // The record is input as well as output: the track to look at has to be set on it before
        // the call.
        record.SetTrackIndex(0);
        ASSERT_EQ(list->GetFrameIndexRenderInfoSpecial(k.frame, &record), 0u);
        EXPECT_EQ(FrameOf(record), k.frame);
        // The starting values are the opposite of what is expected, so a getter that reports
        // success without writing its outputs would be caught by the checks for opaque black.
        double red = 1, green = 1, blue = 1, alpha = 0;
        ASSERT_EQ(record.GetBackgroundColor(&red, &green, &blue, &alpha), 0u);
        EXPECT_EQ(red + green + blue, 0.0);
        EXPECT_EQ(alpha, 1.0);
        ASSERT_EQ(record.nodes.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            const Side& side = i == 0 ? k.left : k.right;
            auto* node = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideoCutPointSlip*>(record.nodes[i]);
            ASSERT_NE(node, nullptr);
            EXPECT_EQ(node->fileName, side.file);
            EXPECT_EQ(node->entryGUID, EntryAt(list.get(), 0, side.entryIndex)->GetGUID());
            EXPECT_EQ(node->sourceFrameIndex, side.sourceFrame);
            EXPECT_EQ(node->scaleX, side.scale);
            EXPECT_EQ(node->scaleY, side.scale);
            EXPECT_EQ(node->originX, side.originX);
            EXPECT_EQ(node->originY, side.originY);
            EXPECT_EQ(node->opacity, 1.0);
            EXPECT_FALSE(node->useImplicitAlpha);
            // The files are real encoded clips, so the codec must have been read from them. The
            // exact code is left open because it depends on the encoder in use.
            EXPECT_NE(node->codecFourCC, 0u);
        }
    }

    // Inside the first entry, or a track without entries: 5 and the
    // playlist's background.
    for (unsigned int track : {0u, 7u}) {
        // Frame 3 lies in the first entry of track 0, which has no cut before it, and track 7
        // holds nothing at all. Both count as no cut found and show the grey of the playlist.
        CutPointSlip record;
        record.SetTrackIndex(track);
        EXPECT_EQ(list->GetFrameIndexRenderInfoSpecial(3, &record), 5u);
        NodeColour* plate = OnlyPlate(record);
        ASSERT_NE(plate, nullptr);
        EXPECT_EQ(plate->red, 0.5);
    }
    // Past the end: one opaque black plate at that frame.
    CutPointSlip past;
    // The three clips last 10 + 10 + 12 = 32 frames, so 32 is the first frame past the end. Unlike
    // a missing cut this is a success, and its plate is black instead of grey.
    ASSERT_EQ(list->GetFrameIndexRenderInfoSpecial(32, &past), 0u);
    NodeColour* black = OnlyPlate(past);
    ASSERT_NE(black, nullptr);
    EXPECT_EQ(black->red, 0.0);
    EXPECT_EQ(black->alpha, 1.0);
    EXPECT_EQ(black->playListFrameIndex, 32u);
    SXMediaPlayerPlayListRenderInfoVisualSync sync;
    // Another kind of record is refused with 2, just like null, although frame 12 itself would
    // have a cut to show.
    EXPECT_EQ(list->GetFrameIndexRenderInfoSpecial(12, &sync), 2u);
    EXPECT_EQ(list->GetFrameIndexRenderInfoSpecial(12, nullptr), 2u);

    // Trimmed sides: the out point's frame before the cut, the in point's
    // after it. A title takes its neighbour's size and keeps its own scale.
    auto trimmed = MakeKind(1, 1920, 1080);
    VisualPtr out(VideoEntry::Create(big1)), in(VideoEntry::Create(big2));
    // The point out is exclusive, so this clip plays frames 0 to 4 and is 5 long. With 7 frames
    // for the second clip, 10 for the title and 10 for the colour, the entries start at 0, 5, 12
    // and 22, which is why frames 7, 13 and 23 are asked for.
    ASSERT_EQ(out->SetFrameIndexPointOut(5), 0u);
    ASSERT_EQ(in->SetFrameIndexPointIn(3), 0u);
    auto title = MakeTitle("Cut", 40, 100, 60, 10);
    ASSERT_EQ(title->SetParallax(8), 0u);
    ASSERT_EQ(title->SetScalingFactors(2, 3), 0u);
    VisualPtr colour = Colour(10);
    Append(trimmed.get(), 0, {out.get(), in.get(), title.get(), colour.get()});
    CutPointSlip record;
    ASSERT_EQ(trimmed->GetFrameIndexRenderInfoSpecial(7, &record), 0u);
    ASSERT_EQ(record.nodes.size(), 2u);
    // The left side shows source frame 5, the point out itself and so one past the last frame
    // played. An untrimmed clip of 10 frames has no frame 10, so there the view falls back to 9.
    EXPECT_EQ(static_cast<NodeVideo*>(record.nodes[0])->sourceFrameIndex, 5u);
    EXPECT_EQ(static_cast<NodeVideo*>(record.nodes[1])->sourceFrameIndex, 3u);
    CutPointSlip withTitle;
    ASSERT_EQ(trimmed->GetFrameIndexRenderInfoSpecial(13, &withTitle), 0u);
    ASSERT_EQ(withTitle.nodes.size(), 2u);
    auto* titleNode = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeTitleCutPointSlip*>(withTitle.nodes[1]);
    // The title borrows the geometry of the clip before it: 1920 x 1080 at a scale of 0.5,
    // starting at y 270. Its origin (100, 60) is halved and moved to (1010, 300), the parallax of
    // 8 becomes 4 and the pixel height of 40 becomes 20. The scaling factors 2 and 3 are not
    // touched.
    ASSERT_NE(titleNode, nullptr);
    EXPECT_EQ(titleNode->titleText, "Cut");
    EXPECT_EQ(titleNode->originX, 960 + 100 * 0.5);
    EXPECT_EQ(titleNode->originY, 270 + 60 * 0.5);
    EXPECT_EQ(titleNode->scaleX, 2.0);
    EXPECT_EQ(titleNode->scaleY, 3.0);
    EXPECT_EQ(titleNode->parallax, 4.0);
    float height = 0;
    titleNode->attributes.GetPixelHeight(&height);
    EXPECT_EQ(height, 20.0f);
    EXPECT_TRUE(titleNode->useImplicitAlpha);
    EXPECT_TRUE(titleNode->ignoreOrigin);
    // A solid colour is neither video nor title.
    CutPointSlip withColour;
    // Frame 23 is in the colour, so the cut has a title on its left and a colour on its right. One
    // unsupported side is enough to give up the whole view and fall back to the background plate.
    EXPECT_EQ(trimmed->GetFrameIndexRenderInfoSpecial(23, &withColour), 5u);
    EXPECT_NE(OnlyPlate(withColour), nullptr);
}

namespace {

// A title's box as the hit test sees it, from the text renderer's measure.
struct Box {
    double left, top, right, bottom;
    // All four edges are inclusive. The shift moves the box sideways only, which is the direction
    // in which parallax acts.
    bool Holds(double x, double y, double shift) const {
        return x >= left + shift && x <= right + shift && y >= top && y <= bottom;
    }
};

// Rebuilds the box from the entry's style, text, origin and scaling, using the same text renderer
// that draws titles. Sizes depend on the fonts at hand, so tests derive their points from the
// result instead of using fixed pixels.
Box Measure(TitleEntry* title) {
    SXMediaPlayerStringAttribute style;
    std::string text;
    double x = 0, y = 0, sx = 1, sy = 1;
    EXPECT_EQ(title->GetStringAttribute(&style), 0u);
    EXPECT_EQ(title->GetTitleString(&text), 0u);
    title->GetOrigin(&x, &y);
    title->GetScalingFactors(&sx, &sy);
    SXMediaPlayerTextRenderer renderer(style);
    unsigned int w = 0, h = 0;
    int originX = 0, firstLeft = 0;
    EXPECT_EQ(renderer.ComputeBoundingBox(text, &w, &h, nullptr, nullptr, &originX, nullptr, &firstLeft, nullptr), 0u);
    EXPECT_GT(w, 0u);
    // Only the width and height are scaled, not the offsets. With a first left of 2, an origin of
    // 0, x 150, a width of 100 and a scale of 1.5, the box runs from 152 to 302.
    const double left = firstLeft + originX + x;
    return {left, y, left + w * sx, y + h * sy};
}

}  // namespace

// The entry on the higher track lies on top and is found first. Passing the entry last picked
// continues the search beneath it, which lets repeated clicks on one spot walk down the stack.
TEST(HitTest, StackedTitlesTopmostFirstAndCyclingDownwards) {
    auto list = MakePlayList(1, 30);  // 640 x 360
    auto lower = MakeTitle("Lower title", 40, 60, 100), upper = MakeTitle("Upper", 30, 150, 110);
    ASSERT_EQ(upper->SetScalingFactors(1.5, 1.25), 0u);
    Append(list.get(), 0, {lower.get()});
    Append(list.get(), 1, {upper.get()});
    TitleEntry* lowerOwn = static_cast<TitleEntry*>(EntryAt(list.get(), 0, 0));
    TitleEntry* upperOwn = static_cast<TitleEntry*>(EntryAt(list.get(), 1, 0));
    // Hit testing uses the picture at the play head. Frame 10 lies inside both 60-frame titles, so
    // both are on screen.
    ASSERT_EQ(list->SetFrameIndexPlayHeadLocation(10, false), 0u);
    const Box lowerBox = Measure(lowerOwn), upperBox = Measure(upperOwn);
    // The test needs the boxes to overlap.
    const double px = std::floor(std::max(lowerBox.left, upperBox.left)) + 1,
                 py = std::floor(std::max(lowerBox.top, upperBox.top)) + 1;
    ASSERT_TRUE(lowerBox.Holds(px, py, 0) && upperBox.Holds(px, py, 0));

    // Takes whole pixels and turns them into the normalized coordinates the playlist wants. Pixel
    // 5 becomes 5.5 / 640, and multiplied back this is about 5.5, well away from a whole number,
    // so a rounding error cannot move it to pixel 4.
    const auto hit = [&](double x, double y, Visual* startAfter, Visual** picked,
                         SXMediaPlayerEnums::RenderRequirements req = SXMediaPlayerEnums::RENDERREQUIREMENTS_FIRST) {
        // The centre of the pixel: trunc(size x normalized) gives it back.
        return list->GetClickSelectableEntryVisual((x + 0.5) / 640, (y + 0.5) / 360, req, startAfter, picked);
    };
    Visual* picked = nullptr;
    ASSERT_EQ(hit(px, py, nullptr, &picked), 0u);
    EXPECT_EQ(picked, upperOwn);
    ASSERT_EQ(hit(px, py, upperOwn, &picked), 0u);
    EXPECT_EQ(picked, lowerOwn);
    // Below the lowest title there is nothing more. The search does not wrap round to the top: it
    // returns 5 and clears the output.
    EXPECT_EQ(hit(px, py, lowerOwn, &picked), 5u);
    EXPECT_EQ(picked, nullptr);

    // Each box's corner pixels and the pixels just outside them, against
    // the boxes taken top down.
    for (const Box& box : {upperBox, lowerBox}) {
        // Rounding inwards gives the outermost whole pixels that still lie inside the box, whose
        // edges are usually fractional. One pixel further out must then miss this box.
        const double l = std::ceil(box.left), t = std::ceil(box.top), r = std::floor(box.right),
                     b = std::floor(box.bottom);
        for (auto [x, y] : {std::pair{l, t}, {r, b}, {l - 1, t}, {l, t - 1}, {r + 1, b}, {r, b + 1}, {l - 1, b + 1}}) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            // A point just outside one box may still lie in the other, so the expected entry is
            // worked out from both boxes, the upper one first.
            Visual* expected = upperBox.Holds(x, y, 0) ? upperOwn : lowerBox.Holds(x, y, 0) ? lowerOwn : nullptr;
            // The output starts as an address that is no entry and is never followed. A miss must
            // overwrite it with null to pass.
            picked = reinterpret_cast<Visual*>(&picked);
            EXPECT_EQ(hit(x, y, nullptr, &picked), expected ? 0u : 5u);
            EXPECT_EQ(picked, expected);
        }
    }
    EXPECT_EQ(hit(5, 5, nullptr, &picked), 5u);  // empty space
    EXPECT_EQ(picked, nullptr);
}

// Parallax moves a title sideways in opposite directions for the two eyes, so a click has to be
// tested against the box of the eye or eyes that the requirements name.
TEST(HitTest, ParallaxShiftsTheBoxPerEyeAndArgumentsAreChecked) {
    auto list = MakePlayList(1, 30);
    auto title = MakeTitle("Stereo", 40, 200, 100);
    ASSERT_EQ(title->SetParallax(30), 0u);
    Append(list.get(), 0, {title.get()});
    Visual* own = EntryAt(list.get(), 0, 0);
    const Box box = Measure(static_cast<TitleEntry*>(own));
    const double y = std::floor(box.top) + 2;
    // The points lie 20 pixels outside the unshifted box. The parallax of 30 reaches them, while
    // half of it, 15, would not, so the size of the shift is tested along with its direction.
    // Requirement 8 hits on the left only, 16 on the right only, and 2 accepts either side.
    const double leftOnly = std::ceil(box.left) - 20, rightOnly = std::floor(box.right) + 20;
    struct Case {
        double x;
        unsigned int requirements;
        bool hit;
    } cases[] = {
        {leftOnly, 8, true},   {leftOnly, 16, false}, {leftOnly, 2, true},  {leftOnly, 64, true},
        {rightOnly, 8, false}, {rightOnly, 16, true}, {rightOnly, 2, true}, {rightOnly, 16384, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " requirements " << c.requirements);
        Visual* picked = nullptr;
        EXPECT_EQ(list->GetClickSelectableEntryVisual(
                      (c.x + 0.5) / 640, (y + 0.5) / 360,
                      static_cast<SXMediaPlayerEnums::RenderRequirements>(c.requirements), nullptr, &picked),
                  c.hit ? 0u : 5u);
        EXPECT_EQ(picked, c.hit ? own : nullptr);
    }
    // Refused requirements, coordinates that are not finite, no output.
    Visual* picked = own;
    // The values 3 and 6 contain the accepted bit 2 and are refused all the same, so the
    // requirements are not accepted merely because one usable bit is set.
    for (unsigned int requirements : {0u, 1u, 3u, 4u, 6u, 32768u})
        EXPECT_EQ(list->GetClickSelectableEntryVisual(
                      0.5, 0.5, static_cast<SXMediaPlayerEnums::RenderRequirements>(requirements), nullptr, &picked),
                  2u)
            << requirements;
    for (auto [x, y] : {std::pair{kNaN, 0.5}, {0.5, kInf}, {-kInf, kNaN}})
        EXPECT_EQ(list->GetClickSelectableEntryVisual(x, y, SXMediaPlayerEnums::RENDERREQUIREMENTS_BOTH_EYES, nullptr,
                                                      &picked),
                  2u);
    // A refused call leaves the output as it was, in contrast to a search that runs and finds
    // nothing, which sets it to null.
    EXPECT_EQ(picked, own);
    EXPECT_EQ(list->GetClickSelectableEntryVisual(0.5, 0.5, SXMediaPlayerEnums::RENDERREQUIREMENTS_BOTH_EYES, nullptr,
                                                  nullptr),
              2u);
    // Far outside the frame: finite, so simply nothing there.
    EXPECT_EQ(list->GetClickSelectableEntryVisual(1e300, -1e300, SXMediaPlayerEnums::RENDERREQUIREMENTS_BOTH_EYES,
                                                  nullptr, &picked),
              5u);
    // A play head past the end: the frame render info's failure.
    ASSERT_EQ(list->SetFrameIndexPlayHeadLocation(59, false), 0u);
    // The play head stays on 59, the last frame of the title, while the title is replaced by a
    // colour of 10 frames. It then points past the end, and the hit test passes on the status 6
    // instead of reporting an empty spot.
    VisualPtr more = Colour(10);
    ASSERT_EQ(list->RemovePlayListEntryVisual(0, 0, true), 0u);
    ASSERT_EQ(list->SetPlayListEntryVisual(more.get(), 0, 0, true, nullptr), 0u);
    EXPECT_EQ(list->GetClickSelectableEntryVisual(0.5, 0.5, SXMediaPlayerEnums::RENDERREQUIREMENTS_BOTH_EYES, nullptr,
                                                  &picked),
              6u);
}

// Collects the titles of the whole playlist regardless of the play head, so that their text can be
// rendered ahead of time. The order is by track and then by position: two from track 0, skipping
// the clip and the colour, and one from track 2.
TEST(PrerenderInfo, EveryTitleByTrackAndOrder) {
    auto list = MakePlayList(1, 30);
    auto first = MakeTitle("first", 20, 0, 0), second = MakeTitle("second", 24, 0, 0),
         third = MakeTitle("third", 28, 0, 0);
    VisualPtr clip = Video(30), colour = Colour(30);
    Append(list.get(), 0, {clip.get(), first.get(), colour.get(), second.get()});
    // Placed without a parse: the prerender reads the tracks themselves.
    ASSERT_EQ(list->SetPlayListEntryVisual(third.get(), 2, 0, false, nullptr), 0u);
    ASSERT_TRUE(list->ParseRequired());

    Record record;
    // Fills the record with nodes first. The prerender call has to discard them, otherwise more
    // than three would be counted below.
    ASSERT_EQ(list->GetFrameIndexRenderInfo(0, &record, false, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK), 0u);
    ASSERT_FALSE(record.nodes.empty());
    ASSERT_EQ(list->GetPrerenderInfoVisual(SXMediaPlayerPlayListEntry::TypeVisualTitle, &record), 0u);
    ASSERT_EQ(record.nodes.size(), 3u);
    const char* texts[] = {"first", "second", "third"};
    const float heights[] = {20, 24, 28};
    // The outstanding parse is run only after the nodes were collected, so it cannot have helped
    // the prerender find the third title.
    list->ParsePlayList(PL::TRACK_TYPE_ALL, -1, true);
    const Visual* owners[] = {EntryAt(list.get(), 0, 1), EntryAt(list.get(), 0, 3), EntryAt(list.get(), 2, 0)};
    for (size_t i = 0; i < 3; ++i) {
        auto* node = dynamic_cast<NodeTitle*>(record.nodes[i]);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->titleText, texts[i]);
        float height = 0;
        node->attributes.GetPixelHeight(&height);
        EXPECT_EQ(height, heights[i]);
        EXPECT_EQ(node->entryGUID, owners[i]->GetGUID());
    }
    // Titles are the type this call accepts here; asking for videos is refused with 2, as is a
    // null record.
    EXPECT_EQ(list->GetPrerenderInfoVisual(SXMediaPlayerPlayListEntry::TypeVisualVideo, &record), 2u);
    EXPECT_EQ(list->GetPrerenderInfoVisual(SXMediaPlayerPlayListEntry::TypeVisualTitle, nullptr), 2u);
}
