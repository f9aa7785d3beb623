// Suggested output properties from clips that ffmpeg makes (rates as ffprobe
// reads them, sizes from HD to 4K), the choice among several sizes, rate
// limits, the staging and standard-rate tables, and the queries around them.
#include <cmath>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "PlayListFixtures.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/testing/Support.h"

using namespace playlist_test;
using PlayList = SXMediaPlayerPlayList;
using VideoEntry = SXMediaPlayerPlayListEntryVisualVideo;
using kavro::testing::TempDir;

namespace {

struct Suggestion {
    unsigned int width = 0, height = 0, rate = 0, scale = 0, sampleRate = 0;
    double aspect = 0;
    bool changed = false;
    unsigned int status = 99;
    bool operator==(const Suggestion& o) const {
        return width == o.width && height == o.height && rate == o.rate && scale == o.scale;
    }
};

std::ostream& operator<<(std::ostream& os, const Suggestion& s) {
    return os << s.width << "x" << s.height << " " << s.rate << "/" << s.scale << " (status " << s.status << ")";
}

Suggestion Playback(PlayList* list, unsigned int aw, unsigned int ah) {
    Suggestion s;
    s.status = list->SuggestOptimalPlaybackProperties(aw, ah, &s.width, &s.height, &s.rate, &s.scale, &s.sampleRate,
                                                      &s.aspect, &s.changed, SXMediaPlayerEnums::ResolutionSet{});
    return s;
}

struct Limits {
    unsigned int aw = 0, ah = 0, minW = 0, minH = 0, minRate = 0, minScale = 0, maxW = 0, maxH = 0, maxRate = 0,
                 maxScale = 0;
};

Suggestion Optimal(PlayList* list, const Limits& l) {
    Suggestion s;
    s.status = list->SuggestOptimalProperties(
        l.aw, l.ah, l.minW, l.minH, l.minRate, l.minScale, l.maxW, l.maxH, l.maxRate, l.maxScale, &s.width, &s.height,
        &s.rate, &s.scale, &s.sampleRate, &s.aspect, &s.changed, SXMediaPlayerEnums::ResolutionSet{});
    return s;
}

Suggestion Expect(unsigned int w, unsigned int h, unsigned int rate, unsigned int scale) {
    Suggestion s;
    s.width = w;
    s.height = h;
    s.rate = rate;
    s.scale = scale;
    return s;
}

class Suggestions : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (kavro::testing::haveProgram("ffmpeg") && kavro::testing::haveProgram("ffprobe"))
            dir_ = new TempDir;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        clips_.clear();
    }
    void SetUp() override {
        if (!dir_)
            GTEST_SKIP() << "ffmpeg is not installed";
    }

    // An H.264 clip (made once per size, rate and length).
    static std::string Clip(const std::string& size, const std::string& rate, int frames) {
        const std::string key = size + "@" + rate + "#" + std::to_string(frames);
        auto it = clips_.find(key);
        if (it != clips_.end())
            return it->second;
        std::string name = key;
        for (char& c : name) {
            if (c == '/' || c == '@' || c == '#')
                c = '_';
        }
        const std::string path = dir_->file(name + ".mp4");
        const bool made = kavro::testing::ffmpeg({"-f", "lavfi", "-i", "color=c=gray:size=" + size + ":rate=" + rate,
                                                  "-frames:v", std::to_string(frames), "-c:v", "libx264", "-preset",
                                                  "ultrafast", "-pix_fmt", "yuv420p", path});
        EXPECT_TRUE(made) << key;
        return clips_[key] = made ? path : "";
    }

    static VisualPtr ClipEntry(const std::string& size, const std::string& rate, int frames) {
        const std::string path = Clip(size, rate, frames);
        VisualPtr entry(VideoEntry::Create(path));
        EXPECT_TRUE(entry) << path;
        return entry;
    }

    static TempDir* dir_;
    static std::map<std::string, std::string> clips_;
};

TempDir* Suggestions::dir_ = nullptr;
std::map<std::string, std::string> Suggestions::clips_;

}  // namespace

