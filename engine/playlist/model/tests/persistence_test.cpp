// The playlist's persisted form: random storyboards of every entry kind
// written to JSON (checked with Python's json), read back and compared frame
// by frame; moved media files and fonts; and the reader's refusals, the
// mended ones included (zero time base, oversized track numbers, fonts and
// clips that are FIFOs).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <sstream>

#include "PlayListFixtures.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoAudible.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/playlist/SXMediaPlayerSerializationUtilities.h"
#include "kavro/testing/Support.h"

using namespace playlist_test;
using Node = SXMediaPlayerSerializationObject;
using NodePtr = std::unique_ptr<Node>;
using PlayList = SXMediaPlayerPlayList;
using PlayListPtr = std::unique_ptr<PlayList>;
using Story = SXMediaPlayerPlayListStoryboard;
using VideoEntry = SXMediaPlayerPlayListEntryVisualVideo;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using kavro::testing::TempDir;

namespace {

// The length of one frame is 1001 / 30000 of a second, which is 29.97 frames per second. MakeClip
// uses the same rate, so an untouched clip advances one source frame per playlist frame.
constexpr unsigned int kRate = 1001, kScale = 30000;

// A 29.97 frames per second H.264 clip with 48 kHz PCM sound.
std::string MakeClip(const TempDir& dir, const std::string& name, int frames) {
    const std::string path = dir.file(name);
    // The generated tone has no end of its own. The frame limit ends the picture and -shortest
    // then ends the sound with it.
    const bool made = kavro::testing::ffmpeg({"-f",        "lavfi",
                                              "-i",        "testsrc=size=96x54:rate=30000/1001",
                                              "-f",        "lavfi",
                                              "-i",        "sine=frequency=440:sample_rate=48000",
                                              "-frames:v", std::to_string(frames),
                                              "-shortest", "-c:v",
                                              "libx264",   "-preset",
                                              "ultrafast", "-pix_fmt",
                                              "yuv420p",   "-c:a",
                                              "pcm_s16le", path});
    // An empty path reports failure. SetUp turns it into a failed test instead of letting later
    // code run on a missing file.
    return made ? path : "";
}

// One text line per layer of every visual record and every node of every
// audible record, frame by frame.
std::string Digest(PlayList* list) {
    // The background node has a new GUID each time: only entries' GUIDs
    // are compared.
    std::set<std::string> entries;
    for (unsigned int t = 0; t < 16; ++t) {
        unsigned int count = 0;
        // A status other than 0 means that there is no such track. The loop goes on, because the
        // tracks in use need not be adjacent.
        if (list->GetNumVisualTrackEntries(t, &count) == 0) {
            for (unsigned int i = 0; i < count; ++i)
                entries.insert(EntryAt(list, t, i)->GetGUID().Get());
        }
    }
    unsigned int total = 0;
    EXPECT_EQ(list->GetTotalNumPlayableFrames(&total), 0u);
    std::ostringstream out;
    // 17 significant digits tell any two different doubles apart, so a value that loses its last
    // bits on the way through JSON shows up as a difference.
    out.precision(17);
    SXMediaPlayerPlayListRenderInfoVisual visual;
    SXMediaPlayerPlayListRenderInfoAudible audible;
    for (unsigned int f = 0; f < total; ++f) {
        // Both records are reused for the whole timeline and must be emptied before every frame.
        visual.Clear(true);
        audible.Clear(true);
        EXPECT_EQ(list->GetFrameIndexRenderInfo(f, &visual, false, SXMediaPlayerEnums::RENDERQUALITY_PLAYBACK), 0u);
        EXPECT_EQ(list->GetAudioFrameIndexRenderInfoForOneVideoFrameByFrameIndex(f, &audible), 0u);
        out << "frame " << f << "\n";
        for (auto* n : visual.nodes) {
            // A GUID that belongs to no entry is written as a dash, which makes background nodes
            // of two playlists compare equal.
            out << " v" << n->GetType() << " " << (entries.count(n->entryGUID.Get()) ? n->entryGUID.Get() : "-") << " "
                << n->opacity << " " << n->originX << "," << n->originY << " " << n->scaleX << "," << n->scaleY;
            // The path is part of the line. A test that moves the media has to replace it in the
            // expected text.
            if (auto* v = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(n))
                out << " " << v->fileName << "@" << v->sourceFrameIndex;
            if (auto* t = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeTitle*>(n))
                out << " '" << t->titleText << "'";
            if (auto* c = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeSolidColor*>(n))
                out << " rgba " << c->red << " " << c->green << " " << c->blue << " " << c->alpha;
            out << "\n";
        }
        for (auto* n : audible.nodes) {
            out << " a " << n->fileName << " " << n->clipGUID.Get() << " " << n->startFrame << "+" << n->numFrames
                << " " << n->sampleRate << " " << n->dataFormat << " " << n->audioTrack << " " << n->clipGain << " "
                << n->startGain << ".." << n->endGain << "\n";
        }
    }
    return out.str();
}

// The GUIDs of every track's entries and, for each visual entry, its
// partner's GUID: "v0: g1>g2 g3 | a0: g2".
std::string Structure(PlayList* list) {
    std::ostringstream out;
    for (unsigned int t = 0; t < 16; ++t) {
        unsigned int count = 0;
        if (list->GetNumVisualTrackEntries(t, &count) != 0)
            continue;
        out << "v" << t << ":";
        for (unsigned int i = 0; i < count; ++i) {
            Visual* e = EntryAt(list, t, i);
            SXMediaPlayerPlayListEntry* partner = nullptr;
            out << " " << e->GetGUID().Get();
            // A status other than 0 is the ordinary answer for an entry without a partner, and
            // partner is then not used.
            if (list->GetAttachedPlayListEntry(e, &partner) == 0)
                out << ">" << partner->GetGUID().Get();
        }
        out << " | ";
    }
    for (unsigned int t = 0; t < 16; ++t) {
        unsigned int count = 0;
        if (list->GetNumAudibleTrackEntries(t, &count) != 0)
            continue;
        out << "a" << t << ":";
        for (unsigned int i = 0; i < count; ++i)
            out << " " << AudibleAt(list, t, i)->GetGUID().Get();
        out << " | ";
    }
    return out.str();
}

// The playlist-wide properties as one line.
std::string Properties(PlayList* list) {
    unsigned int width = 0, height = 0, rate = 0, scale = 0, sampleRate = 0, head = 0;
    double aspect = 0, in = 0, out = 0, r = 0, g = 0, b = 0, a = 0;
    bool conform = false;
    // The statuses of these getters are ignored. Every variable starts with a fixed value, so a
    // getter that fails shows as a difference between the two lines instead of as random text.
    list->GetFrameDimensions(&width, &height);
    list->GetPlayRateAndScale(&rate, &scale);
    list->GetAudioSampleRate(&sampleRate);
    list->GetPixelAspectRatio(&aspect);
    list->GetFrameIndexPlayHeadLocation(&head);
    list->GetNormalizedPointIn(&in);
    list->GetNormalizedPointOut(&out);
    list->GetBackgroundColor(&r, &g, &b, &a);
    list->GetOpticallyFlowConform(&conform);
    std::ostringstream s;
    s.precision(17);
    s << width << "x" << height << " " << rate << "/" << scale << " " << sampleRate << " " << aspect << " head " << head
      << " points " << in << ".." << out << " bg " << r << "," << g << "," << b << "," << a << " lock "
      << list->GetTemplateLockState() << " flow " << conform;
    return s.str();
}

// Compares two digests and reports the first frame that differs.
void ExpectSameRecords(const std::string& actual, const std::string& expected) {
    std::istringstream a(actual), e(expected);
    std::string lineA, lineE, frame;
    while (true) {
        // Both streams are read in each round, even if one has ended. This is how a text that is
        // merely shorter is told from an equal one.
        const bool moreA = static_cast<bool>(std::getline(a, lineA));
        const bool moreE = static_cast<bool>(std::getline(e, lineE));
        if (!moreA && !moreE)
            return;
        // Remembers the latest frame heading of the expected text, since the differing line itself
        // does not say which frame it belongs to.
        if (lineE.rfind("frame", 0) == 0)
            frame = lineE;
        if (moreA != moreE || lineA != lineE) {
            ADD_FAILURE() << "at " << frame << ":\n  read:     " << lineA << "\n  expected: " << lineE;
            return;
        }
    }
}

// The caller owns the returned node. A failed serialization is reported, but the node is still
// returned.
NodePtr Write(PlayList* list) {
    NodePtr node(Node::Create());
    EXPECT_EQ(list->Serialize(node.get()), 0u);
    return node;
}

// The node through its JSON text and back.
NodePtr ThroughJSON(Node* node, const std::string& file = "") {
    // Takes the real path through text instead of handing over the node directly, so values that
    // JSON cannot carry exactly would come to light. With a file name the same text is also saved
    // for an outside reader.
    char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node);
    EXPECT_NE(text, nullptr);
    // The expectation above does not end the function, so the null text has to be caught before it
    // is used.
    if (!text)
        return nullptr;
    if (!file.empty()) {
        EXPECT_TRUE(kavro::testing::writeFile(file, text));
    }
    NodePtr back(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text));
    // The text is allocated by the JSON code and must go back through its own release function,
    // after both the file and the new node have been made from it.
    cJSON_free(text);
    return back;
}

