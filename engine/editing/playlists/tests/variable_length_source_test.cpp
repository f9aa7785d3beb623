// The sources of solid colours and titles over storyboards read by the
// playlist document reader: ffmpeg's clips with dissolves and solid colours
// between them, a title on the storyboard track and titles between
// placeholders on visual track 1. Lengths changed in storyboard mode (the
// storyboard track ripples, the titles over later clips move with them) and
// in NLE mode (the title grows into or gives back to the placeholder after
// it, nothing else moves) are checked against an integer model of both
// tracks. Also: the bound of the covering transitions, the maxima, the
// property edits and their refusals, the play head in both directions, and
// the title source bin through JSON read by Python's json.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ClipFiles.h"
#include "SourceBinForms.h"
#include "StoryboardFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerClipboardRepresentationPlayListEntry.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"

using namespace storyboard_test;
namespace T = kavro::testing;
using Entry = SXMediaPlayerPlayListEntry;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using VariableSource = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength;
using ColourSource = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualSolidColor;
using TitleSource = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle;
using AgainstBackground = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackground;
using OnTrack = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleOnStoryboardTrack;
using Bin = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitleAgainstBackgroundSourceBin;
using BinPtr = std::unique_ptr<Bin>;
using Node = SXMediaPlayerSerializationObject;
using NodePtr = std::unique_ptr<Node>;

namespace {

constexpr unsigned int kDissolve = 10;

// The seconds of `frames` frames at 29.97, exactly enough digits to read
// back as those frames.
std::string SecondsText(unsigned int frames) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(17);
    s << Seconds(frames);
    return s.str();
}

// One entry of a document track.
struct DocEntry {
    enum Kind { Clip, Colour, TitleText, Placeholder } kind;
    unsigned int frames;
    bool dissolve = false;  // a clip's dissolve into the next entry
    const char* text = "";
};

std::string EntryJson(const DocEntry& e) {
    const std::string duration = R"("playback_duration_seconds":)" + SecondsText(e.frames);
    switch (e.kind) {
        case DocEntry::Clip:
            return R"({"version":1,"type":"video","file_path":")" + ClipFile(90) + R"(","point_in_seconds":0,)" +
                   duration +
                   (e.dissolve ? R"(,"transition":{"version":1,"type":"dissolve","duration_seconds":)" +
                                     SecondsText(kDissolve) + "}"
                               : std::string()) +
                   "}";
        case DocEntry::Colour:
            return R"({"version":1,"type":"solid_color","color_normalized":[0.75,0.5,0.25,1],)" + duration + "}";
        case DocEntry::Placeholder:
            return R"({"version":1,"type":"solid_color","is_system_owned_placeholder":"true",)" + duration + "}";
        case DocEntry::TitleText:
            return R"({"version":1,"type":"title","title_string":")" + std::string(e.text) + R"(",)" + duration + "}";
    }
    return {};
}

std::string TrackJson(const std::vector<DocEntry>& entries, bool attached) {
    std::string out =
        R"({"version":1,"has_attached_audio_track":")" + std::string(attached ? "true" : "false") + R"(","entries":[)";
    for (size_t i = 0; i < entries.size(); ++i)
        out += (i ? "," : "") + EntryJson(entries[i]);
    return out + "]}";
}

// The storyboard the document reader makes of the two tracks.
StoryPtr ReadDocument(const std::vector<DocEntry>& main, const std::vector<DocEntry>& over) {
    // With the helpers the reader keeps every entry's own frames (no drift
    // correction against the dissolves' overlaps).
    const std::string text = R"({"version":1,"serialization_helpers":{"version":1,"target_width":320,)"
                             R"("target_height":240,"target_rate":1001,"target_scale":30000,)"
                             R"("target_audio_sample_rate":48000,"target_picture_aspect_ratio":1.0},)"
                             R"("video_tracks":{"0":)" +
                             TrackJson(main, true) + R"(,"1":)" + TrackJson(over, false) + R"(},"audio_tracks":{}})";
    cJSON* doc = cJSON_Parse(text.c_str());
    EXPECT_TRUE(doc) << text;
    if (!doc)
        return nullptr;
    ::testing::internal::CaptureStdout();
    std::unique_ptr<SXMediaPlayerPlayList> list(SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(
        doc, nullptr, "reinterpret", 320, 240, kRate, kScale, 48000, 1.0, true));
    cJSON_Delete(doc);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    auto* story = dynamic_cast<Story*>(list.get());
    EXPECT_NE(story, nullptr) << printed;
    if (!story)
        return nullptr;
    list.release();
    return StoryPtr(story);
}

// The storyboard of the tests: clip (dissolve), colour, clip (dissolve),
// title, clip on the storyboard track; over them, between placeholders, a
// title over the first clip, one over the colour and one over the third
// clip.
const std::vector<DocEntry> kMain = {
    {DocEntry::Clip, 60, true}, {DocEntry::Colour, 40},
    {DocEntry::Clip, 60, true}, {DocEntry::TitleText, 45, false, "Summit"},
    {DocEntry::Clip, 60},
};
const std::vector<DocEntry> kOver = {
    {DocEntry::Placeholder, 10}, {DocEntry::TitleText, 20, false, "Ridge"},
    {DocEntry::Placeholder, 40}, {DocEntry::TitleText, 15, false, "Pass"},
    {DocEntry::Placeholder, 70}, {DocEntry::TitleText, 25, false, "Col"},
};

