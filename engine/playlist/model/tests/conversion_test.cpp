// Copies of playlists at the same or at new properties: titles and pictures
// keep their place in the frame, titles and solid colours their length in
// seconds, clips are trimmed against drift, sound follows its picture,
// attachments and associations are carried over; refusals and failures.
#include <cmath>
#include <memory>

#include "PlayListFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"

using namespace playlist_test;
using PlayList = SXMediaPlayerPlayList;
using Story = SXMediaPlayerPlayListStoryboard;
using Entry = SXMediaPlayerPlayListEntry;
using TitleEntry = SXMediaPlayerPlayListEntryVisualTitle;
using Node = SXMediaPlayerSerializationObject;

namespace {

constexpr unsigned int kRate = 1001, kScale = 30000;

double Seconds(PlayList* list, unsigned int frames) {
    unsigned int rate = 0, scale = 0;
    list->GetPlayRateAndScale(&rate, &scale);
    return static_cast<double>(frames) * rate / scale;
}

unsigned int TrackFrames(PlayList* list, unsigned int track, bool visual = true) {
    unsigned int frames = 0;
    list->ParsePlayList(PlayList::TRACK_TYPE_ALL, -1, true);
    if (visual)
        list->GetNumberOfPlayableFramesInPlayListTrackVisual(track, &frames, true);
    else
        list->GetNumberOfPlayableFramesInPlayListTrackAudible(track, &frames, true);
    return frames;
}

unsigned int OriginalFrames(Visual* e) {
    unsigned int frames = 0;
    e->GetOriginalNumFrames(&frames);
    return frames;
}

// A 1920x1080 storyboard at 29.97: clips with attached silences on the
// storyboard track, a title over the second clip, music-like silence
// alone on audible track 1.
std::unique_ptr<Story> MakeStory() {
    std::unique_ptr<Story> story(Story::Create(1920, 1080, kRate, kScale, 48000, 1.0));
    for (unsigned int i = 0; i < 3; ++i) {
        VisualPtr clip = Video(91, kRate, kScale);
        clip->SetAutoFit(Visual::AutoFitNone);
        clip->SetOrigin(300, 150);
        clip->SetScalingFactors(0.5, 0.75);
        AudiblePtr sound = Silence(91, kRate, kScale);
        unsigned int total = 0;
        story->GetTotalNumPlayableFrames(&total);
        EXPECT_EQ(story->SetPlayListEntryVisualAndAudibleAtPlayListFrameIndex(clip.get(), sound.get(), 0, 0, total,
                                                                              nullptr, nullptr),
                  0u);
    }
    SXMediaPlayerStringAttribute style;
    style.SetPixelHeight(60);
    std::unique_ptr<TitleEntry> title(TitleEntry::Create("Kavro", &style));
    title->SetFrameRateAndScale(kRate, kScale);
    title->SetOriginalNumFrames(60);
    title->SetOrigin(960, 540);
    EXPECT_EQ(story->PlayList::SetPlayListEntryVisualAtPlayListFrameIndex(title.get(), 1, 120, true, true, true, true,
                                                                          nullptr),
              0u);
    AudiblePtr music = Silence(150, kRate, kScale);
    EXPECT_EQ(story->SetPlayListEntryAudible(music.get(), 1, 0, true, nullptr), 0u);
    return story;
}

}  // namespace