// A JSON document being edited: "base" is the playlist part of a storyboard
// node (or the node itself when it is a playlist node).
class Doc {
public:
    explicit Doc(Node* node) {
        char* text = SXMediaPlayerSerializationUtilities::SerializationObjectToJSONDump(node);
        root_ = cJSON_Parse(text);
        cJSON_free(text);
    }
    ~Doc() { cJSON_Delete(root_); }
    cJSON* Root() { return root_; }
    // A storyboard keeps the playlist's properties one level down, under BaseClass. cJSON answers
    // a lookup in a null object with null, so a node without that member falls through to the
    // root.
    cJSON* Base() {
        cJSON* props = cJSON_GetObjectItem(root_, "Properties");
        cJSON* base = cJSON_GetObjectItem(props, "BaseClass");
        return base ? base : root_;
    }
    cJSON* BaseProps() { return cJSON_GetObjectItem(Base(), "Properties"); }
    // Prints the edited tree and reads it back as a node. The tree stays with the Doc, so further
    // edits remain possible.
    NodePtr ToNode() {
        char* text = cJSON_Print(root_);
        NodePtr node(SXMediaPlayerSerializationUtilities::JSONDumpToSerializationObject(text));
        cJSON_free(text);
        return node;
    }

private:
    cJSON* root_ = nullptr;
};