// The integer model of both tracks. The storyboard track's entries follow
// one another, each dissolve overlapping its clip's end with the next entry
// (the entry's nominal start lies half the dissolve in); track 1 holds
// titles at given frames with placeholders filling the gaps.
struct Model {
    std::vector<unsigned int> main;     // frames of each storyboard-track entry
    std::vector<unsigned int> overlap;  // frames of each entry's dissolve into the next
    std::vector<unsigned int> over;     // frames of each track-1 entry
    std::vector<bool> placeholder;      // whether a track-1 entry is a placeholder

    static Model Of(const std::vector<DocEntry>& main, const std::vector<DocEntry>& over) {
        Model m;
        for (const DocEntry& e : main) {
            m.main.push_back(e.frames);
            m.overlap.push_back(e.dissolve ? kDissolve : 0);
        }
        for (const DocEntry& e : over) {
            m.over.push_back(e.frames);
            m.placeholder.push_back(e.kind == DocEntry::Placeholder);
        }
        return m;
    }
    std::vector<unsigned int> MainStarts() const {
        std::vector<unsigned int> starts;
        unsigned int at = 0;
        for (size_t i = 0; i < main.size(); ++i) {
            starts.push_back(at);
            at += main[i] - overlap[i];
        }
        return starts;
    }
    std::vector<unsigned int> NominalStarts() const {
        std::vector<unsigned int> starts = MainStarts();
        for (size_t i = 1; i < starts.size(); ++i)
            starts[i] += overlap[i - 1] / 2;
        return starts;
    }
    std::vector<unsigned int> OverStarts() const {
        std::vector<unsigned int> starts;
        unsigned int at = 0;
        for (unsigned int frames : over) {
            starts.push_back(at);
            at += frames;
        }
        return starts;
    }
    // Storyboard mode: entry `k` takes `frames`; the later entries move.
    // Each title of track 1 keeps its place over the storyboard-track entry
    // it starts over (the last one starting at or before it): a title over
    // a later entry moves with it, one over entry `k` keeps its share of
    // the entry's length from the nominal start (rounded half up).
    void SetMain(size_t k, unsigned int frames) {
        const std::vector<unsigned int> starts = MainStarts(), nominal = NominalStarts(), over0 = OverStarts();
        const unsigned int before = main[k];
        main[k] = frames;
        const std::vector<unsigned int> nominalAfter = NominalStarts();
        std::vector<std::pair<unsigned int, unsigned int>> titles;  // start, frames
        for (size_t j = 0; j < over.size(); ++j) {
            if (placeholder[j])
                continue;
            const unsigned int s = over0[j];
            size_t m = 0;
            while (m + 1 < starts.size() && starts[m + 1] <= s)
                ++m;
            const double share = (static_cast<double>(s) - nominal[m]) / (m == k ? before : 1);
            const double target = nominalAfter[m] + share * (m == k ? frames : 1);
            titles.emplace_back(static_cast<unsigned int>(std::floor(target + 0.5)), over[j]);
        }
        over.clear();
        placeholder.clear();
        unsigned int at = 0;
        for (const auto& [start, length] : titles) {
            if (start > at) {
                over.push_back(start - at);
                placeholder.push_back(true);
            }
            over.push_back(length);
            placeholder.push_back(false);
            at = start + length;
        }
    }
    // NLE mode: track-1 entry `j` takes `frames`, up to its own and the
    // placeholder after it (the last entry grows freely); the placeholder
    // keeps the rest. Returns the frames given.
    unsigned int SetOver(size_t j, unsigned int frames) {
        if (j + 1 == over.size())
            return over[j] = frames;
        const unsigned int room = over[j] + over[j + 1];
        frames = std::min(frames, room);
        over[j + 1] = room - frames;
        over[j] = frames;
        if (over[j + 1] == 0) {
            over.erase(over.begin() + static_cast<long>(j) + 1);
            placeholder.erase(placeholder.begin() + static_cast<long>(j) + 1);
        }
        return frames;
    }
};

// What the storyboard lays out: the first frame (the overlap with the entry
// before included) and length of every entry of the storyboard track and of
// track 1, and whether the attached sound starts
// and lasts with its picture.
struct Layout {
    std::vector<unsigned int> main, mainFrames, over, overFrames;
};

Layout Read(Story* story) {
    Layout l;
    for (unsigned int track : {0u, 1u}) {
        unsigned int count = 0;
        EXPECT_EQ(story->GetNumVisualTrackEntries(track, &count), 0u);
        for (unsigned int i = 0; i < count; ++i) {
            unsigned int start = 0, duration = 0;
            EXPECT_EQ(story->GetEntryStartAndDurationActualVisual(track, i, &start, &duration, true), 0u);
            (track ? l.over : l.main).push_back(start);
            (track ? l.overFrames : l.mainFrames).push_back(duration);
            if (track == 0) {
                unsigned int audibleStart = 0, audibleDuration = 0;
                EXPECT_EQ(story->GetEntryStartAndDurationActualAudible(0, i, &audibleStart, &audibleDuration, true),
                          0u);
                EXPECT_EQ(audibleStart, start) << "sound of entry " << i;
                EXPECT_EQ(audibleDuration, duration) << "sound of entry " << i;
            }
        }
    }
    return l;
}