TEST_F(Suggestions, ClipsOfEveryRateAndSize) {
    struct Case {
        const char* size;
        const char* rate;         // as ffmpeg is given it
        unsigned int snapped[2];  // the standard rate ffprobe's rate snaps to
        Suggestion expected;      // at 16:9
    } cases[] = {
        {"1920x1080", "24000/1001", {1001, 24000}, Expect(1920, 1080, 1001, 24000)},
        {"1920x1080", "25", {1, 25}, Expect(1920, 1080, 1, 25)},
        {"1440x1080", "30000/1001", {1001, 30000}, Expect(1440, 812, 1001, 30000)},
        // A clip of 30 frames a second plays at its own time base (as the
        // clip gives it), not the standard 29.97 it snaps to.
        {"1920x1080", "30", {1001, 30000}, Expect(1920, 1080, 512, 15360)},
        {"1920x1080", "50", {1, 50}, Expect(1920, 1080, 1, 50)},
        {"1920x1080", "60000/1001", {1001, 60000}, Expect(1920, 1080, 1001, 60000)},
        // Above 59.9 frames per second the rate is capped.
        {"1920x1080", "120000/1001", {1001, 120000}, Expect(1920, 1080, 1001, 60000)},
        // From 2700 pixels wide: multiples of 25 become 25, of 48 23.976,
        // anything else above 30 becomes 29.97.
        {"2704x1520", "30000/1001", {1001, 30000}, Expect(2704, 1520, 1001, 30000)},
        {"3840x2160", "24000/1001", {1001, 24000}, Expect(3840, 2160, 1001, 24000)},
        {"3840x2160", "25", {1, 25}, Expect(3840, 2160, 1, 25)},
        {"3840x2160", "50", {1, 50}, Expect(3840, 2160, 1, 25)},
        {"3840x2160", "60000/1001", {1001, 60000}, Expect(3840, 2160, 1001, 30000)},
        {"3840x2160", "120000/1001", {1001, 120000}, Expect(3840, 2160, 1001, 30000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " at " << c.rate);
        const std::string path = Clip(c.size, c.rate, 4);
        // ffprobe's rate snaps to the table's standard rate.
        const std::string fraction = kavro::testing::probeStream(path, "v:0")["r_frame_rate"];
        const double fps =
            std::stod(fraction.substr(0, fraction.find('/'))) / std::stod(fraction.substr(fraction.find('/') + 1));
        auto standard = PlayList::playListRateScaleMap.upper_bound(fps);
        ASSERT_NE(standard, PlayList::playListRateScaleMap.end());
        EXPECT_EQ(standard->second.rate, c.snapped[0]) << fraction;
        EXPECT_EQ(standard->second.scale, c.snapped[1]) << fraction;

        auto list = MakePlayList(1001, 30000);
        VisualPtr clip = ClipEntry(c.size, c.rate, 4);
        ASSERT_TRUE(clip);
        Append(list.get(), 0, {clip.get()});
        const Suggestion s = Playback(list.get(), 16, 9);
        EXPECT_EQ(s.status, 0u);
        EXPECT_EQ(s, c.expected);
        EXPECT_TRUE(s.changed);
        EXPECT_EQ(s.sampleRate, 48000u);
        EXPECT_EQ(s.aspect, 1.0);
    }
}

// Clips that share one time base within half a per cent of the standard
// rate suggested play at their own rate (ffprobe's), in both suggestions;
// clips of two rates, a rate well apart from the suggestion (half the
// frames of a fast 4K clip) or one above a maximum keep the standard rate.
TEST_F(Suggestions, OneClipRateNearTheSuggestionIsTheClipsOwn) {
    const struct {
        std::vector<std::pair<const char*, const char*>> clips;  // size, rate
        // ffprobe's rate of the first clip that each suggestion equals
        // (playback, optimal), or "": the standard 30000/1001
        const char *playback, *optimal;
    } cases[] = {
        {{{"1920x1080", "30"}}, "30/1", "30/1"},
        {{{"1920x1080", "30"}, {"1280x720", "30"}}, "30/1", "30/1"},
        {{{"1920x1080", "30"}, {"1920x1080", "30000/1001"}}, "", ""},
        // The playback suggestion halves a fast 4K clip's rate; the
        // optimal one keeps it.
        {{{"3840x2160", "60"}}, "", "60/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clips.size() << " clips, the first at " << c.clips[0].second);
        auto list = MakePlayList(1001, 30000);
        for (const auto& [size, rate] : c.clips) {
            VisualPtr clip = ClipEntry(size, rate, 4);
            ASSERT_TRUE(clip);
            Append(list.get(), 0, {clip.get()});
        }
        const std::string probed =
            kavro::testing::probeStream(Clip(c.clips[0].first, c.clips[0].second, 4), "v:0")["r_frame_rate"];
        const struct {
            Suggestion s;
            std::string fraction;
        } answers[] = {{Playback(list.get(), 16, 9), c.playback}, {Optimal(list.get(), Limits{}), c.optimal}};
        for (const auto& a : answers) {
            SCOPED_TRACE(a.fraction);
            double fps = 30000.0 / 1001;
            if (!a.fraction.empty()) {
                ASSERT_EQ(probed, a.fraction);
                fps = std::stod(probed.substr(0, probed.find('/'))) / std::stod(probed.substr(probed.find('/') + 1));
            }
            EXPECT_EQ(a.s.status, 0u);
            ASSERT_GT(a.s.rate, 0u);
            EXPECT_DOUBLE_EQ(double(a.s.scale) / a.s.rate, fps) << a.s;
            EXPECT_TRUE(a.s.changed);
        }
    }
    // A maximum of 29.97 keeps a 30 fps clip's suggestion under it.
    auto list = MakePlayList(1001, 30000);
    VisualPtr clip = ClipEntry("1920x1080", "30", 4);
    ASSERT_TRUE(clip);
    Append(list.get(), 0, {clip.get()});
    Limits l;
    l.maxRate = 1001;
    l.maxScale = 30000;
    EXPECT_EQ(Optimal(list.get(), l), Expect(1920, 1080, 1001, 30000));
}

TEST_F(Suggestions, AspectFitAndDegenerateAspects) {
    auto list = MakePlayList(1001, 30000);
    VisualPtr clip = ClipEntry("1440x1080", "30000/1001", 4);
    ASSERT_TRUE(clip);
    Append(list.get(), 0, {clip.get()});
    EXPECT_EQ(Playback(list.get(), 4, 3), Expect(1440, 1080, 1001, 30000));
    // A zero aspect side (a first video of size 0) fits nothing instead of
    // dividing by zero.
    EXPECT_EQ(Playback(list.get(), 0, 9), Expect(1440, 1080, 1001, 30000));
    EXPECT_EQ(Playback(list.get(), 16, 0), Expect(1440, 1080, 1001, 30000));
    Limits l;
    l.aw = 16;
    l.ah = 9;
    EXPECT_EQ(Optimal(list.get(), l), Expect(1440, 812, 1001, 30000));
}

TEST_F(Suggestions, ExtremeAspectsAndTinyMaximaGiveSizesAPlayListTakes) {
    auto list = MakePlayList(1001, 30000);
    VisualPtr clip = ClipEntry("1920x1080", "30000/1001", 4);
    ASSERT_TRUE(clip);
    Append(list.get(), 0, {clip.get()});
    // A picture wider than 16 bits, as a PNG still (at the playlist's rate).
    const std::string wide = dir_->file("wide.png");
    ASSERT_TRUE(kavro::testing::ffmpeg(
        {"-f", "lavfi", "-i", "color=c=gray:size=65530x2", "-frames:v", "1", "-update", "1", wide}));
    auto widePicture = MakePlayList(1001, 30000);
    VisualPtr still(SXMediaPlayerPlayListEntryVisualStillImageSet::Create({wide}, 1001, 30000));
    ASSERT_TRUE(still);
    Append(widePicture.get(), 0, {still.get()});

    constexpr unsigned int kMax = 4294967295u;
    struct Case {
        const char* what;
        PlayList* list;
        bool optimal;  // SuggestOptimalProperties, else SuggestOptimalPlaybackProperties
        Limits limits;
        unsigned int width, height;
    } cases[] = {
        // The largest aspect sides are a square: the answer of 1:1.
        {"square of the largest sides", list.get(), false, {kMax, kMax}, 1088, 1080},
        {"square of the largest sides", list.get(), true, {kMax, kMax}, 1088, 1080},
        {"1:1", list.get(), true, {1, 1}, 1088, 1080},
        // Aspects no picture can keep: the smallest side a playlist takes.
        {"widest aspect", list.get(), false, {kMax, 1}, 1920, 4},
        {"widest aspect", list.get(), true, {kMax, 1}, 1920, 4},
        {"tallest aspect", list.get(), false, {1, kMax}, 16, 1080},
        {"tallest aspect", list.get(), true, {1, kMax}, 16, 1080},
        // Maxima below the rounding step: the smallest size.
        {"maximum 1 x 1", list.get(), true, {0, 0, 0, 0, 0, 0, 1, 1}, 16, 4},
        {"maximum 4 x 4", list.get(), true, {0, 0, 0, 0, 0, 0, 4, 4}, 16, 4},
        {"maximum 7 x 3", list.get(), true, {0, 0, 0, 0, 0, 0, 7, 3}, 16, 4},
        {"maximum 7 x 7, widest aspect", list.get(), true, {kMax, 1, 0, 0, 0, 0, 7, 7}, 16, 4},
        // Rounding a side near 65536 up must not wrap past 16 bits.
        {"65530 wide", widePicture.get(), false, {}, 65520, 4},
        {"65530 wide", widePicture.get(), true, {}, 65520, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << (c.optimal ? " (optimal)" : " (playback)"));
        const Suggestion s = c.optimal ? Optimal(c.list, c.limits) : Playback(c.list, c.limits.aw, c.limits.ah);
        EXPECT_EQ(s.status, 0u);
        EXPECT_EQ(s, Expect(c.width, c.height, 1001, 30000));
        // The suggestion is a size a playlist can be made at.
        TestPlayList made;
        EXPECT_EQ(PlayList::Init(&made, s.width, s.height, s.rate, s.scale, 48000, 1.0), 0u);
    }
}

TEST_F(Suggestions, WithoutPicturesTheDefaultsAndTheirChecks) {
    auto list = MakePlayList(1, 30);
    VisualPtr title = Title(30), colour = Colour(30);
    Append(list.get(), 0, {title.get(), colour.get()});
    for (bool optimal : {false, true}) {
        SCOPED_TRACE(optimal);
        Limits l;
        l.aw = 16;
        l.ah = 9;
        const Suggestion s = optimal ? Optimal(list.get(), l) : Playback(list.get(), 16, 9);
        EXPECT_EQ(s.status, 0u);
        EXPECT_EQ(s, Expect(1920, 1080, 1001, 30000));
        EXPECT_TRUE(s.changed);
    }
    // Null outputs and codes outside the sets write nothing.
    unsigned int w = 7;
    unsigned int h = 0, r = 0, sc = 0, sr = 0;
    double a = 0;
    bool changed = false;
    EXPECT_EQ(list->SuggestOptimalPlaybackProperties(16, 9, &w, &h, &r, &sc, &sr, &a, nullptr, {}), 2u);
    SXMediaPlayerEnums::ResolutionSet bad{SXMediaPlayerEnums::RESOLUTION_EIGHTH, SXMediaPlayerEnums::RESOLUTION_FULL};
    EXPECT_EQ(list->SuggestOptimalPlaybackProperties(16, 9, &w, &h, &r, &sc, &sr, &a, &changed, bad), 2u);
    bad = {SXMediaPlayerEnums::RESOLUTION_FULL, SXMediaPlayerEnums::RESOLUTION_HALF};
    EXPECT_EQ(list->SuggestOptimalPlaybackProperties(16, 9, &w, &h, &r, &sc, &sr, &a, &changed, bad), 2u);
    EXPECT_EQ(w, 7u);
}

TEST_F(Suggestions, TheMostUsedSizeUnlessABigOneCoversAQuarter) {
    // 4K for 10 % of the playlist, 2.7K for 20 %, 720p for 15 %, the rest a
    // solid colour.
    auto list = MakePlayList(1001, 30000);
    VisualPtr uhd = ClipEntry("3840x2160", "30000/1001", 10), mid = ClipEntry("2704x1520", "30000/1001", 20),
              hd = ClipEntry("1280x720", "30000/1001", 15), rest = Colour(55, 1001, 30000);
    ASSERT_TRUE(uhd && mid && hd);
    Append(list.get(), 0, {uhd.get(), mid.get(), hd.get(), rest.get()});
    EXPECT_EQ(Optimal(list.get(), Limits{}), Expect(1280, 720, 1001, 30000));

    // Without the 720p clip the 4K one stays chosen; the 2.7K clip covering
    // a quarter takes over.
    auto two = MakePlayList(1001, 30000);
    VisualPtr longer = ClipEntry("2704x1520", "30000/1001", 30);
    Append(two.get(), 0, {uhd.get(), mid.get(), rest.get()});
    EXPECT_EQ(Optimal(two.get(), Limits{}), Expect(3840, 2160, 1001, 30000));
    auto three = MakePlayList(1001, 30000);
    Append(three.get(), 0, {uhd.get(), longer.get(), rest.get()});
    EXPECT_EQ(Optimal(three.get(), Limits{}), Expect(2704, 1520, 1001, 30000));
    // 2704 wide at 16:9: 1521 high before rounding, 1520 after.
    Limits l;
    l.aw = 16;
    l.ah = 9;
    EXPECT_EQ(Optimal(three.get(), l), Expect(2704, 1520, 1001, 30000));
    // A maximum size scales the choice down, keeping its shape.
    l.maxW = 1920;
    l.maxH = 1080;
    EXPECT_EQ(Optimal(three.get(), l), Expect(1920, 1080, 1001, 30000));
}

TEST_F(Suggestions, RateLimits) {
    auto fast = MakePlayList(1001, 30000);
    VisualPtr clip = ClipEntry("1920x1080", "120000/1001", 4);
    ASSERT_TRUE(clip);
    Append(fast.get(), 0, {clip.get()});
    auto normal = MakePlayList(1001, 30000);
    VisualPtr ntsc = ClipEntry("1920x1080", "30000/1001", 4);
    Append(normal.get(), 0, {ntsc.get()});
    struct Case {
        const char* what;
        PlayList* list;
        Limits limits;
        unsigned int status;
        unsigned int rate, scale;
    } cases[] = {
        {"119.88 under 29.97", fast.get(), {0, 0, 0, 0, 0, 0, 0, 0, 1001, 30000}, 0, 1001, 30000},
        {"119.88 under 59.94", fast.get(), {0, 0, 0, 0, 0, 0, 0, 0, 1001, 60000}, 0, 1001, 60000},
        {"29.97 over 48", normal.get(), {0, 0, 0, 0, 1, 48, 0, 0, 0, 0}, 0, 1001, 60000},
        // A minimum of billions of frames per second stops at the highest
        // standard rate instead of doubling for ever.
        {"huge minimum", normal.get(), {0, 0, 0, 0, 1, 4000000000u, 0, 0, 0, 0}, 0, 1001, 240000},
        {"23.976 to 29.97 accepted", normal.get(), {0, 0, 0, 0, 1001, 24000, 0, 0, 1001, 30000}, 0, 1001, 30000},
        {"minimum above maximum", normal.get(), {0, 0, 0, 0, 1001, 60000, 0, 0, 1001, 30000}, 2, 0, 0},
        {"maximum below 30", normal.get(), {0, 0, 0, 0, 0, 0, 0, 0, 1001, 24000}, 2, 0, 0},
        {"minimum below 24", normal.get(), {0, 0, 0, 0, 1, 20, 0, 0, 0, 0}, 2, 0, 0},
        {"maximum size below minimum", normal.get(), {0, 0, 1920, 1080, 0, 0, 1280, 720, 0, 0}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Suggestion s = Optimal(c.list, c.limits);
        EXPECT_EQ(s.status, c.status);
        EXPECT_EQ(s.rate, c.rate);
        EXPECT_EQ(s.scale, c.scale);
    }
}

TEST(StagingRates, TablesOfBaseAndStandardRates) {
    struct Staging {
        double f;
        unsigned int expected;
    } staging[] = {{10.0, 24},  {12.5, 25}, {14.0, 30},  {20.0, 20},  {23.976, 24}, {25.0, 25}, {29.97, 30},
                   {47.95, 24}, {50.0, 25}, {59.94, 30}, {100.0, 25}, {119.88, 30}, {240.0, 30}};
    for (const Staging& s : staging) {
        SCOPED_TRACE(s.f);
        EXPECT_EQ(CalculateStagingFPSDiscrete(s.f, static_cast<unsigned int>(std::ceil(s.f))), s.expected);
    }
    struct Distilled {
        unsigned int n, rate, scale;
    } distilled[] = {
        {25, 1001, 25000},      {16, 1000, 12500}, {7, 1, 7},         {12, 1, 12},       {14, 1, 15},
        {24, 1001, 24000},      {50, 1001, 50000}, {60, 1001, 60000}, {80, 1001, 80000}, {240, 1001, 240000},
        {4000000, 1001, 240000}};
    for (const Distilled& d : distilled) {
        SCOPED_TRACE(d.n);
        unsigned int rate = 0, scale = 0;
        EXPECT_EQ(DistillFPSDiscrete(d.n, &rate, &scale), d.rate);
        EXPECT_EQ(rate, d.rate);
        EXPECT_EQ(scale, d.scale);
    }
    unsigned int scale = 0;
    EXPECT_EQ(DistillFPSDiscrete(30, nullptr, &scale), 1001u);
    EXPECT_EQ(scale, 30000u);
    EXPECT_EQ(DistillFPSDiscrete(30, nullptr, nullptr), 0u);
}

TEST(PlayListQueries, EmptinessAndStreams) {
    auto list = MakePlayList();
    EXPECT_TRUE(list->IsEmpty());
    // Placeholders alone: a colour placed at frame 20 leaves one before it,
    // then goes again.
    VisualPtr colour = Colour(10);
    ASSERT_EQ(list->SetPlayListEntryVisualAtPlayListFrameIndex(colour.get(), 0, 20, true, true, true, true, nullptr),
              0u);
    AudiblePtr silence = Silence(10);
    ASSERT_EQ(list->SetPlayListEntryAudibleAtPlayListFrameIndex(silence.get(), 0, 20, true, true, true, true, nullptr),
              0u);
    EXPECT_FALSE(list->IsEmpty());
    ASSERT_EQ(list->RemovePlayListEntryVisual(0, 1, true), 0u);
    EXPECT_FALSE(list->IsEmpty());  // the user's silence is still there
    ASSERT_EQ(list->RemovePlayListEntryAudible(0, 1, true), 0u);
    EXPECT_TRUE(list->IsEmpty());

    unsigned int streams = 9;
    EXPECT_EQ(list->GetNumberOfVideoStreams(&streams), 0u);
    EXPECT_EQ(streams, 1u);  // the placeholder's
    EXPECT_EQ(list->GetNumberOfVideoStreams(nullptr), 2u);
    TestPlayList uninitialised;
    EXPECT_EQ(uninitialised.GetNumberOfVideoStreams(&streams), 1u);

    unsigned int w = 5, h = 5;
    EXPECT_EQ(list->GetLargestSourceVideoDimensions(&w, &h), 0u);
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(h, 0u);
    EXPECT_FALSE(list->PlayListVisualContentsRequireScaling());
    EXPECT_FALSE(list->PlayListVisualContentsSuggestOpticalFlowProcessing());
}

TEST_F(Suggestions, LargestSourcesScalingAndOpticalFlow) {
    auto list = MakePlayList(1001, 30000);
    VisualPtr wide = ClipEntry("1920x1080", "30000/1001", 4), tall = ClipEntry("1440x1080", "60000/1001", 4);
    ASSERT_TRUE(wide && tall);
    Append(list.get(), 0, {wide.get(), tall.get()});
    unsigned int w = 0, h = 0;
    EXPECT_EQ(list->GetLargestSourceVideoDimensions(&w, nullptr), 0u);
    EXPECT_EQ(list->GetLargestSourceVideoDimensions(nullptr, &h), 0u);
    EXPECT_EQ(w, 1920u);
    EXPECT_EQ(h, 1080u);
    Suggestion best;
    EXPECT_EQ(list->PropertiesOfHighestResolutionVideo(&best.width, &best.height, &best.rate, &best.scale,
                                                       &best.sampleRate, &best.aspect, &best.changed),
              0u);
    // The later picture at least as high takes over.
    EXPECT_EQ(best, Expect(1440, 1080, 1001, 60000));
    // Fitted into 640x360, both pictures are scaled.
    EXPECT_TRUE(list->PlayListVisualContentsRequireScaling());
    // 59.94 material in a 29.97 playlist suggests optical flow only while
    // conforming by optical flow.
    EXPECT_FALSE(list->PlayListVisualContentsSuggestOpticalFlowProcessing());
    list->SetOpticallyFlowConform(true);
    EXPECT_TRUE(list->PlayListVisualContentsSuggestOpticalFlowProcessing());
}