// Renames member `from` of `object` to `to`.
void Rename(cJSON* object, const char* from, const char* to) {
    // Detaching hands the item to the caller without freeing it, and adding it again gives it back
    // to the tree under the new name. It becomes the last member, so the order of the members
    // changes.
    cJSON* item = cJSON_DetachItemFromObject(object, from);
    ASSERT_NE(item, nullptr) << from;
    cJSON_AddItemToObject(object, to, item);
}

// Stands in for a user who is asked where a missing file went, and gives the same answer every
// time. The count goes through a pointer owned by the test.
class FileNameAnswer : public GlobalCallerCallType_FileNameQuery_Procedure {
public:
    explicit FileNameAnswer(std::string answer, int* calls) : answer_(std::move(answer)), calls_(calls) {}
    void Call() override {
        ++*calls_;
        *replacement = answer_;
    }
    // Compares identity, so a duplicate does not count as equivalent to its original.
    bool Equivalent(GlobalCallerCallTypeBase* other) override { return other == this; }
    // The duplicate shares the counter, so calls made through a copy are counted as well. The
    // counter must outlive all copies.
    GlobalCallerCallType_FileNameQuery_Procedure* Duplicate() override { return new FileNameAnswer(answer_, calls_); }

private:
    std::string answer_;
    int* calls_;
};

// The counterpart for fonts. It answers with both a font name and a token, and the test looks for
// both in the restored titles.
class FontAnswer : public GlobalCallerCallType_FontPropertiesQuery_Procedure {
public:
    FontAnswer(std::string answer, int* calls) : answer_(std::move(answer)), calls_(calls) {}
    void Call() override {
        ++*calls_;
        *newFontName = answer_;
        *newFontToken = "token";
    }
    bool Equivalent(GlobalCallerCallTypeBase* other) override { return other == this; }
    GlobalCallerCallType_FontPropertiesQuery_Procedure* Duplicate() override { return new FontAnswer(answer_, calls_); }

private:
    std::string answer_;
    int* calls_;
};

class Persistence : public ::testing::Test {
protected:
    // The media files are made once for every case; a case that moves a
    // file works on its own copy.
    static void SetUpTestSuite() {
        if (!kavro::testing::haveProgram("ffmpeg") || !kavro::testing::haveProgram("python3"))
            return;
        media_ = new TempDir;
        sharedClip_ = MakeClip(*media_, "clip.mov", 90);
        sharedMusic_ = media_->file("music.wav");
        // Clearing the path marks the failure, as the empty result of MakeClip does for the clip.
        if (!kavro::testing::ffmpeg({"-f", "lavfi", "-i", "sine=frequency=220:sample_rate=48000:duration=3", "-c:a",
                                     "pcm_s16le", sharedMusic_}))
            sharedMusic_.clear();
    }
    static void TearDownTestSuite() {
        // Deleting null does nothing, so this also serves the run in which the tools were missing.
        delete media_;
        media_ = nullptr;
    }
    void SetUp() override {
        if (!media_)
            GTEST_SKIP() << "ffmpeg or python3 is not installed";
        ASSERT_FALSE(sharedClip_.empty());
        ASSERT_FALSE(sharedMusic_.empty());
        // Each case starts from the shared files. These are member copies, so UseOwnClip can
        // change the path for its own case alone.
        clip_ = sharedClip_;
        music_ = sharedMusic_;
    }
    // A copy of the clip in this case's own folder.
    void UseOwnClip() {
        clip_ = dir_.file("clip.mov");
        ASSERT_TRUE(kavro::testing::writeFile(clip_, kavro::testing::readFile(sharedClip_)));
    }

    std::unique_ptr<Story> NewStory() {
        return std::unique_ptr<Story>(Story::Create(640, 360, kRate, kScale, 48000, 1.0));
    }

    // A clip on visual track 0 with its sound on audible track 0, attached,
    // appended at the end of both tracks.
    void AddClip(Story* story, double in, double out, double speed, double transition) {
        std::unique_ptr<VideoEntry> video(VideoEntry::Create(clip_));
        ASSERT_TRUE(video);
        std::unique_ptr<ClipAudio> sound(ClipAudio::Create(clip_, 0));
        ASSERT_TRUE(sound);
        if (speed != 1.0) {
            ASSERT_EQ(video->SetSpeed(speed), 0u);
            ASSERT_EQ(sound->SetSpeed(speed), 0u);
        }
        ASSERT_EQ(video->SetNormalizedPointOut(out), 0u);
        ASSERT_EQ(video->SetNormalizedPointIn(in), 0u);
        ASSERT_EQ(sound->SetNormalizedPointOut(out), 0u);
        ASSERT_EQ(sound->SetNormalizedPointIn(in), 0u);
        // The dissolve is set on the picture alone; the sound entry gets none.
        if (transition > 0) {
            video->SetTransition(Dissolve(transition).get());
        }
        // The present count is the index after the last entry, so using it as the position
        // appends. Both start at 0 for the first clip.
        unsigned int visualCount = 0, audibleCount = 0;
        story->GetNumVisualTrackEntries(0, &visualCount);
        story->GetNumAudibleTrackEntries(0, &audibleCount);
        Visual* placedVideo = nullptr;
        Audible* placedSound = nullptr;
        // The list's own entry is returned through the last argument. The attachment below has to
        // name these placed entries and not the local ones, which are destroyed when the function
        // returns.
        ASSERT_EQ(story->SetPlayListEntryVisual(video.get(), 0, visualCount, true, &placedVideo), 0u);
        ASSERT_EQ(story->SetPlayListEntryAudible(sound.get(), 0, audibleCount, true, &placedSound), 0u);
        ASSERT_EQ(story->AttachPlayListEntryVisualAndAudible(placedVideo, placedSound), 0u);
    }