void ExpectLayout(Story* story, const Model& m) {
    const Layout l = Read(story);
    EXPECT_EQ(l.main, m.MainStarts());
    EXPECT_EQ(l.mainFrames, m.main);
    EXPECT_EQ(l.over, m.OverStarts());
    EXPECT_EQ(l.overFrames, m.over);
}

// A storyboard of the document with one entry extracted as `kind` (the
// position counts the entries of that kind); released at the end.
struct Extracted {
    Extracted(unsigned int kind, unsigned int position, const std::vector<DocEntry>& main = kMain,
              const std::vector<DocEntry>& over = kOver)
        : story(ReadDocument(main, over)), model(Model::Of(main, over)) {
        if (!story)
            return;
        SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
        EXPECT_EQ(story->ExtractAssetEditingPlayList(kind, position, &out), 0u);
        source.reset(dynamic_cast<VariableSource*>(out));
        EXPECT_TRUE(source);
    }
    ~Extracted() {
        if (source && story)
            story->ReleaseAssetEditingPlayList(source.get());
    }
    template <typename Kind>
    Kind* As() {
        return dynamic_cast<Kind*>(source.get());
    }
    StoryPtr story;
    Model model;
    std::unique_ptr<VariableSource> source;
};

unsigned int FramesOf(SXMediaPlayerPlayListEntry* e) {
    unsigned int frames = 0;
    EXPECT_EQ(static_cast<SXMediaPlayerPlayListEntryVisual*>(e)->GetOriginalNumFrames(&frames), 0u);
    return frames;
}

}  // namespace

TEST(VariableLengthSource, DocumentLayoutIsTheModels) {
    StoryPtr story = ReadDocument(kMain, kOver);
    ASSERT_TRUE(story);
    ExpectLayout(story.get(), Model::Of(kMain, kOver));
}