TEST(Conversion, ConformingToANewSizeAndRate) {
    auto source = MakeStory();
    Story target;
    ASSERT_EQ(PlayList::Init(&target, source.get(), 1280, 720, 1001, 60000, 48000, 1.0), 0u);
    EXPECT_TRUE(target.IsInitialised());
    EXPECT_FALSE(target.PlayListPropertiesHaveChanged());
    unsigned int w = 0, h = 0, rate = 0, scale = 0;
    target.GetFrameDimensions(&w, &h);
    target.GetPlayRateAndScale(&rate, &scale);
    EXPECT_EQ(w, 1280u);
    EXPECT_EQ(rate * 60000ULL, 1001ULL * scale);

    // Pictures without auto-fit move and scale with the frame (2/3).
    Visual* clip = EntryAt(&target, 0, 1);
    double x = 0, y = 0, sx = 0, sy = 0;
    clip->GetOrigin(&x, &y);
    clip->GetScalingFactors(&sx, &sy);
    EXPECT_DOUBLE_EQ(x, 200.0);
    EXPECT_DOUBLE_EQ(y, 100.0);
    EXPECT_DOUBLE_EQ(sx, 0.5 * 2 / 3);
    EXPECT_DOUBLE_EQ(sy, 0.75 * 2 / 3);
    // The title keeps its place and relative size, and its length in
    // seconds (the storyboard track keeps its length: Q is 1 up to the
    // drift correction).
    unsigned int track = 0, index = 0;
    auto* title = static_cast<TitleEntry*>(EntryAt(&target, 1, 1));
    ASSERT_EQ(title->GetType(), Entry::TypeVisualTitle);
    title->GetOrigin(&x, &y);
    EXPECT_DOUBLE_EQ(x, 640.0);
    EXPECT_DOUBLE_EQ(y, 360.0);
    SXMediaPlayerStringAttribute style;
    float height = 0;
    title->GetStringAttribute(&style);
    style.GetPixelHeight(&height);
    EXPECT_FLOAT_EQ(height, 40.0f);
    const double q = Seconds(&target, TrackFrames(&target, 0)) / Seconds(source.get(), TrackFrames(source.get(), 0));
    EXPECT_NEAR(q, 1.0, 2.0 / 60);
    EXPECT_EQ(OriginalFrames(title), static_cast<unsigned int>(std::floor(60 * 2 * q + 0.5)));
    // The title still starts over the same moment of its clip.
    unsigned int start = 0, duration = 0;
    ASSERT_TRUE(target.GetTrackAndEntryIndicesFromInternalEntryAddress(title, &track, &index, true) == 0);
    ASSERT_EQ(target.GetEntryStartAndDurationVisual(track, index, &start, &duration, true), 0u);
    EXPECT_NEAR(Seconds(&target, start), Seconds(source.get(), 120), 1.0 / 59.94 + 1e-9);

    // Sound follows its picture and stays attached; the lone silence takes
    // the new time base.
    for (unsigned int i = 0; i < 3; ++i) {
        Visual* picture = EntryAt(&target, 0, i);
        Entry* partner = nullptr;
        ASSERT_EQ(target.GetAttachedPlayListEntry(picture, &partner), 0u);
        EXPECT_EQ(partner, AudibleAt(&target, 0, i));
        unsigned int pictureFrames = 0, soundFrames = 0;
        picture->GetNumPlayableFrames(rate, scale, &pictureFrames);
        static_cast<Audible*>(partner)->GetNumPlayablePlayListFrames(rate, scale, &soundFrames);
        EXPECT_EQ(soundFrames, pictureFrames);
    }
    EXPECT_NEAR(Seconds(&target, TrackFrames(&target, 1, false)), Seconds(source.get(), 150) * q, 2.0 / 59.94);
}

TEST(Conversion, CopyKeepsEverythingInPlace) {
    auto source = MakeStory();
    Story copy;
    ASSERT_EQ(PlayList::Init(&copy, source.get()), 0u);
    EXPECT_EQ(Shape(&copy, 0), Shape(source.get(), 0));
    EXPECT_EQ(Shape(&copy, 1), Shape(source.get(), 1));
    EXPECT_EQ(AudibleShape(&copy, 0), AudibleShape(source.get(), 0));
    EXPECT_EQ(AudibleShape(&copy, 1), AudibleShape(source.get(), 1));
    EXPECT_EQ(OriginalFrames(EntryAt(&copy, 1, 1)), 60u);
    for (unsigned int i = 0; i < 3; ++i) {
        double out = 0;
        EntryAt(&copy, 0, i)->GetNormalizedPointOut(&out);
        EXPECT_EQ(out, 1.0);
    }
    // Refusals change nothing.
    EXPECT_EQ(PlayList::Init(&copy, source.get()), 8u);
    EXPECT_EQ(PlayList::Init(nullptr, source.get()), 2u);
    Story empty, other;
    EXPECT_EQ(PlayList::Init(&other, &empty), 2u);
    EXPECT_EQ(PlayList::Init(&other, source.get(), 0, 720, 1, 30, 0, 1.0), 2u);
    EXPECT_EQ(PlayList::Init(&other, source.get(), 1280, 720, 1, 0, 0, 1.0), 2u);
    EXPECT_FALSE(other.IsInitialised());
    // A sample rate of 0 is accepted for the target.
    EXPECT_EQ(PlayList::Init(&other, source.get(), 1280, 720, kRate, kScale, 0, 1.0), 0u);
}