    // A random storyboard: clips with their sound (trimmed, retimed, joined
    // by dissolves), titles and solid colours above them, standalone music
    // and silences, and the playlist-wide flags.
    std::unique_ptr<Story> RandomStory(unsigned int seed) {
        std::mt19937 rng(seed);
        auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        auto story = NewStory();
        EXPECT_TRUE(story);
        // Gives 2 to 4 clips.
        const int clips = 2 + static_cast<int>(rng() % 3);
        const double speeds[] = {1.0, 2.0, 0.5};
        // The points leave at least the middle from 0.3 to 0.7 of each clip, so no entry becomes
        // empty. About half of the clips get a dissolve.
        for (int i = 0; i < clips; ++i) {
            AddClip(story.get(), uniform(0.0, 0.3), uniform(0.7, 1.0), speeds[rng() % 3],
                    rng() % 2 ? uniform(0.1, 0.4) : 0.0);
        }
        unsigned int count = 0;
        // The overlays go on track 2 while track 1 stays unused, so the written track numbers have
        // a gap that the reader must keep.
        for (unsigned int i = 0; i < 3; ++i) {
            VisualPtr overlay =
                rng() % 2 ? Title(20 + rng() % 40, kRate, kScale) : Colour(20 + rng() % 40, kRate, kScale);
            overlay->SetOrigin(uniform(0, 100), uniform(0, 50));
            story->GetNumVisualTrackEntries(2, &count);
            // The first overlay creates the track and is therefore placed at 0 outright; the
            // others are appended.
            EXPECT_EQ(story->SetPlayListEntryVisual(overlay.get(), 2, i == 0 ? 0 : count, true, nullptr), 0u);
        }
        // Create returns a list of entries for the file, and one is expected here. The check for
        // an empty list keeps a failure from turning into an invalid access.
        std::vector<Standalone::Ptr> music = Standalone::Create(music_);
        EXPECT_EQ(music.size(), 1u);
        if (!music.empty()) {
            music[0]->SetNormalizedMasterGain(0.5);
            EXPECT_EQ(story->SetPlayListEntryAudible(music[0].get(), 1, 0, true, nullptr), 0u);
        }
        AudiblePtr silence = Silence(15, kRate, kScale);
        story->GetNumAudibleTrackEntries(1, &count);
        EXPECT_EQ(story->SetPlayListEntryAudible(silence.get(), 1, count, true, nullptr), 0u);
        // The play head is set by frame index, so it needs the total, and that is known only after
        // all entries are placed.
        unsigned int total = 0;
        story->GetTotalNumPlayableFrames(&total);
        story->SetFrameIndexPlayHeadLocation(total / 3, false);
        story->SetNormalizedPointIn(uniform(0.0, 0.2));
        story->SetNormalizedPointOut(uniform(0.8, 1.0));
        story->SetBackgroundColor(uniform(0, 1), uniform(0, 1), uniform(0, 1), 1.0);
        // The values set from here on and just above vary with the seed, so the comparison of
        // Properties does not merely compare defaults.
        story->SetOpticallyFlowConform(rng() % 2);
        story->SetTemplateLockState(rng() % 2 ? PlayList::TEMPLATE_LOCK_STATE_LOCKED
                                              : PlayList::TEMPLATE_LOCK_STATE_UNLOCKED);
        return story;
    }

    // Shared by all cases of the suite, made once in SetUpTestSuite. Cases must not alter these
    // files.
    static TempDir* media_;
    static std::string sharedClip_, sharedMusic_;
    // A folder for the case alone, for moved files, FIFOs and the saved JSON.
    TempDir dir_;
    std::string clip_, music_;
};

// Static members need a definition outside the class. media_ starts as null, which is what SetUp
// tests for.
TempDir* Persistence::media_ = nullptr;
std::string Persistence::sharedClip_, Persistence::sharedMusic_;

}  // namespace

TEST_F(Persistence, RandomStoryboardsRoundTripThroughJSON) {
    for (unsigned int seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        auto story = RandomStory(seed);
        ASSERT_TRUE(story);
        NodePtr node = Write(story.get());
        const std::string file = dir_.file("story" + std::to_string(seed) + ".json");
        // Saves the very text that is read back, so that Python judges the same document as the
        // engine's reader.
        NodePtr back = ThroughJSON(node.get(), file);
        ASSERT_TRUE(back);
        // An outside reader agrees that the text is JSON, with the members
        // in byte order of their names.
        auto python = kavro::testing::run(
            {"python3", "-c",
             "import json,sys\n"
             "d=json.load(open(sys.argv[1]))\n"
             "p=d['Properties']['BaseClass']['Properties']\n"
             "assert d['ClassName']=='SXMediaPlayerPlayListStoryboard' and d['Properties']['BaseClass']['Version']==1\n"
             "assert list(p)==sorted(p), list(p)\n"
             "print(len(p['TracksVisual']['Properties']['Track0']['Properties']['TrackEntries']['Properties']))",
             file});
        EXPECT_EQ(python.exitCode, 0) << python.err;
        unsigned int clips = 0;
        story->GetNumVisualTrackEntries(0, &clips);
        EXPECT_EQ(python.out, std::to_string(clips) + "\n");

        // No callbacks are passed. The media files are still in place, so nothing should have to
        // be asked.
        PlayListPtr read(PlayList::Create(back.get(), nullptr, nullptr));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->GetType(), 2u);
        EXPECT_EQ(Properties(read.get()), Properties(story.get()));
        EXPECT_EQ(Structure(read.get()), Structure(story.get()));
        double head = 0, expected = 0;
        unsigned int frame = 0, total = 0;
        read->GetNormalizedPlayHeadLocation(&head);
        read->GetFrameIndexPlayHeadLocation(&frame);
        read->GetTotalNumPlayableFrames(&total);
        // The normalized play head must agree with the frame index in the playlist that was read,
        // not merely with the saved value.
        expected = static_cast<double>(frame) / total;
        EXPECT_DOUBLE_EQ(head, expected);
        // Structure and properties are compared first, because a difference there is easier to
        // understand than one in the rendered frames.
        ExpectSameRecords(Digest(read.get()), Digest(story.get()));
    }
}