// Each change is made on a fresh storyboard: the kind and entry extracted,
// the mode, the frames asked for, the answer and the model's change.
TEST(VariableLengthSource, LengthsInBothModesFollowTheModel) {
    struct Case {
        const char* what;
        unsigned int kind, position;
        bool storyboardMode;
        size_t entry;  // in the model: storyboard-track entry, or track-1 entry
        unsigned int frames;
    };
    const Case cases[] = {
        {"colour longer", 13, 0, true, 1, 70},
        {"colour shorter", 13, 0, true, 1, 25},
        {"title on the storyboard track shorter", 12, 0, true, 3, 30},
        {"title on the storyboard track longer", 12, 0, true, 3, 80},
        {"first title over: into its placeholder", 11, 0, false, 1, 50},
        {"first title over: beyond its placeholder, clipped", 11, 0, false, 1, 90},
        {"second title over shorter: its placeholder grows", 11, 1, false, 3, 5},
        {"last title over, longer: nothing after it", 11, 2, false, 5, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Extracted x(c.kind, c.position);
        ASSERT_TRUE(x.source);
        Model m = x.model;
        Visual* edited = c.storyboardMode ? VisualAt(x.story.get(), static_cast<unsigned int>(c.entry))
                                          : VisualAt(x.story.get(), static_cast<unsigned int>(c.entry), 1);
        ASSERT_TRUE(x.source->EditingVisualEntry(edited));
        unsigned int expected = c.frames;
        if (c.storyboardMode) {
            ASSERT_EQ(x.source->SetTotalNumFramesStoryboard(c.frames, false), 0u);
            m.SetMain(c.entry, c.frames);
        } else {
            ASSERT_EQ(x.source->SetTotalNumFramesNLE(c.frames, false), 0u);
            expected = m.SetOver(c.entry, c.frames);
        }
        EXPECT_EQ(FramesOf(edited), expected);
        unsigned int frames = 0;
        ASSERT_EQ(x.source->GetTotalNumFrames(&frames), 0u);
        EXPECT_EQ(frames, expected);
        ExpectLayout(x.story.get(), m);
        EXPECT_TRUE(x.story->PlayListPropertiesHaveChanged());
    }
}

TEST(VariableLengthSource, SecondsAndTheKindsModes) {
    {
        // The aliases 4 and 5 stand for 11 and 13.
        StoryPtr story = ReadDocument(kMain, kOver);
        ASSERT_TRUE(story);
        const struct {
            unsigned int alias, kind;
            Visual* entry;
        } aliases[] = {{4, 11, VisualAt(story.get(), 1, 1)}, {5, 13, VisualAt(story.get(), 1)}};
        for (const auto& a : aliases) {
            SCOPED_TRACE(a.alias);
            SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
            ASSERT_EQ(story->ExtractAssetEditingPlayList(a.entry, a.alias, &out), 0u);
            std::unique_ptr<SXMediaPlayerPlayListAssetEditingStoryboard> made(out);
            ASSERT_TRUE(made);
            EXPECT_EQ(made->GetType(), a.kind);
            EXPECT_TRUE(story->IsExtractedAssetEditingPlayList(a.entry, a.kind));
            ASSERT_EQ(story->ReleaseAssetEditingPlayList(made.get()), 0u);
        }
    }
    Extracted colour(13, 0);
    ASSERT_TRUE(colour.source);
    EXPECT_EQ(colour.source->GetType(), 13u);
    // 1 s at 29.97 is 29.97 frames, rounded half up.
    ASSERT_EQ(colour.source->SetDurationSeconds(1.0), 0u);
    Model m = colour.model;
    m.SetMain(1, 30);
    ExpectLayout(colour.story.get(), m);
    std::string text;
    ASSERT_EQ(colour.source->GetDuration(SXMediaPlayerEnums::TEMPORALFORMAT_SECONDS, &text), 0u);
    EXPECT_EQ(text, "00:00:01:00");
    EXPECT_EQ(colour.source->GetDuration(SXMediaPlayerEnums::TEMPORALFORMAT_NONE, &text), 2u);
    EXPECT_EQ(colour.source->GetDuration(static_cast<SXMediaPlayerEnums::TemporalInformationFormat>(5), &text), 2u);
    double seconds = 0;
    ASSERT_EQ(colour.source->GetDurationSeconds(&seconds), 0u);
    EXPECT_DOUBLE_EQ(seconds, Seconds(30));

    Extracted over(11, 1);
    ASSERT_TRUE(over.source);
    EXPECT_EQ(over.source->GetType(), 11u);
    ASSERT_EQ(over.source->SetDurationSeconds(Seconds(5)), 0u);  // NLE mode
    m = over.model;
    m.SetOver(3, 5);
    ExpectLayout(over.story.get(), m);

    Extracted onTrack(12, 0);
    ASSERT_TRUE(onTrack.source);
    EXPECT_EQ(onTrack.source->GetType(), 12u);
    ASSERT_EQ(onTrack.source->SetTotalNumFrames(50), 0u);  // storyboard mode
    m = onTrack.model;
    m.SetMain(3, 50);
    ExpectLayout(onTrack.story.get(), m);

    // Seconds that give no count of 32 bits, or no number, are refused; a
    // negative length is none.
    for (double bad : {1e12, std::numeric_limits<double>::quiet_NaN(), -1.0, 0.0}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(colour.source->SetDurationSecondsStoryboard(bad, true), 2u);
        EXPECT_EQ(over.source->SetDurationSecondsNLE(bad, true), 2u);
    }
    EXPECT_EQ(colour.source->SetTotalNumFramesStoryboard(0, true), 2u);
    EXPECT_EQ(over.source->SetTotalNumFramesNLE(0, true), 2u);
}

// The colour after a clip whose dissolve lasts 1 s, its own into the next
// clip 0.5 s, on a storyboard of numbered entries: 1.5015 s (45 frames)
// clears them, 44 frames do not (with clamp: 1.5 x 30000 / 1001 = 44.955,
// rounded up).
TEST(VariableLengthSource, TheLengthMustClearTheCoveringTransitions) {
    StoryPtr story = Board({{300}, {100, 0, 1, true}, {300}}, {});
    ASSERT_TRUE(story);
    for (unsigned int pair : {0u, 1u}) {
        SXMediaPlayerPlayListEntryTransitionVisualDissolve visual;
        SXMediaPlayerPlayListEntryTransitionAudibleDissolve audible;
        ASSERT_EQ(visual.SetDurationSeconds(pair ? 0.5 : 1.0), 0u);
        ASSERT_EQ(audible.SetDurationSeconds(pair ? 0.5 : 1.0), 0u);
        ASSERT_EQ(story->SetPlayListEntryTransitionVisual(0, pair, &visual), 0u);
        ASSERT_EQ(story->SetPlayListEntryTransitionAudible(0, pair, &audible), 0u);
        ASSERT_EQ(story->ParsePlayList(SXMediaPlayerPlayList::TRACK_TYPE_ALL, -1, true), 0u);
    }
    SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
    ASSERT_EQ(story->ExtractAssetEditingPlayList(13u, 0u, &out), 0u);
    std::unique_ptr<VariableSource> source(dynamic_cast<VariableSource*>(out));
    ASSERT_TRUE(source);
    Visual* colour = VisualAt(story.get(), 1);
    EXPECT_EQ(source->SetTotalNumFramesStoryboard(45, false), 0u);
    EXPECT_EQ(source->SetTotalNumFramesStoryboard(44, false), 2u);
    EXPECT_EQ(FramesOf(colour), 45u);
    EXPECT_EQ(source->SetTotalNumFramesNLE(44, false), 2u);
    ASSERT_EQ(source->SetTotalNumFramesStoryboard(30, true), 0u);
    EXPECT_EQ(FramesOf(colour), 45u);
    ASSERT_EQ(source->SetTotalNumFramesStoryboard(100, true), 0u);
    EXPECT_EQ(FramesOf(colour), 100u);

    // An empty window has no length that clears them, however clamped, and
    // a window so narrow that the shortest length needs more than 32 bits
    // is refused too.
    ASSERT_EQ(source->SXMediaPlayerPlayList::SetNormalizedPointOut(0.0), 0u);
    EXPECT_EQ(source->SetTotalNumFramesStoryboard(50, true), 2u);
    EXPECT_EQ(source->SetTotalNumFramesNLE(50, true), 2u);
    ASSERT_EQ(source->SXMediaPlayerPlayList::SetNormalizedPointOut(1e-12), 0u);
    EXPECT_EQ(source->SetTotalNumFramesStoryboard(50, true), 2u);
    EXPECT_EQ(FramesOf(colour), 100u);
    ASSERT_EQ(story->ReleaseAssetEditingPlayList(source.get()), 0u);
}

TEST(VariableLengthSource, MaximaAndThePlayHead) {
    Extracted x(11, 0);
    ASSERT_TRUE(x.source);
    VariableSource* source = x.source.get();
    // NLE mode: the title and the placeholder after it.
    unsigned int maximum = 0;
    ASSERT_EQ(source->GetMaximumNumFrames(&maximum), 0u);
    EXPECT_EQ(maximum, 60u);
    // Storyboard mode: one hour at least, even at the storyboard's end.
    ASSERT_EQ(source->GetMaximumNumFramesStoryboard(&maximum), 0u);
    EXPECT_EQ(maximum, 107892u);
    double seconds = 0;
    ASSERT_EQ(source->GetMaximumDurationSecondsNLE(&seconds), 0u);
    EXPECT_DOUBLE_EQ(seconds, Seconds(60));
    // The copy shows the maximum; the entry is the window's share of it.
    unsigned int shown = 0;
    ASSERT_EQ(source->GetTotalNumPlayableFrames(&shown), 0u);
    EXPECT_EQ(shown, 60u);

    // The storyboard's play head 5 frames into the title is the source's
    // frame 5; before it the source parks at 0 and says it is outside.
    std::vector<uint32_t> heard;
    StateLog log(&heard);
    ASSERT_EQ(source->AddPlayHeadStateChangeNotificationRequest(&log), 0u);
    const std::vector<unsigned int> starts = x.model.OverStarts();
    ASSERT_EQ(x.story->SetFrameIndexPlayHeadLocation(starts[1] + 5, true), 0u);
    double head = 0;
    ASSERT_EQ(source->GetNormalizedPlayHeadLocation(&head), 0u);
    EXPECT_NEAR(head, 5.0 / 60, 1.0 / 60);
    ASSERT_EQ(x.story->SetFrameIndexPlayHeadLocation(2, true), 0u);
    ASSERT_EQ(source->GetNormalizedPlayHeadLocation(&head), 0u);
    EXPECT_EQ(head, 0.0);
    ASSERT_EQ(x.story->SetFrameIndexPlayHeadLocation(starts[1] + 1, true), 0u);
    // Past the title's 20 frames: parked at its end.
    ASSERT_EQ(x.story->SetFrameIndexPlayHeadLocation(starts[1] + 30, true), 0u);
    ASSERT_EQ(source->GetNormalizedPlayHeadLocation(&head), 0u);
    EXPECT_NEAR(head, 20.0 / 60, 1.0 / 60);
    EXPECT_EQ(heard, (std::vector<uint32_t>{0, 1, 0, 1}));

    // The source's play head goes to the same picture of the storyboard.
    ASSERT_EQ(source->SetFrameIndexPlayHeadLocation(7, true), 0u);
    unsigned int storyHead = 0;
    ASSERT_EQ(x.story->GetFrameIndexPlayHeadLocation(&storyHead), 0u);
    EXPECT_EQ(storyHead, starts[1] + 7);
    // Up to the current length.
    ASSERT_EQ(source->SetFrameIndexPlayHeadLocation(12, true), 0u);
    ASSERT_EQ(source->SetDurationToCurrentPlayHeadLocation(), 0u);
    EXPECT_EQ(FramesOf(VisualAt(x.story.get(), 1, 1)), 12u);
}

// A source bin's hour is counted in 64 bits: 3600 x 2,000,000 does not fit
// in 32, and with a scale of 4,000,000,000 neither does the hour itself.
TEST(VariableLengthSource, TheHourOfLargeScales) {
    const struct {
        unsigned int scale, hour;
    } cases[] = {{30000, 107892}, {2000000, 7192807}, {4000000000u, 4294967295u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        SXMediaPlayerStringAttribute style;
        std::unique_ptr<Title> title(Title::Create("Hour", &style));
        ASSERT_TRUE(title);
        ASSERT_EQ(title->SetFrameRateAndScale(1001, c.scale), 0u);
        BinPtr bin(Bin::Create(title.get(), 320, 240));
        ASSERT_TRUE(bin);
        unsigned int maximum = 0;
        ASSERT_EQ(bin->GetMaximumNumFramesStoryboard(&maximum), 0u);
        EXPECT_EQ(maximum, c.hour);
        ASSERT_EQ(bin->GetMaximumNumFramesNLE(&maximum), 0u);
        EXPECT_EQ(maximum, c.hour);
    }
}

TEST(VariableLengthSource, CreationRefusesPairsThatDisagree) {
    StoryPtr story = Board({{120}, {60, 0, 1, true}, {120}}, {});
    ASSERT_TRUE(story);
    Dissolve(story.get(), 0, 10);
    auto* colour = static_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(VisualAt(story.get(), 1));
    Audible* silence = AudibleAt(story.get(), 1);
    Visual* before = VisualAt(story.get(), 0);
    Audible* beforeSound = AudibleAt(story.get(), 0);
    VisualPtr other = Video(120);  // no transition
    AudiblePtr otherSound = Sound(120);
    SXMediaPlayerStringAttribute style;
    std::unique_ptr<Title> title(Title::Create("T", &style));
    title->SetFrameRateAndScale(kRate, kScale);
    title->SetOriginalNumFrames(50);  // not the colour's silence's length
    const struct {
        const char* what;
        Visual* before;
        Audible* beforeSound;
        Audible* sound;
        bool made;
    } cases[] = {
        {"the storyboard's pairs", before, beforeSound, silence, true},
        {"no pair before", nullptr, nullptr, silence, true},
        {"no sound", before, beforeSound, nullptr, false},
        {"a picture before without its sound", before, nullptr, silence, false},
        {"only the picture before has a transition", before, otherSound.get(), silence, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<ColourSource> s(
            ColourSource::Create(story.get(), c.before, c.beforeSound, colour, c.sound, 320, 240));
        EXPECT_EQ(s != nullptr, c.made);
        std::unique_ptr<OnTrack> t(
            OnTrack::Create(story.get(), c.before, c.beforeSound, title.get(), c.sound, 320, 240));
        EXPECT_EQ(t, nullptr);
    }
    EXPECT_EQ(ColourSource::Create(nullptr, nullptr, nullptr, colour, silence, 320, 240), nullptr);
    EXPECT_EQ(ColourSource::Create(story.get(), other.get(), beforeSound, colour, silence, 320, 240), nullptr);
    // A title against the background needs no neighbour and no sound.
    std::unique_ptr<AgainstBackground> alone(AgainstBackground::Create(story.get(), nullptr, title.get(), 320, 240));
    ASSERT_TRUE(alone);
    EXPECT_FALSE(alone->RepresentsSourceBinAsset());
    EXPECT_EQ(AgainstBackground::Create(story.get(), nullptr, nullptr, 320, 240), nullptr);
    // Kind 11 of a colour, 13 of a title create nothing.
    SXMediaPlayerPlayListAssetEditing* none = nullptr;
    EXPECT_EQ(story->SXMediaPlayerPlayListExtractable::ExtractAssetEditingPlayList(colour, 11, &none), 0u);
    EXPECT_EQ(none, nullptr);
}

// While linked, a refusal of the storyboard's entry is the answer and the
// copy keeps its value; a sound that refuses its length takes the colour's
// back and the titles over later clips stay where they were.
TEST(VariableLengthSource, RefusalsLeaveThePairAsItWas) {
    {
        Extracted x(12, 0);
        ASSERT_TRUE(x.source);
        auto* source = x.As<TitleSource>();
        ASSERT_NE(source, nullptr);
        ASSERT_EQ(source->SetTitleString("Peak"), 0u);
        auto* copy = static_cast<Title*>(VisualAt(source, 0));
        std::string text;
        copy->GetTitleString(&text);
        EXPECT_EQ(text, "Peak");
        Break(VisualAt(x.story.get(), 3), Title::kClassName);
        EXPECT_EQ(source->SetTitleString("Valley"), 1u);
        copy->GetTitleString(&text);
        EXPECT_EQ(text, "Peak");
    }
    Extracted x(13, 0);
    ASSERT_TRUE(x.source);
    Visual* colour = VisualAt(x.story.get(), 1);
    Audible* silence = AudibleAt(x.story.get(), 1);
    NodePtr good(Node::Create());
    ASSERT_EQ(silence->Serialize(good.get()), 0u);
    Break(silence, SXMediaPlayerPlayListEntryAudibleSilence::kClassName);
    EXPECT_EQ(x.source->SetTotalNumFramesStoryboard(70, false), 1u);
    EXPECT_EQ(FramesOf(colour), 40u);
    // The sound mended, the storyboard is laid out as before.
    ASSERT_EQ(silence->Deserialize(good.get()), 0u);
    ASSERT_TRUE(silence->IsValid());
    ASSERT_EQ(x.story->ParsePlayList(SXMediaPlayerPlayList::TRACK_TYPE_ALL, -1, true), 0u);
    ExpectLayout(x.story.get(), x.model);
}

TEST(VariableLengthSource, PropertiesAndTemplateRules) {
    Extracted colour(13, 0);
    ASSERT_TRUE(colour.source);
    auto* colourSource = colour.As<ColourSource>();
    ASSERT_NE(colourSource, nullptr);
    ASSERT_EQ(colourSource->SetColor(0.125, 0.25, 0.5, 1.0), 0u);
    double r = 0, g = 0, b = 0, a = 0;
    ASSERT_EQ(colourSource->GetColor(&r, &g, &b, &a), 0u);
    EXPECT_EQ(r, 0.125);
    static_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(VisualAt(colourSource, 0))->GetColor(&r, &g, &b, &a);
    EXPECT_EQ(b, 0.5);
    EXPECT_EQ(colourSource->SetColor(1.5, 0, 0, 1), 2u);
    std::string original, copy;
    ASSERT_EQ(colourSource->GetOriginalPlayListEntryGUID(&original), 0u);
    ASSERT_EQ(colourSource->GetAssetEditingPlayListEntryGUID(&copy), 0u);
    EXPECT_EQ(original, VisualAt(colour.story.get(), 1)->GetGUID().Get());
    EXPECT_EQ(original.size(), 36u);
    EXPECT_NE(copy, original);
    EXPECT_EQ(colourSource->GetOriginalPlayListEntryGUID(nullptr), 2u);
    // Thumbnails: the colour filled in, the title drawn from the copy.
    SXMediaPlayerImage thumbnail;
    ASSERT_EQ(colourSource->GetThumbnail(32, 24, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1,
                                         &thumbnail),
              0u);
    const uint8_t* pixels = nullptr;
    uint64_t capacity = 0;
    ASSERT_EQ(thumbnail.GetPixelsPtrImmutable(&pixels, &capacity), 0u);
    EXPECT_NEAR(pixels[0], 0.5 * 255, 1);  // blue first
    EXPECT_NEAR(pixels[1], 0.25 * 255, 1);
    EXPECT_NEAR(pixels[2], 0.125 * 255, 1);
    {
        Extracted title(12, 0);
        ASSERT_TRUE(title.source);
        SXMediaPlayerImage drawn;
        ASSERT_EQ(title.source->GetThumbnail(160, 120, SXMediaPlayerEnums::COLORSPACE_BGRA,
                                             SXMediaPlayerEnums::BITDEPTH_8, 1, &drawn),
                  0u);
        ASSERT_EQ(drawn.GetPixelsPtrImmutable(&pixels, &capacity), 0u);
        size_t ink = 0;
        for (size_t i = 0; i < size_t(160) * 120; ++i)
            ink += pixels[i * 4] + pixels[i * 4 + 1] + pixels[i * 4 + 2] > 0;
        EXPECT_GT(ink, 50u);  // white text on black
    }
    EXPECT_EQ(colourSource->GetThumbnail(32, 24, SXMediaPlayerEnums::COLORSPACE_BGRA, SXMediaPlayerEnums::BITDEPTH_8, 1,
                                         nullptr),
              2u);

    // Under a template lock with the entries restricted, the titles refuse
    // their properties and lengths; the backplate switch is refused against
    // the background and applies on the storyboard track.
    for (unsigned int kind : {11u, 12u}) {
        SCOPED_TRACE(kind);
        StoryPtr story = ReadDocument(kMain, kOver);
        ASSERT_TRUE(story);
        Visual* entry = kind == 11 ? VisualAt(story.get(), 1, 1) : VisualAt(story.get(), 3);
        ASSERT_EQ(entry->SetTemplateRestriction(Entry::TemplateRestrictionReplacementRequired), 0u);
        ASSERT_EQ(story->SetTemplateLockState(SXMediaPlayerPlayList::TEMPLATE_LOCK_STATE_LOCKED), 0u);
        SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
        ASSERT_EQ(story->ExtractAssetEditingPlayList(kind, 0, &out), 0u);
        std::unique_ptr<TitleSource> source(dynamic_cast<TitleSource*>(out));
        ASSERT_TRUE(source);
        EXPECT_EQ(source->SetTitleString("Locked"), 4u);
        std::string text;
        ASSERT_EQ(source->GetTitleString(&text), 0u);
        EXPECT_NE(text, "Locked");
        EXPECT_EQ(source->SetTotalNumFrames(30), 40u);
        EXPECT_EQ(source->SetFrameRateAndScale(1001, 24000), 40u);
        EXPECT_EQ(source->RenderExplicitColorBackplate(true), kind == 11 ? 4u : 0u);
        EXPECT_EQ(source->RenderExplicitColorBackplateEnabled(), kind == 12);
        EXPECT_EQ(static_cast<Title*>(entry)->GetRenderExplicitColorBackplate(), kind == 12);
        ASSERT_EQ(story->ReleaseAssetEditingPlayList(source.get()), 0u);
    }
}

// ---------------------------------------------------------------------------
// The title source bin

namespace {

// The bin's class and version, the playlist part's class, its point out and
// the text of its title, read by Python's json.
constexpr const char* kPythonBin = R"(import json, sys
d = json.load(open(sys.argv[1]))
p = d['Properties']['BaseClass']
q = p['Properties']
def number(o):
    return [v for k, v in o.items() if k not in ('ClassName', 'Version')][0]
t = q['TracksVisual']['Properties']['Track0']['Properties']['TrackEntries']['Properties']
print(d['ClassName'], d['Version'], p['ClassName'], '%.9f' % number(q['PointOut']), len(t),
      t['Entry0']['Properties']['TitleString']['String'])
)";

// A bin that shows the title it owns.
struct OwnTitle : Bin {
    Title* Owned() { return dynamic_cast<Title*>(editedVisual_.entry); }
};

}  // namespace

TEST(TitleSourceBin, ThroughJSONAndBack) {
    if (!T::haveProgram("python3"))
        GTEST_SKIP() << "python3 is not installed";
    T::TempDir dir;
    SXMediaPlayerStringAttribute style;
    std::unique_ptr<Title> title(Title::Create("Trail head", &style));
    ASSERT_TRUE(title);
    ASSERT_EQ(title->SetFrameRateAndScale(kRate, kScale), 0u);
    ASSERT_EQ(title->SetOriginalNumFrames(90), 0u);
    BinPtr bin(Bin::Create(title.get(), 1280, 720));
    ASSERT_TRUE(bin);
    EXPECT_TRUE(bin->RepresentsSourceBinAsset());
    EXPECT_EQ(bin->GetType(), 11u);
    EXPECT_FALSE(bin->EditingVisualEntry(title.get()));  // its own copy
    ASSERT_EQ(bin->SetTitleString("Trail end"), 0u);
    ASSERT_EQ(bin->SetTotalNumFrames(75), 0u);  // unlinked: the window follows
    std::string text;
    title->GetTitleString(&text);
    EXPECT_EQ(text, "Trail head");  // the caller's title is not touched

    const std::string file = dir.file("bin.json");
    NodePtr back = WrittenAsJson(bin.get(), file);
    ASSERT_TRUE(back);
    auto python = T::run({"python3", "-c", kPythonBin, file});
    ASSERT_EQ(python.exitCode, 0) << python.err;
    unsigned int shown = 0;
    ASSERT_EQ(bin->GetTotalNumPlayableFrames(&shown), 0u);
    char expected[200];
    std::snprintf(expected, sizeof expected, "%s 1 SXMediaPlayerPlayList %.9f 1 Trail end\n", Bin::kClassName,
                  75.0 / shown);
    EXPECT_EQ(python.out, expected);

    // The factory makes a bin of the same length and text.
    std::unique_ptr<SXMediaPlayerPlayList> made(SXMediaPlayerPlayList::Create(back.get(), nullptr, nullptr));
    auto* read = dynamic_cast<Bin*>(made.get());
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->ContentsValid());
    unsigned int frames = 0;
    ASSERT_EQ(read->GetTotalNumFrames(&frames), 0u);
    EXPECT_EQ(frames, 75u);
    ASSERT_EQ(read->GetTitleString(&text), 0u);
    EXPECT_EQ(text, "Trail end");
    // Read again into the same bin: the title it owned is deleted (the leak
    // checker of the sanitizer build sees one that is not).
    ASSERT_EQ(read->Deserialize(back.get()), 0u);
    ASSERT_EQ(read->GetTotalNumFrames(&frames), 0u);
    EXPECT_EQ(frames, 75u);

    // The clipboard has the title laid out for the bin's frame size; the
    // bin's own title is laid out for none again.
    OwnTitle peek;
    ASSERT_EQ(peek.Deserialize(back.get()), 0u);
    std::unique_ptr<SXMediaPlayerClipboardRepresentationPlayListEntry> clip(peek.ClipboardRepresentation());
    ASSERT_TRUE(clip);
    NodePtr clipNode(Node::Create());
    ASSERT_EQ(clip->Serialize(clipNode.get()), 0u);
    char* clipJson = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(clipNode.get());
    ASSERT_NE(clipJson, nullptr);
    std::string clipText = clipJson;
    cJSON_free(clipJson);
    clipText.erase(std::remove_if(clipText.begin(), clipText.end(), [](char c) { return std::isspace(c) != 0; }),
                   clipText.end());
    EXPECT_NE(clipText.find(R"("FrameWidthBaseline":{"UInt32":1280})"), std::string::npos) << clipText;
    unsigned int width = 9, height = 9;
    ASSERT_NE(peek.Owned(), nullptr);
    ASSERT_EQ(peek.Owned()->GetFrameSizeBaselines(&width, &height), 0u);
    EXPECT_EQ(width, 0u);
    EXPECT_EQ(height, 0u);
}

TEST(TitleSourceBin, OlderFormAndRefusals) {
    SXMediaPlayerStringAttribute style;
    std::unique_ptr<Title> title(Title::Create("Old", &style));
    ASSERT_TRUE(title);
    BinPtr bin(Bin::Create(title.get(), 320, 240));
    ASSERT_TRUE(bin);
    unsigned int frames = 0;
    ASSERT_EQ(bin->GetTotalNumFrames(&frames), 0u);
    BinPtr target(new Bin());
    ExpectStoredForms(bin.get(), target.get(), "SXMediaPlayerPlayListStoryboard");
    unsigned int read = 0;
    ASSERT_EQ(target->GetTotalNumFrames(&read), 0u);
    EXPECT_EQ(read, frames);
    // After a refused read the contents are not valid.
    EXPECT_EQ(target->Deserialize(NumberedNode(bin.get(), Bin::kClassName, 2, 1).get()), 5u);
    EXPECT_EQ(target->Deserialize(nullptr), 2u);
    NodePtr out(Node::Create());
    EXPECT_EQ(target->Serialize(out.get()), 1u);
    EXPECT_EQ(target->ClipboardRepresentation(), nullptr);
    EXPECT_EQ(bin->Serialize(nullptr), 2u);
    EXPECT_EQ(Bin::Create(nullptr, 320, 240), nullptr);
}