TEST(Conversion, SizeOnlyMovesWithoutRetiming) {
    auto source = MakeStory();
    Story target;
    ASSERT_EQ(PlayList::Init(&target, source.get(), 960, 540, kRate, kScale, 48000, 1.0), 0u);
    EXPECT_EQ(Shape(&target, 0), Shape(source.get(), 0));
    EXPECT_EQ(OriginalFrames(EntryAt(&target, 1, 1)), 60u);
    double x = 0, y = 0;
    EntryAt(&target, 1, 1)->GetOrigin(&x, &y);
    EXPECT_DOUBLE_EQ(x, 480.0);
    EntryAt(&target, 0, 0)->GetOrigin(&x, &y);
    EXPECT_DOUBLE_EQ(y, 75.0);
}

TEST(Conversion, ClipsAreTrimmedAgainstDriftButNotShortOnes) {
    // Ten clips of 95 frames at 29.97 become 25 frames per second: each
    // rounds down to 79 frames, which would lose four frames in all; the
    // correction lengthens some clips by a frame.
    auto source = MakePlayList(kRate, kScale);
    for (int i = 0; i < 10; ++i) {
        VisualPtr clip = Video(100, kRate, kScale);
        clip->SetNormalizedPointOut(0.95);  // room to lengthen as well as shorten
        Append(source.get(), 0, {clip.get()});
    }
    TestPlayList target;
    ASSERT_EQ(PlayList::Init(&target, source.get(), 640, 360, 1, 25, 48000, 1.0), 0u);
    const double before = Seconds(source.get(), TrackFrames(source.get(), 0));
    const double after = Seconds(&target, TrackFrames(&target, 0));
    EXPECT_LE(std::fabs(after - before), 1.0 / 25 + 1e-9) << before << " s became " << after << " s";
    int lengthened = 0;
    for (unsigned int i = 0; i < 10; ++i) {
        double out = 0;
        EntryAt(&target, 0, i)->GetNormalizedPointOut(&out);
        lengthened += out > 0.95;
        double sourceOut = 0;
        EntryAt(source.get(), 0, i)->GetNormalizedPointOut(&sourceOut);
        EXPECT_EQ(sourceOut, 0.95);  // the source is left as it was
    }
    EXPECT_GE(lengthened, 2);

    // A clip of 0.4 s is never trimmed.
    auto shorts = MakePlayList(kRate, kScale);
    for (int i = 0; i < 10; ++i) {
        VisualPtr clip = Video(12, kRate, kScale);
        Append(shorts.get(), 0, {clip.get()});
    }
    TestPlayList shortTarget;
    ASSERT_EQ(PlayList::Init(&shortTarget, shorts.get(), 640, 360, 1, 25, 48000, 1.0), 0u);
    for (unsigned int i = 0; i < 10; ++i) {
        double out = 0;
        EntryAt(&shortTarget, 0, i)->GetNormalizedPointOut(&out);
        EXPECT_EQ(out, 1.0);
    }
}

namespace {

// Sets every "FrameRate" value of the tree to 0.
void ZeroFrameRates(Node* node) {
    Node::PropertyMap props;
    if (node->GetMap(&props) != 0)
        return;
    for (auto& [name, child] : props) {
        if (name == "FrameRate")
            child->SetUInt32(0);
        else
            ZeroFrameRates(child);
    }
}

}  // namespace

TEST(Conversion, EntriesWithoutTimeBaseEndIt) {
    // A title read from a node whose rate is 0 cannot keep its length in
    // seconds: the conversion ends with 5 and the target is left clear.
    VisualPtr title = Title(30, kRate, kScale);
    std::unique_ptr<Node> node(Node::Create());
    ASSERT_EQ(title->Serialize(node.get()), 0u);
    ZeroFrameRates(node.get());
    VisualPtr broken(Visual::Create(node.get()));
    ASSERT_TRUE(broken);
    unsigned int rate = 9, scale = 9;
    broken->GetFrameRateAndScale(&rate, &scale);
    ASSERT_EQ(rate, 0u);
    auto source = MakePlayList(kRate, kScale);
    VisualPtr clip = Video(30, kRate, kScale);
    Append(source.get(), 0, {clip.get()});
    ASSERT_EQ(source->SetPlayListEntryVisual(broken.get(), 1, 0, false, nullptr), 0u);
    TestPlayList target;
    EXPECT_EQ(PlayList::Init(&target, source.get(), 1280, 720, kRate, kScale, 48000, 1.0), 5u);
    unsigned int w = 9, h = 9, count = 0;
    target.GetFrameDimensions(&w, &h);
    EXPECT_EQ(w, 0u);
    EXPECT_NE(target.GetNumVisualTrackEntries(0, &count), 0u);
}