TEST_F(Persistence, MovedMediaIsAskedForOrDropped) {
    UseOwnClip();
    auto story = NewStory();
    ASSERT_TRUE(story);
    AddClip(story.get(), 0.0, 1.0, 1.0, 0.0);
    AddClip(story.get(), 0.1, 0.9, 1.0, 0.0);
    // Taken while the clip is still at its saved path, as is the node below. Both describe the
    // state before the move.
    const std::string before = Digest(story.get());
    NodePtr node = Write(story.get());
    const std::string moved = dir_.file("moved.mov");
    ASSERT_EQ(std::rename(clip_.c_str(), moved.c_str()), 0);

    // The callback names the new place: the entries are made again from it.
    int calls = 0;
    FileNameAnswer answer(moved, &calls);
    PlayListPtr found(PlayList::Create(node.get(), &answer, nullptr));
    ASSERT_TRUE(found);
    // The question is put once for each entry and not once for each file: two clips with a picture
    // and a sound each make four, though all share one path.
    EXPECT_EQ(calls, 4);  // two pictures, two sounds
    EXPECT_EQ(Structure(found.get()), Structure(story.get()));
    std::string expected = before;
    // Replaces the old path in every line. The search resumes where the new path was inserted, and
    // the loop ends because the new path does not contain the old one.
    for (size_t at = expected.find(clip_); at != std::string::npos; at = expected.find(clip_, at))
        expected.replace(at, clip_.size(), moved);
    ExpectSameRecords(Digest(found.get()), expected);

    // Without a callback each clip and its attached sound go; the reading
    // still succeeds.
    Story plain;
    EXPECT_EQ(plain.Deserialize(node.get()), 0u);
    // The 9 cannot be mistaken for a result, so a total of 0 must have been written by the call.
    unsigned int visual = 9, audible = 9, total = 9;
    // The track itself is gone, not just empty: asking for its entries fails.
    EXPECT_NE(plain.GetNumVisualTrackEntries(0, &visual), 0u);
    EXPECT_NE(plain.GetNumAudibleTrackEntries(0, &audible), 0u);
    EXPECT_EQ(plain.GetTotalNumPlayableFrames(&total), 0u);
    EXPECT_EQ(total, 0u);
}

TEST_F(Persistence, ClipsThatAreFifosAreMissingMedia) {
    UseOwnClip();
    auto story = NewStory();
    ASSERT_TRUE(story);
    AddClip(story.get(), 0.0, 1.0, 1.0, 0.0);
    const std::string structure = Structure(story.get());
    NodePtr node = Write(story.get());
    const std::string moved = dir_.file("moved.mov"), pipe = dir_.file("pipe.mov");
    // The clip leaves its saved path so that each case below can put something else there.
    ASSERT_EQ(std::rename(clip_.c_str(), moved.c_str()), 0);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The first two cases differ in what lies at the saved path, and both get a usable answer. In
    // the third the answer is itself a FIFO and must be refused.
    struct Case {
        const char* what;
        bool link;           // the saved path links to the FIFO (else it is a FIFO itself)
        std::string answer;  // the callback's
        bool restored;
    } cases[] = {{"a FIFO at the saved path", false, moved, true},
                 {"a link to a FIFO", true, moved, true},
                 {"a FIFO answered", true, pipe, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case left. Removing a symbolic link removes the link and not
        // the FIFO behind it, which the later cases still need.
        std::remove(clip_.c_str());
        ASSERT_EQ(c.link ? ::symlink(pipe.c_str(), clip_.c_str()) : ::mkfifo(clip_.c_str(), 0600), 0);
        // The watching helper needs the FIFO itself and not a link to it.
        const std::string fifo = c.link ? pipe : clip_;
        // Counted before the readers run, so that a descriptor left open by either of them shows
        // up as a difference afterwards.
        const size_t descriptors = kavro::testing::openDescriptors();
        int calls = 0;
        FileNameAnswer answer(c.answer, &calls);
        PlayListPtr found;
        Story plain;
        // A value the reader is not expected to return, so the check for 0 below proves that the
        // call was made and came back.
        unsigned int plainStatus = 99;
        // Both readers come back at once: the FIFO is never opened.
        EXPECT_TRUE(kavro::testing::returnsWithoutFifoWriter(fifo, [&] {
            found.reset(PlayList::Create(node.get(), &answer, nullptr));
            plainStatus = plain.Deserialize(node.get());
        }));
        EXPECT_EQ(kavro::testing::openDescriptors(), descriptors);
        ASSERT_TRUE(found);
        // The same in all three cases: a refused answer is not followed by a second question for
        // the same entry.
        EXPECT_EQ(calls, 2);  // the picture and its sound
        unsigned int count = 0;
        if (c.restored)
            EXPECT_EQ(Structure(found.get()), structure);
        else
            EXPECT_NE(found->GetNumVisualTrackEntries(0, &count), 0u);
        // Without a callback the clip and its sound are dropped.
        EXPECT_EQ(plainStatus, 0u);
        EXPECT_NE(plain.GetNumVisualTrackEntries(0, &count), 0u);
        EXPECT_NE(plain.GetNumAudibleTrackEntries(0, &count), 0u);
    }
}

TEST_F(Persistence, FontsAreCheckedWithoutOpeningThem) {
    auto story = NewStory();
    ASSERT_TRUE(story);
    const std::string fifo = dir_.file("font.fifo");
    // No one writes to this FIFO, so any attempt to open it as a font would block the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string font = SXMediaPlayerStringAttribute::DefaultFontName();
    ASSERT_FALSE(font.empty());
    // The order of the rows matters: the first two titles are the ones that need a new font, and
    // the checks below find them by their index.
    struct Case {
        const char* what;
        std::string fontName;  // empty: the title has no whole-text font
    } cases[] = {{"fifo", fifo}, {"missing", dir_.file("gone.ttf")}, {"no whole-text font", ""}, {"present", font}};
    for (const Case& c : cases) {
        SXMediaPlayerStringAttribute style;
        // Removes whatever a new style brings along, so that each title holds exactly the font of
        // its row.
        style.fontNameMap.clear();
        // The row without a whole-text font gets an entry at key 3 instead, naming a file that is
        // not created here. It must not lead to a question.
        if (!c.fontName.empty())
            style.SetFontName(c.fontName);
        else
            style.fontNameMap[3] = "partial.ttf";
        std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
            SXMediaPlayerPlayListEntryVisualTitle::Create(c.what, &style));
        title->SetFrameRateAndScale(kRate, kScale);
        title->SetOriginalNumFrames(30);
        unsigned int count = 0;
        story->GetNumVisualTrackEntries(0, &count);
        ASSERT_EQ(story->SetPlayListEntryVisual(title.get(), 0, count, true, nullptr), 0u);
    }
    NodePtr node = Write(story.get());

    // The FIFO and the missing font are asked for; the others are kept.
    int calls = 0;
    FontAnswer answer(font, &calls);
    PlayListPtr read(PlayList::Create(node.get(), nullptr, &answer));
    ASSERT_TRUE(read);
    // Of the four titles, only the FIFO and the missing file count as lost fonts. The partial font
    // does not, although its name is not that of an existing file in this test.
    EXPECT_EQ(calls, 2);
    unsigned int count = 0;
    read->GetNumVisualTrackEntries(0, &count);
    ASSERT_EQ(count, 4u);
    // Both the name and the token of the answer must have reached the title's style. The cast
    // relies on track 0 holding nothing but titles.
    for (unsigned int i = 0; i < 2; ++i) {
        SXMediaPlayerStringAttribute style;
        static_cast<SXMediaPlayerPlayListEntryVisualTitle*>(EntryAt(read.get(), 0, i))->GetStringAttribute(&style);
        std::string name, token;
        EXPECT_EQ(style.GetFontName(&name), 0u);
        EXPECT_EQ(name, font);
        EXPECT_EQ(style.GetOSSpecificFontToken(&token), 0u);
        EXPECT_EQ(token, "token");
    }
    SXMediaPlayerStringAttribute partial;
    static_cast<SXMediaPlayerPlayListEntryVisualTitle*>(EntryAt(read.get(), 0, 2))->GetStringAttribute(&partial);
    // The entry at key 3 has survived the round trip unchanged by the callback.
    EXPECT_EQ(partial.fontNameMap.count(3), 1u);

    // Without an answer the two titles go; the reading succeeds.
    Story plain;
    EXPECT_EQ(plain.Deserialize(node.get()), 0u);
    plain.GetNumVisualTrackEntries(0, &count);
    // The titles with the partial font and with the present font are the two that stay.
    EXPECT_EQ(count, 2u);
}

TEST_F(Persistence, ReaderRefusals) {
    auto story = NewStory();
    ASSERT_TRUE(story);
    AddClip(story.get(), 0.0, 1.0, 1.0, 0.0);
    VisualPtr colour = Colour(30, kRate, kScale);
    // Provides a Track1 with a single Entry0, which the cases about the track number and the gap
    // edit.
    ASSERT_EQ(story->SetPlayListEntryVisual(colour.get(), 1, 0, true, nullptr), 0u);
    // Set to locked so that the unchanged case can tell a restored lock state from an untouched
    // one.
    ASSERT_EQ(story->SetTemplateLockState(PlayList::TEMPLATE_LOCK_STATE_LOCKED), 0u);
    NodePtr node = Write(story.get());

    // Each row spoils one thing in an otherwise good document and names the status the reader must
    // return. The first row changes nothing and proves that the trip through Doc does no harm by
    // itself.
    struct Case {
        const char* what;
        std::function<void(Doc&)> edit;
        unsigned int expected;
    } cases[] = {
        {"unchanged", [](Doc&) {}, 0},
        {"no background alpha", [](Doc& d) { cJSON_DeleteItemFromObject(d.BaseProps(), "NormalizedBackgroundColorA"); },
         5},
        {"version 2", [](Doc& d) { cJSON_ReplaceItemInObject(d.Base(), "Version", cJSON_CreateNumber(2)); }, 5},
        {"zero rate",
         [](Doc& d) {
             // A saved number is an object whose member name states its kind, so the edit goes to
             // UInt32 inside PlayRate. The key stays present and well formed, and the refusal
             // comes from the value.
             cJSON_ReplaceItemInObject(cJSON_GetObjectItem(d.BaseProps(), "PlayRate"), "UInt32", cJSON_CreateNumber(0));
         },
         5},
        {"zero width",
         [](Doc& d) {
             cJSON_ReplaceItemInObject(cJSON_GetObjectItem(d.BaseProps(), "FrameWidth"), "UInt32",
                                       cJSON_CreateNumber(0));
         },
         5},
        {"rate of another kind",
         [](Doc& d) {
             cJSON* rate = cJSON_GetObjectItem(d.BaseProps(), "PlayRate");
             // The number stays 1001 and only its kind changes, so the status 4 is due to the kind
             // and differs from the 5 given for a bad value.
             cJSON_DeleteItemFromObject(rate, "UInt32");
             cJSON_AddItemToObject(rate, "Double", cJSON_CreateNumber(1001));
         },
         4},
        {"oversized track number",
         [](Doc& d) {
             // The number is larger than 32 bits can hold. The reader must refuse it instead of
             // cutting it down to some other track.
             Rename(cJSON_GetObjectItem(cJSON_GetObjectItem(d.BaseProps(), "TracksVisual"), "Properties"), "Track1",
                    "Track99999999999");
         },
         2},
        {"gap in the entries",
         [](Doc& d) {
             cJSON* track = cJSON_GetObjectItem(
                 cJSON_GetObjectItem(cJSON_GetObjectItem(d.BaseProps(), "TracksVisual"), "Properties"), "Track1");
             cJSON* entries = cJSON_GetObjectItem(
                 cJSON_GetObjectItem(cJSON_GetObjectItem(track, "Properties"), "TrackEntries"), "Properties");
             // Leaves Entry0 and Entry2 without an Entry1. The copy is a deep one, because an item
             // can belong to one parent only.
             cJSON_AddItemToObject(entries, "Entry2", cJSON_Duplicate(cJSON_GetObjectItem(entries, "Entry0"), 1));
         },
         2},
        {"attachment to an unknown entry",
         [](Doc& d) {
             // The pair stays complete, but its visual side now names a GUID that no entry of the
             // document has.
             cJSON* pair = cJSON_GetObjectItem(
                 cJSON_GetObjectItem(cJSON_GetObjectItem(d.BaseProps(), "AttachmentMap"), "Properties"), "Attachment0");
             cJSON_ReplaceItemInObject(
                 cJSON_GetObjectItem(cJSON_GetObjectItem(pair, "Properties"), "AttachmentMapEntryVisual"), "GUID",
                 cJSON_CreateString("00000000-0000-4000-8000-000000000001"));
         },
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new Doc for each row, so that edits do not add up.
        Doc doc(node.get());
        c.edit(doc);
        NodePtr edited = doc.ToNode();
        ASSERT_TRUE(edited);
        Story read;
        EXPECT_EQ(read.Deserialize(edited.get()), c.expected);
        // A refused document must leave the storyboard neither valid nor initialised, not half
        // filled.
        EXPECT_EQ(read.IsValid(), c.expected == 0);
        EXPECT_EQ(read.IsInitialised(), c.expected == 0);
        if (c.expected == 0) {
            EXPECT_EQ(Structure(&read), Structure(story.get()));
            EXPECT_EQ(read.GetTemplateLockState(), PlayList::TEMPLATE_LOCK_STATE_LOCKED);
        }
        // A failed reading leaves nothing behind; a good one may follow.
        EXPECT_EQ(read.Deserialize(node.get()), 0u);
        EXPECT_TRUE(read.IsValid());
    }
}

TEST_F(Persistence, OptionalKeysTrackNamesAndDispatch) {
    auto story = NewStory();
    ASSERT_TRUE(story);
    VisualPtr colour = Colour(30, kRate, kScale);
    ASSERT_EQ(story->SetPlayListEntryVisual(colour.get(), 0, 0, true, nullptr), 0u);
    story->SetOpticallyFlowConform(true);
    NodePtr node = Write(story.get());

    // Without the optional keys the lock state stays and the flag is off;
    // Track12 fills track 12.
    Doc doc(node.get());
    // Removes the two keys from the playlist part and moves the only track to number 12, so one
    // reading covers the missing keys and a two-digit track name.
    cJSON_DeleteItemFromObject(doc.BaseProps(), "TemplateLockState");
    cJSON_DeleteItemFromObject(doc.BaseProps(), "OpticallyFlowConform");
    Rename(cJSON_GetObjectItem(cJSON_GetObjectItem(doc.BaseProps(), "TracksVisual"), "Properties"), "Track0",
           "Track12");
    NodePtr edited = doc.ToNode();
    Story read;
    // Set before the reading, since only a value that differs from a fresh object's can show that
    // the state was left alone.
    read.SetTemplateLockState(PlayList::TEMPLATE_LOCK_STATE_LOCKED);
    ASSERT_EQ(read.Deserialize(edited.get()), 0u);
    // Starts as true, so the false below must come from the playlist.
    bool conform = true;
    read.GetOpticallyFlowConform(&conform);
    EXPECT_FALSE(conform);
    EXPECT_EQ(read.GetTemplateLockState(), PlayList::TEMPLATE_LOCK_STATE_LOCKED);
    unsigned int count = 0;
    EXPECT_EQ(read.GetNumVisualTrackEntries(12, &count), 0u);
    EXPECT_EQ(count, 1u);

    // The storyboard's node is not a playlist node; its part is.
    Story other;
    // The qualified call runs the playlist's own reader, which does not accept a node of the
    // storyboard's class. SelectiveDeserialize in the next line picks the matching part for the
    // object it is given.
    EXPECT_EQ(other.PlayList::Deserialize(node.get()), 2u);
    EXPECT_EQ(PlayList::SelectiveDeserialize(&other, node.get()), 0u);
    SXMediaPlayerPlayListStandard standard;
    // A standard playlist does not take the whole storyboard node, but it accepts the BaseClass
    // part a few lines below.
    EXPECT_EQ(PlayList::SelectiveDeserialize(&standard, node.get()), 5u);
    EXPECT_EQ(PlayList::SelectiveDeserialize(nullptr, node.get()), 2u);
    Node::PropertyMap props;
    // The map gives access to the child nodes by name. They are used here without being deleted,
    // while node is still alive.
    node->GetMap(&props);
    EXPECT_EQ(PlayList::SelectiveDeserialize(&standard, props["BaseClass"]), 0u);
    EXPECT_EQ(standard.GetNumVisualTrackEntries(0, &count), 0u);

    // Only storyboards are made from a node.
    NodePtr plain = Write(&standard);
    // The node is well formed, and a standard playlist can be written to it, yet Create returns
    // null because its class is not the storyboard's. The playlist part of a storyboard is refused
    // in the same way.
    EXPECT_EQ(PlayList::Create(plain.get(), nullptr, nullptr), nullptr);
    EXPECT_EQ(PlayList::Create(props["BaseClass"], nullptr, nullptr), nullptr);
    EXPECT_EQ(PlayList::Create(nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(read.Serialize(nullptr), 2u);
}

TEST_F(Persistence, VersionZeroIndexMaps) {
    // The older form: every map keyed by numbers, the keys 1025 upward in
    // the order of the key table, tracks by their index, entries 0, 1, ...
    VisualPtr colour = Colour(30, kRate, kScale);
    NodePtr entry(Node::Create());
    ASSERT_EQ(colour->Serialize(entry.get()), 0u);
    // Makes a node and lets the caller set its single value, so that each key below fits on one
    // line. The caller takes over the new node.
    auto leaf = [](auto set) {
        Node* n = Node::Create();
        set(n);
        return n;
    };
    // The same for a node that holds a map keyed by numbers instead of names.
    auto index = [](Node::IndexMap map) {
        Node* n = Node::Create();
        n->SetMap(map);
        return n;
    };
    Node::IndexMap top;
    // Frame width, height and sample rate, under the keys 1025, 1026 and 1027.
    const unsigned int uints[] = {640, 360, 48000};
    for (unsigned int k = 0; k < 3; ++k)
        top[1025 + k] = leaf([&](Node* n) { n->SetUInt32(uints[k]); });
    top[1028] = leaf([](Node* n) { n->SetDouble(1.0); });
    top[1029] = leaf([](Node* n) { n->SetUInt32(kRate); });
    top[1030] = leaf([](Node* n) { n->SetUInt32(kScale); });
    top[1031] = leaf([](Node* n) { n->SetUInt32(7); });
    // The two normalized points followed by the four background components, under 1032 to 1037.
    // The red 0.25 thus has key 1034 and the blue 0.75 key 1036, and these are the values checked
    // at the end.
    const double doubles[] = {0.0, 1.0, 0.25, 0.5, 0.75, 1.0};
    for (unsigned int k = 0; k < 6; ++k)
        top[1032 + k] = leaf([&](Node* n) { n->SetDouble(doubles[k]); });
    // From the outside in: the visual tracks, track 3, its list of entries under 1040, and entry
    // 0. Releasing the entry gives it up to the map, so the local pointer no longer deletes it.
    top[1038] = index({{3, index({{1040, index({{0, entry.release()}})}})}});
    top[1039] = index({});
    top[1041] = index({});
    NodePtr node(Node::Create());
    node->SetMap(top);
    // The class name and version 0 have to be set by hand, since the node was not made by
    // Serialize.
    node->SetSerializedClassName("SXMediaPlayerPlayList");
    node->SetVersion(0);

    Story read;
    // The node carries the playlist's class name and not the storyboard's, so the base class's
    // reader is called directly.
    ASSERT_EQ(read.PlayList::Deserialize(node.get()), 0u);
    unsigned int count = 0, head = 0;
    // The number 3 was the key in the map, so the entry must lie on track 3 and not on the first
    // free one.
    EXPECT_EQ(read.GetNumVisualTrackEntries(3, &count), 0u);
    EXPECT_EQ(count, 1u);
    read.GetFrameIndexPlayHeadLocation(&head);
    // The value stored under key 1031.
    EXPECT_EQ(head, 7u);
    double r = 0, g = 0, b = 0;
    // Alpha is not wanted here, and null is passed in its place.
    read.GetBackgroundColor(&r, &g, &b, nullptr);
    EXPECT_EQ(r, 0.25);
    EXPECT_EQ(b, 0.75);
}
