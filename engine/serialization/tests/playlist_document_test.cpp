// The playlist document reader and its file cache, over clips and stills made
// by ffmpeg and documents written by Python's json. The timing of every entry
// is compared with an exact model in fractions (playlist_model.py beside this
// file), frame counts of clips with ffprobe's; the model's documents also go
// through the writer and back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DocumentRoundTrip.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualStillImageSet.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoTimeMapper.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/serialization/SXMediaPlayerImporterUserData.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"
#include "kavro/titles/SXMediaPlayerTextRenderer.h"

namespace kt = kavro::testing;
using Serialization = SXMediaPlayerPlayListJSONSerialization;
using Cache = Serialization::FileCache;
using Video = SXMediaPlayerPlayListEntryVisualVideo;
using StillSet = SXMediaPlayerPlayListEntryVisualStillImageSet;
using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
using Visual = SXMediaPlayerPlayListEntryVisual;
using Audible = SXMediaPlayerPlayListEntryAudible;
using PlayList = SXMediaPlayerPlayList;
using namespace SXMediaPlayerError;

namespace {

// The pair gives the length of one playlist frame as rate over scale: 1001 / 30000 is about
// 0.03337 s, or 29.97 frames a second. The order is the reverse of ffmpeg's "30000/1001", so
// swapping the two in a call turns a frame into about 30 seconds.
constexpr unsigned int kRate = 1001, kScale = 30000;

// cJSON_Delete frees an item together with all its children, so only a root may be held this way.
// Items reached with cJSON_GetObjectItem, cJSON_GetArrayItem or child and next stay plain pointers
// and are valid only while their root lives.
struct JsonDeleter {
    void operator()(cJSON* item) const { cJSON_Delete(item); }
};
using JsonPtr = std::unique_ptr<cJSON, JsonDeleter>;
using PlayListPtr = std::unique_ptr<PlayList>;

// A clip of `frames` frames at `rate` (ffmpeg's form), H.264 in a QuickTime
// movie, with PCM sound when asked.
std::string MakeClip(const kt::TempDir& dir, const std::string& name, const std::string& rate, int frames, bool sound) {
    const std::string path = dir.file(name);
    // testsrc2 gives moving pictures without any input file. The rate is passed through as text,
    // so a fraction such as 30000/1001 reaches ffmpeg exactly instead of as a rounded decimal.
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=" + rate};
    // The sine must be added here, before the output options, because ffmpeg applies options to
    // the file that follows them. A second -i after the codec options would take those as its own
    // input options.
    if (sound)
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=10"});
    args.insert(args.end(), {"-frames:v", std::to_string(frames), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                             "yuv420p", "-g", "10"});
    // The sine lasts 10 s and the clips about 2 to 3 s (90 frames at 30000/1001 are 3.003 s), so
    // -shortest ends the sound with the picture. A clip longer than 10 s would instead be cut to
    // the sound and lose frames.
    if (sound)
        args.insert(args.end(), {"-c:a", "pcm_s16le", "-shortest"});
    args.push_back(path);
    // An empty string stands for failure. The fixture tests for it and skips its tests, so a
    // caller that uses the result directly has to expect an empty path.
    return kt::ffmpeg(args) ? path : std::string();
}

// The "playlist" object of a document text.
JsonPtr Parse(const std::string& text) {
    // Malformed text gives a null pointer. The item returned is the root of the text, so it can be
    // given to Read directly when the text is a playlist, while the models' output first needs its
    // "playlist" member looked up.
    return JsonPtr(cJSON_Parse(text.c_str()));
}

// The requested format is fixed here: 320x240 pixels, 29.97 frames a second, 48000 Hz sound and a
// picture aspect ratio of 1.0. Expected values in the tests, such as an origin of 160 from 0.5,
// follow from these numbers. The caller owns the raw pointer returned, and a null means the
// document was refused.
PlayList* Read(cJSON* playlist, Cache* cache = nullptr, bool verbose = false, const char* method = "reinterpret") {
    return Serialization::CreatePlayList_CJSON(playlist, cache, method, 320, 240, kRate, kScale, 48000, 1.0, verbose);
}

// Reads with the verbose flag and returns what was printed.
std::string ReadPrinting(const std::string& text, PlayListPtr* result = nullptr, Cache* cache = nullptr) {
    // The JSON tree is freed when this function returns while the playlist handed out lives on, so
    // each test that goes on using its list also relies on the playlist holding nothing that
    // points into the tree.
    JsonPtr doc = Parse(text);
    EXPECT_TRUE(doc) << text;
    ::testing::internal::CaptureStdout();
    // The read has to sit between the start and the end of the capture, with nothing that returns
    // early in between. GoogleTest allows one stdout capture at a time, so a capture left open
    // would abort the next one.
    PlayListPtr list(Read(doc.get(), cache, true));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Moving into the caller's pointer frees the playlist it held before and stores null when the
    // read failed. That lets a test reuse one variable over several documents and check it for
    // null after each, without a leftover from the last success. With no result pointer the
    // playlist is freed on return.
    if (result)
        *result = std::move(list);
    return out;
}

// The flag is written as the string "true" or "false", because the reader refuses a JSON boolean
// under this key. The text in extra is placed before video_tracks and must end with its own comma;
// entries are joined by commas and may be empty. The track index is 0.
std::string TrackDoc(const std::string& entries, bool attached = false, const std::string& extra = "") {
    return R"({"version":1,)" + extra + R"("video_tracks":{"0":{"version":1,"has_attached_audio_track":")" +
           (attached ? "true" : "false") + R"(","entries":[)" + entries + "]}}}";
}

// Seventeen significant digits bring a double back bit for bit, which the drift test needs for
// lengths such as 1.55 frames. The classic locale keeps the decimal point a point, as JSON
// demands, whatever the global locale is. Huge values come out in exponent form, which JSON also
// accepts.
std::string Colour(double seconds) {
    std::ostringstream s;
    s.imbue(std::locale::classic());
    s.precision(17);
    s << R"({"version":1,"type":"solid_color","playback_duration_seconds":)" << seconds << "}";
    return s.str();
}

// The check inside is an EXPECT, since an ASSERT cannot be used in a function that returns a
// value. When the call fails, the failure is recorded and the count starts from 0, so the caller's
// comparison still runs.
unsigned int TrackFrames(PlayList* list, unsigned int track) {
    unsigned int frames = 0;
    EXPECT_EQ(list->GetNumberOfPlayableFramesInPlayListTrackVisual(track, &frames, true), ERROR_OKAY);
    return frames;
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbered file names

TEST(NumberedFiles, NextNameCountsUpTheLastNumberOfTheFileName) {
    // The table covers carries that keep the width (0099 to 0100), carries that fill the leading
    // zeros (0999 to 1000) and carries that add a digit (99 to 100). Digits in a folder name do
    // not count, with either kind of slash: a/b9/photo.jpg has no number to raise and is an
    // invalid argument.
    const struct {
        const char* path;
        const char* next;  // null: result 2
    } cases[] = {
        {"clip_0099.jpg", "clip_0100.jpg"},
        {"0999.tif", "1000.tif"},
        {"99.tif", "100.tif"},
        {"a/b9/photo.jpg", nullptr},
        {"a\\b9\\photo.jpg", nullptr},
        {"dir/IMG_7.v2.jpg", "dir/IMG_7.v3.jpg"},  // the last digits before the last dot
        {"dir/take12", "dir/take13"},              // no dot: the last digits
        {"noname.jpg", nullptr},
        {"", nullptr},
        // Longer than any integer: counted in the text, no overflow.
        {"x/99999999999999999999999999.jpg", "x/100000000000000000000000000.jpg"},
        {"x/18446744073709551615.jpg", "x/18446744073709551616.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string next = "unchanged";
        const auto status = SXMediaPlayerStringUtilities::GetNextFileInNumicalSequence(c.path, &next);
        if (c.next) {
            EXPECT_EQ(status, ERROR_OKAY);
            EXPECT_EQ(next, c.next);
        } else {
            EXPECT_EQ(status, ERROR_INVALID_ARG);
        }
    }
    // The name here has a number to raise, so the refusal can come only from the null output
    // pointer.
    EXPECT_EQ(SXMediaPlayerStringUtilities::GetNextFileInNumicalSequence("a1.jpg", nullptr), ERROR_INVALID_ARG);
}

// ---------------------------------------------------------------------------
// Shared fixtures: clips at three rates, with and without sound.

class Document : public ::testing::Test {
protected:
    // The clips are made once per suite, as encoding them for each test would be slow. StillSets
    // inherits this function, so GoogleTest runs it again for that suite with a new directory. The
    // directory is created before the programs are looked for, and when one is absent the three
    // paths stay empty, which SetUp reads as a reason to skip.
    static void SetUpTestSuite() {
        dir_ = new kt::TempDir;
        if (!kt::haveProgram("ffmpeg") || !kt::haveProgram("python3"))
            return;
        // The lengths are chosen by frame count: 90 frames at 29.97 and 72 at 23.976 both last
        // 3.003 s, and 120 at 59.94 last 2.002 s. The second clip has no sound, which the partner
        // tests depend on to get a silence instead of clip audio.
        a_ = MakeClip(*dir_, "a2997.mov", "30000/1001", 90, true);
        b_ = MakeClip(*dir_, "b23976.mov", "24000/1001", 72, false);
        c_ = MakeClip(*dir_, "c5994.mov", "60000/1001", 120, true);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    // A skip raised in SetUp keeps the test body from running, so the tests can use the three
    // clips without checking them again.
    void SetUp() override {
        if (a_.empty() || b_.empty() || c_.empty())
            GTEST_SKIP() << "ffmpeg or python3 is missing";
    }

    // The timing text is pasted in before the closing brace, so it must hold at least one key with
    // its value and no comma at the end. The path goes in unescaped and therefore has to be free
    // of quotes and backslashes.
    static std::string VideoEntry(const std::string& path, const std::string& timing) {
        return R"({"version":1,"type":"video","file_path":")" + path + R"(",)" + timing + "}";
    }

    // Runs an exact model beside this file over the clip table (each clip's
    // rate and frame count as ffprobe gives them, which the engine reads the
    // same) and returns the JSON it writes; null on failure.
    static JsonPtr RunModel(const char* script, const char* output) {
        std::ostringstream clips;
        clips << "{";
        const struct {
            const char* name;
            std::string path;
        } files[] = {{"a2997", a_}, {"b23976", b_}, {"c5994", c_}};
        for (const auto& f : files) {
            // A key that the probe did not deliver reads as an empty string from the map. The rate
            // then has no slash and ends in the failure branch below, before std::stoul could
            // throw on it.
            auto probed = kt::probeStream(f.path, "v:0");
            const std::string rate = probed["r_frame_rate"];
            const size_t slash = rate.find('/');
            std::unique_ptr<Video> video(Video::Create(f.path));
            unsigned int r = 0, s = 0, n = 0;
            // The order of the conditions matters: the video pointer is tested before the two
            // calls that use it. The same branch covers an unreadable rate, a clip that the engine
            // cannot open and a failing getter.
            if (slash == std::string::npos || !video || video->GetFrameRateAndScale(&r, &s) != ERROR_OKAY ||
                video->GetOriginalNumFrames(&n) != ERROR_OKAY) {
                ADD_FAILURE() << "cannot read " << f.name;
                return nullptr;
            }
            const unsigned long num = std::stoul(rate.substr(0, slash)), den = std::stoul(rate.substr(slash + 1));
            // ffprobe's fraction is frames per second, so it is compared with scale over rate:
            // 30000 / 1001 on both sides for the first clip. Exact equality holds even if one side
            // is not reduced, because a division of doubles rounds equal quotients to the same
            // value.
            EXPECT_EQ(static_cast<double>(s) / r, static_cast<double>(num) / den) << f.name;
            EXPECT_EQ(n, std::stoul(probed["nb_frames"])) << f.name;
            // The comparison is between pointers, not texts: f refers to the array element itself,
            // so its name pointer equals that of files[0] for the first clip alone. That clip gets
            // no comma before it, and the others do.
            clips << (f.name == files[0].name ? "" : ",") << '"' << f.name << R"(":{"path":")" << f.path
                  << R"(","frames":)" << n << R"(,"rate":)" << r << R"(,"scale":)" << s << "}";
        }
        clips << "}";
        const std::string clipsFile = dir_->file("clips.json");
        const char* source = std::getenv("KAVRO_SOURCE_DIR");
        // Both the clip table and the source directory are needed to start the script. The
        // variable comes from the environment that ctest sets up, so running the program by hand
        // without it ends here with a message and null.
        if (!kt::writeFile(clipsFile, clips.str()) || !source) {
            ADD_FAILURE() << "run through ctest";
            return nullptr;
        }
        // The script gets the clip table and the suite's directory as its arguments and leaves its
        // result in that directory under the name given in output. Both models run through here,
        // so their output names must differ from each other and from clips.json.
        const auto model = kt::run(
            {"python3", std::string(source) + "/engine/serialization/tests/" + script, clipsFile, dir_->path()});
        // A failing script is recorded with its error text but does not stop the function, because
        // an ASSERT cannot return from a function with a result. Callers therefore assert on the
        // pointer they get.
        EXPECT_EQ(model.exitCode, 0) << model.err;
        return Parse(kt::readFile(dir_->file(output)));
    }

    // The members are static because the suite's set-up and tear-down functions are static, and
    // because GoogleTest builds a new fixture object for each test. They are shared with
    // StillSets, so a test must not rename or delete the three clips.
    static kt::TempDir* dir_;
    static std::string a_, b_, c_;
};
kt::TempDir* Document::dir_ = nullptr;
std::string Document::a_, Document::b_, Document::c_;

// Every model case: the entries' points, handling and playable frames, and
// each track's length, equal the exact model's.
TEST_F(Document, TimingAgreesWithTheExactModel) {
    JsonPtr cases = RunModel("playlist_model.py", "cases.json");
    ASSERT_TRUE(cases);
    // Without a lower bound, an empty or cut list of cases would let the loop run zero times and
    // the test pass.
    ASSERT_GT(cJSON_GetArraySize(cases.get()), 10);
    for (int i = 0; i < cJSON_GetArraySize(cases.get()); ++i) {
        cJSON* c = cJSON_GetArrayItem(cases.get(), i);
        SCOPED_TRACE(cJSON_GetObjectItem(c, "name")->valuestring);
        PlayListPtr list(Read(cJSON_GetObjectItem(c, "playlist")));
        const bool ok = cJSON_GetObjectItem(c, "ok")->type == cJSON_True;
        // The model also says which documents must be refused, so an unexpected success fails as
        // much as an unexpected refusal. The assertion stops the test there, as the code below
        // uses the list without another check.
        ASSERT_EQ(list != nullptr, ok);
        if (!ok)
            continue;
        cJSON* tracks = cJSON_GetObjectItem(c, "tracks");
        for (int t = 0; t < cJSON_GetArraySize(tracks); ++t) {
            cJSON* track = cJSON_GetArrayItem(tracks, t);
            // The tracks are an object keyed by index, not an array, and cJSON_GetArrayItem walks
            // its members by position. The track number therefore comes from the member's key and
            // not from t, which would be wrong for a playlist whose tracks are not numbered from 0
            // without gaps.
            const unsigned int index = static_cast<unsigned int>(std::stoul(track->string));
            unsigned int sum = 0;
            for (int e = 0; e < cJSON_GetArraySize(track); ++e) {
                SCOPED_TRACE("entry " + std::to_string(e));
                cJSON* want = cJSON_GetArrayItem(track, e);
                Visual* v = list->GetPlayListEntryVisual(index, static_cast<unsigned int>(e));
                ASSERT_NE(v, nullptr);
                double in = 0, out = 0;
                ASSERT_EQ(v->GetNormalizedPointIn(&in), ERROR_OKAY);
                ASSERT_EQ(v->GetNormalizedPointOut(&out), ERROR_OKAY);
                // The model works in fractions and the engine in doubles, so the points are
                // compared with a small tolerance. On a clip of 90 frames one frame is about 0.011
                // of its length, so 1e-9 is far below anything that could move a frame.
                EXPECT_NEAR(in, cJSON_GetObjectItem(want, "in")->valuedouble, 1e-9);
                EXPECT_NEAR(out, cJSON_GetObjectItem(want, "out")->valuedouble, 1e-9);
                Visual::UndefinedSourceFrameHandling h;
                ASSERT_EQ(v->GetUndefinedSourceFrameHandling(&h), ERROR_OKAY);
                EXPECT_EQ(static_cast<int64_t>(h), cJSON_GetObjectItem(want, "h")->valueint);
                unsigned int frames = 0;
                ASSERT_EQ(v->GetNumPlayableFrames(kRate, kScale, &frames), ERROR_OKAY);
                EXPECT_EQ(static_cast<int64_t>(frames), cJSON_GetObjectItem(want, "frames")->valueint);
                sum += frames;
                // An attached partner keeps the visual's points.
                if (Audible* a = list->GetPlayListEntryAudible(index, static_cast<unsigned int>(e))) {
                    double ain = 0, aout = 0;
                    a->GetNormalizedPointIn(&ain);
                    a->GetNormalizedPointOut(&aout);
                    EXPECT_DOUBLE_EQ(ain, in);
                    EXPECT_DOUBLE_EQ(aout, out);
                }
            }
            // The entries' frame counts already match the model one by one, so comparing the track
            // with their sum makes its length match the model too and shows that no frames are
            // added or lost between entries.
            EXPECT_EQ(TrackFrames(list.get(), index), sum);
        }
    }
}

// The model's documents through the writer and back: each storyboard read
// from one (with a silence on a free audio track, as the writer refuses a
// playlist without audible tracks) is written, Python's json loads it with
// each kind's keys, and read back it holds the same entries (points within
// 1e-9, frames, speeds) and gives the same render records at every frame.
// The edge behaviours other than "shift" and "clip" are written as "clip"
// over the points they produced. Points outside 0..1 (the relative
// behaviours' out point past the source's end, "shift" moving the in point
// before its start) have no playback duration the entry answers: the writer
// refuses those storyboards.
TEST_F(Document, ModelDocumentsComeBackThroughTheWriter) {
    JsonPtr cases = RunModel("playlist_model.py", "cases.json");
    ASSERT_TRUE(cases);
    int compared = 0;
    for (cJSON* c = cases->child; c; c = c->next) {
        if (cJSON_GetObjectItem(c, "ok")->type != cJSON_True)
            continue;
        const std::string name = cJSON_GetObjectItem(c, "name")->valuestring;
        SCOPED_TRACE(name);
        // The playlist belongs to the tree in cases and is about to get another member, so a deep
        // copy is changed instead. The copy is a root of its own, which is why JsonPtr may own it.
        JsonPtr playlist(cJSON_Duplicate(cJSON_GetObjectItem(c, "playlist"), 1));
        ASSERT_TRUE(playlist);
        // The parsed item passes into the ownership of the playlist copy and is freed with it, so
        // it must not be held in a JsonPtr as well.
        cJSON_AddItemToObject(playlist.get(), "audio_tracks",
                              cJSON_Parse(R"({"0":{"version":1,"entries":[{"version":1,"type":"silence",)"
                                          R"("playback_duration_seconds":1}]}})"));
        PlayListPtr first(Read(playlist.get()));
        ASSERT_TRUE(first);
        // The expectation comes from the model's points and not from the playlist read: one entry
        // with an out point above 1 or an in point below 0 is enough to make the writer refuse the
        // whole storyboard.
        bool outside = false;
        for (cJSON* track = cJSON_GetObjectItem(c, "tracks")->child; track; track = track->next)
            for (cJSON* e = track->child; e; e = e->next)
                outside = outside || cJSON_GetObjectItem(e, "out")->valuedouble > 1.0 ||
                          cJSON_GetObjectItem(e, "in")->valuedouble < 0.0;
        std::string lines;
        const std::string text = document_test::WriteText(first.get(), "", &lines);
        // A refusal shows in two ways, an empty text and a line that names the timing getters.
        // Checking the line keeps a refusal for some other reason from passing as the expected
        // one.
        if (outside) {
            EXPECT_EQ(text, "");
            EXPECT_NE(lines.find("video timing getters\n"), std::string::npos) << lines;
            continue;
        }
        ASSERT_FALSE(text.empty()) << lines;
        // The case's name becomes the file name, so the names in the model have to be distinct and
        // usable as file names. An empty answer from Python means that its parser did not accept
        // the text.
        EXPECT_NE(document_test::KindsByPython(dir_->file(name + ".json"), text), "");
        JsonPtr written = Parse(text);
        PlayListPtr second(Read(written.get()));
        ASSERT_TRUE(second) << text;
        document_test::ExpectSameStoryboards(first.get(), second.get(), 2, 3);
        ++compared;
    }
    // Refused storyboards leave the loop early and do not count. The bound makes sure that at
    // least six cases went the whole way through writing, parsing, reading and comparing.
    EXPECT_GE(compared, 6);
}

// Looks as the pages write them (keyed on every units and basis, the
// pan-and-zoom, the default, the storyteller's framing) on trimmed and
// retimed clips: every channel, evaluated through the render record's time
// mapper at each frame of its entry, equals the exact model's
// (look_model.py beside this file) within 1e-9.
TEST_F(Document, LookChannelsAgreeWithTheExactModel) {
    JsonPtr expected = RunModel("look_model.py", "looks.json");
    ASSERT_TRUE(expected);
    PlayListPtr list(Read(cJSON_GetObjectItem(expected.get(), "playlist")));
    ASSERT_TRUE(list);
    cJSON* entries = cJSON_GetObjectItem(expected.get(), "entries");
    // The exact count is asserted because the framing checks after the loop fetch entry 4, the
    // last one, by its number.
    ASSERT_EQ(cJSON_GetArraySize(entries), 5);
    int compared = 0;
    for (int e = 0; e < cJSON_GetArraySize(entries); ++e) {
        SCOPED_TRACE("entry " + std::to_string(e));
        cJSON* want = cJSON_GetArrayItem(entries, e);
        auto* video = dynamic_cast<Video*>(list->GetPlayListEntryVisual(0, static_cast<unsigned int>(e)));
        ASSERT_NE(video, nullptr);
        std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> data(SXMediaPlayerImporterUserDataSXHD::Create());
        ASSERT_EQ(video->GetImporterUserData(data.get(), nullptr), ERROR_OKAY);
        const SXMetaData2* look = data->getMetaData2();
        ASSERT_NE(look, nullptr);
        // Comparing the number of nodes first catches a look whose nodes were dropped or doubled,
        // which the channel comparison alone could miss, as it takes the first geometry and the
        // first colour node found.
        ASSERT_EQ(look->getNumFxs(), cJSON_GetObjectItem(want, "nodes")->valueint);
        const SXMetaData2::GeometryFx* geometry = nullptr;
        const SXMetaData2::CdlFx* cdl = nullptr;
        // Each pointer keeps the first non-null answer and ignores later ones. Either may still be
        // null after the loop, and then its channels are skipped at each frame of the entry; the
        // count after the loops guards against too many being skipped.
        for (int i = 0; i < look->getNumFxs(); ++i) {
            geometry = geometry ? geometry : look->getGeometryFx(i);
            cdl = cdl ? cdl : look->getCdlFx(i);
        }
        cJSON* frames = cJSON_GetObjectItem(want, "frames");
        for (cJSON* row = frames->child; row; row = row->next) {
            const auto frame = static_cast<unsigned int>(cJSON_GetObjectItem(row, "frame")->valueint);
            SCOPED_TRACE("frame " + std::to_string(frame));
            SXMediaPlayerPlayListRenderInfoVisual record;
            // The frame number counts along the playlist, not within the clip. The same number
            // goes into getSlice below together with the mapper from this record, so the two must
            // belong to the same frame.
            ASSERT_EQ(list->GetFrameIndexRenderInfo(frame, &record, false, SXMediaPlayerEnums::RENDERQUALITY_EXPORT),
                      ERROR_OKAY);
            // The mapper is borrowed from a node of the record and must not be used after the
            // record goes out of scope at the end of the frame. If there were several video nodes
            // the last one would win; with none the pointer stays null and the test stops.
            SXMediaPlayerPlayListRenderInfoTimeMapper* mapper = nullptr;
            for (SXMediaPlayerPlayListRenderInfoVisualNode* node : record.nodes)
                if (auto* layer = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodeVideo*>(node))
                    mapper = layer->timeMapper;
            ASSERT_NE(mapper, nullptr);
            // An ASSERT inside the lambda returns from the lambda and not from the test, so a key
            // that is absent or has the wrong length fails once for each frame while the loops go
            // on.
            const auto check = [&](const char* key, const double* got, int count) {
                cJSON* values = cJSON_GetObjectItem(row, key);
                ASSERT_TRUE(values);
                ASSERT_EQ(cJSON_GetArraySize(values), count);
                int i = 0;
                for (cJSON* v = values->child; v; v = v->next, ++i, ++compared)
                    EXPECT_NEAR(got[i], v->valuedouble, 1e-9) << key << " channel " << i;
            };
            if (geometry) {
                SXMetaData2::GeometryFx::Slice slice{};
                geometry->getSlice(frame, &slice, mapper);
                // The eight channels are read as consecutive doubles starting at zoom. That ties
                // the test to the order of the fields in Slice and to the order in which the model
                // writes its values: inserting or moving a field there shifts all later channels.
                check("geometry", &slice.zoom, 8);
            }
            if (cdl) {
                SXMetaData2::CdlFx::Slice slice{};
                cdl->getSlice(frame, &slice, mapper);
                // As with the geometry, the nine values are read in memory order from rgain on, so
                // the layout of this Slice and the model's list must change together.
                check("cdl", &slice.rgain, 9);
            }
        }
    }
    // A frame with both kinds of node adds 8 + 9 = 17 values, so the bound asks for at least 89
    // such frames (89 x 17 = 1513). It fails when nodes are not found or when the model writes too
    // few rows.
    EXPECT_GT(compared, 1500);
    // The framing takes out the fisheye look.
    auto* framed = dynamic_cast<Video*>(list->GetPlayListEntryVisual(0, 4));
    // The entry is read into a fresh data object because the one in the loop ended with its
    // iteration.
    std::unique_ptr<SXMediaPlayerImporterUserDataSXHD> data(SXMediaPlayerImporterUserDataSXHD::Create());
    ASSERT_EQ(framed->GetImporterUserData(data.get(), nullptr), ERROR_OKAY);
    EXPECT_EQ(data->getMetaData2()->getCamera().outputLens, SXMetaData2::LensRectilinear);
    EXPECT_TRUE(data->getMetaData2()->getCamera().spherical);
    // The contrast node is expected at index 2, so the order of the nodes is checked along with
    // the amount. The value is a number taken over from the document, not a computed one, and is
    // therefore compared exactly.
    EXPECT_EQ(data->getMetaData2()->getContrastFx(2)->amount.values[0], 1.2);
}

// The reading methods: two read, two are not implemented, others give none.
TEST_F(Document, MethodsDispatch) {
    JsonPtr doc = Parse(TrackDoc(VideoEntry(a_, R"("point_in_seconds":0,"playback_duration_seconds":1)")));
    // Both readable methods get the same document and must give tracks of the same length. They
    // share one tree, which works because reading leaves it usable for the next read.
    PlayListPtr user(Read(doc.get(), nullptr, false, "template_edl_user"));
    PlayListPtr reinterpret(Read(doc.get(), nullptr, false, "reinterpret"));
    ASSERT_TRUE(user && reinterpret);
    EXPECT_EQ(TrackFrames(user.get(), 0), TrackFrames(reinterpret.get(), 0));
    // The empty string and the upper-case spelling show that a name must match exactly. They give
    // null as well, but without the "unimplemented" line that the first two print, and the
    // comparison of two booleans below checks both directions at once.
    for (const char* method : {"deserialize", "template_edl_source", "", "REINTERPRET"}) {
        SCOPED_TRACE(method);
        ::testing::internal::CaptureStdout();
        PlayListPtr none(Read(doc.get(), nullptr, true, method));
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(none);
        EXPECT_EQ(out.find("unimplemented") != std::string::npos,
                  std::string(method) == "deserialize" || std::string(method) == "template_edl_source");
    }
    // The raw result can be compared without being freed, since the expected value is null.
    EXPECT_EQ(Read(nullptr), nullptr);
    // The call is spelled out because Read fixes the sample rate at 48000. Here it is 0, with all
    // else as in the reads that succeeded above, so the rate alone causes the refusal.
    EXPECT_EQ(
        Serialization::CreatePlayList_CJSON(doc.get(), nullptr, "reinterpret", 320, 240, kRate, kScale, 0, 1.0, false),
        nullptr);
}

// The playlist level: versions, helpers, lock, background, play head.
TEST_F(Document, PlaylistLevel) {
    PlayListPtr list;
    // A version is all that a playlist needs. Absent video and audio tracks give a warning each,
    // but the read still succeeds with an empty playlist in the requested size.
    std::string out = ReadPrinting(R"({"version":1})", &list);
    ASSERT_TRUE(list);
    EXPECT_NE(out.find("Warning - Did not find any VideoTracks in PlayList\n"), std::string::npos);
    EXPECT_NE(out.find("Warning - Did not find any explicit AudioTracks in PlayList\n"), std::string::npos);
    unsigned int w = 0, h = 0;
    list->GetFrameDimensions(&w, &h);
    EXPECT_EQ(w, 320u);

    // Each document breaks one rule and is matched with the line that names it. A version given as
    // the string "1" reports version 0, as cJSON keeps no number for a string. In the last case
    // the flag is a proper string, so that the read gets as far as the unknown entry type.
    const struct {
        const char* doc;
        const char* line;  // null: read
    } cases[] = {
        {R"({"version":"1"})", "Error - invalid version in playlist - version:0\n"},
        {R"({})", "Error finding JSON object contained in playlist with key:version\n"},
        {R"({"version":1,"template_lock_state":"maybe"})",
         "Error invalid value for template_lock_state of playlist. Expected 'on' or 'off', found maybe\n"},
        {R"({"version":1,"background_color_normalized":[2,0,0]})",
         "Error setting playlist background colors (2.000000,0.000000,0.000000,1.000000)\n"},
        {R"({"version":1,"serialization_helpers":{"version":1,"target_rate":1001}})",
         "Error finding JSON object contained in serialization_helpers key:target_width\n"},
        {R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":true,"entries":[]}}})",
         "Error JSON object contained in VideoTracks::Track::0 with key:has_attached_audio_track must have a string "
         "as the value\n"},
        {R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true","entries":[{"version":1,"type":"sticker"}]}}})",
         "Error - invalid entry type in VideoTracks::Track::0 entryIndex:0 - entryType:sticker\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        // The list still holds the playlist from the last successful read on the first pass, and
        // ReadPrinting replaces it with null. A refusal also ends with the line about the playlist
        // being deleted, whatever the first error was.
        out = ReadPrinting(c.doc, &list);
        EXPECT_FALSE(list);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        EXPECT_NE(out.find("returning with error. PlayList being deleted\n"), std::string::npos);
    }

    out = ReadPrinting(
        R"({"version":1,"template_lock_state":"on","background_color_normalized":[1,0,0,0.5,7],)"
        R"("playhead_location_normalized":0.5,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false",)"
        R"("entries":[)" +
            Colour(2.0) + "]}}}",
        &list);
    // The background array has five numbers. The first three come back as red, green and blue,
    // while alpha is 1.0 in spite of the 0.5 in fourth place, and the extra 7 does not make the
    // read fail.
    ASSERT_TRUE(list) << out;
    EXPECT_TRUE(list->IsTemplateLocked());
    // The variables start with values other than the expected ones, so a getter that wrote nothing
    // would be noticed.
    double r = 0, g = 1, b = 1, a = 0;
    list->GetBackgroundColor(&r, &g, &b, &a);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(g, 0.0);
    EXPECT_EQ(a, 1.0);
    double head = 0;
    list->GetNormalizedPlayHeadLocation(&head);
    // The play head lands on a frame. The 2 s colour has 60 frames, so one step is 1 / 60, about
    // 0.0167, and the tolerance of 0.02 allows a shift of one frame but not of two.
    EXPECT_NEAR(head, 0.5, 0.02);

    // Helpers in another format: the storyboard comes back in the requested one.
    out = ReadPrinting(TrackDoc(Colour(2.0), false,
                                R"("serialization_helpers":{"version":1,"target_rate":1001,"target_scale":60000,)"
                                R"("target_width":640,"target_height":480,"target_audio_sample_rate":48000,)"
                                R"("target_picture_aspect_ratio":1.0},)"),
                       &list);
    ASSERT_TRUE(list) << out;
    unsigned int rate = 0, scale = 0;
    list->GetFrameDimensions(&w, &h);
    list->GetPlayRateAndScale(&rate, &scale);
    EXPECT_EQ(w, 320u);
    EXPECT_EQ(scale, kScale);
    // Two seconds are 59.94 frames at 30000 / 1001, rounded to 60. If the helpers' scale of 60000
    // had remained in force, the track would have about 120 frames, so this count shows that the
    // entries were converted and not just the header values.
    EXPECT_EQ(TrackFrames(list.get(), 0), 60u);
}

// Videos: clip audio or silence as partner, appearance, the dissolve.
TEST_F(Document, VideoPartnersAndKeys) {
    PlayListPtr list;
    // Both entries use the same timing: 1.5 s are about 44.96 frames of the playlist, whatever the
    // clip's own rate is. The second clip runs at 23.976 frames a second, which makes the
    // comparison of picture and silence lengths below more than a copy of the source's count.
    const std::string timing = R"("point_in_seconds":0,"playback_duration_seconds":1.5)";
    std::string out = ReadPrinting(
        TrackDoc(VideoEntry(a_, timing) + "," + VideoEntry(b_, timing + R"(,"inject_silence":"false")"), true), &list);
    ASSERT_TRUE(list) << out;
    Audible* clipAudio = list->GetPlayListEntryAudible(0, 0);
    Audible* silence = list->GetPlayListEntryAudible(0, 1);
    ASSERT_TRUE(clipAudio && silence);
    EXPECT_EQ(clipAudio->GetType(), SXMediaPlayerPlayListEntry::TypeAudibleClipAudio);
    // The second clip has no sound and its entry even says inject_silence "false", yet on a track
    // with attached audio it gets a silence as partner. Each visual there has a partner at the
    // same index, and the two must last equally long.
    EXPECT_EQ(silence->GetType(), SXMediaPlayerPlayListEntry::TypeAudibleSilence);
    unsigned int vf = 0, af = 0;
    list->GetPlayListEntryVisual(0, 1)->GetNumPlayableFrames(kRate, kScale, &vf);
    silence->GetNumPlayablePlayListFrames(kRate, kScale, &af);
    EXPECT_EQ(vf, af);

    out = ReadPrinting(
        TrackDoc(VideoEntry(a_, timing + R"(,"auto_fit":"anamorphic_stretch","cardinal_rotation":"ninety_degrees",)"
                                         R"("origin":{"x_normalized":0.5,"y_normalized":0.25},"opacity":0.5,)"
                                         R"("scaling_factors":{"h":2,"v":3},"fade_in_duration_seconds":0.2,)"
                                         R"("transition":{"version":1,"type":"dissolve","duration_seconds":0.5})")),
        &list);
    ASSERT_TRUE(list) << out;
    Visual* v = list->GetPlayListEntryVisual(0, 0);
    Visual::AutoFit fit;
    v->GetAutoFit(&fit);
    EXPECT_EQ(fit, Visual::AutoFitAnamorphicStretch);
    double x = 0, y = 0, opacity = 0, fadeIn = 0;
    v->GetOrigin(&x, &y);
    v->GetOpacity(&opacity);
    v->GetFadeDuration(&fadeIn, nullptr);
    // The origin is given as a fraction of the frame and stored in pixels: 0.5 x 320 = 160 across
    // and 0.25 x 240 = 60 down. Both products are exact in binary, so they are compared without
    // tolerance.
    EXPECT_EQ(x, 160.0);
    EXPECT_EQ(y, 60.0);
    EXPECT_EQ(opacity, 0.5);
    EXPECT_DOUBLE_EQ(fadeIn, 0.2);
    ASSERT_NE(v->GetTransition(), nullptr);

    // Each set of keys is added to a timing that reads without error, so the added key is what
    // fails. The fourth one is a valid key by itself and is refused because the timing already has
    // point_in_seconds.
    const struct {
        std::string keys;
        const char* line;
    } refused[] = {
        {R"("auto_fit":"letterbox")",
         "Error in VideoTracks::Track::0 entryIndex:0 - Invalid auto fit value:letterbox\n"},
        {R"("transition":{"version":1,"type":"dissolve","duration_seconds":0})",
         "Error - could not set video dissolve transition duration:0.000000 VideoTracks::Track::0 video "
         "entryIndex:0\n"},
        {R"("swap_channels":"yes")",
         "Error handling info for VideoTracks::Track::0 entryIndex:0 with key:swap_channels\n"},
        {R"("point_in_seconds_source":1)",
         "Error - more than one of point_in_seconds, point_in_seconds_source or "
         "point_in_frame_indices_transformed_source defined in VideoTracks::Track::0 entryIndex:0\n"},
        {R"("terminal_point_edge_behavior":"wrap")",
         "Error - invalid terminal_point_edge_behavior:wrap in VideoTracks::Track::0 entryIndex:0\n"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.keys);
        out = ReadPrinting(TrackDoc(VideoEntry(a_, timing + "," + c.keys)), &list);
        EXPECT_FALSE(list);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    // A source-seconds out point needs the helpers.
    const std::string srcOut = R"("point_in_seconds":0,"point_out_seconds_source":2)";
    out = ReadPrinting(TrackDoc(VideoEntry(a_, srcOut)), &list);
    EXPECT_FALSE(list);
    EXPECT_NE(out.find("Duration of playback of video entry in video trackIndex:0 entryIndex:0 not properly specified"),
              std::string::npos);
    out = ReadPrinting(TrackDoc(VideoEntry(a_, srcOut), false,
                                R"("serialization_helpers":{"version":1,"target_rate":1001,"target_scale":30000,)"
                                R"("target_width":320,"target_height":240,"target_audio_sample_rate":48000,)"
                                R"("target_picture_aspect_ratio":1.0},)"),
                       &list);
    ASSERT_TRUE(list) << out;
    double pointOut = 0;
    list->GetPlayListEntryVisual(0, 0)->GetNormalizedPointOut(&pointOut);
    // The clip lasts 90 x 1001 / 30000 = 3.003 s, so 2 s into it is about 0.666. One source frame
    // is 1 / 90, about 0.011, so the tolerance of 0.02 leaves room for rounding to a neighbouring
    // frame.
    EXPECT_NEAR(pointOut, 2.0 / (90 * 1001 / 30000.0), 0.02);
}

// Solid colours: colour order, placeholders, the drift of 1 s colours.
TEST_F(Document, SolidColours) {
    PlayListPtr list;
    std::string out = ReadPrinting(
        TrackDoc(R"({"version":1,"type":"solid_color","playback_duration_seconds":1,"color_normalized":[1,0,0,1],)"
                 R"("is_system_owned_placeholder":"false"},)"
                 R"({"version":1,"type":"solid_color","playback_duration_seconds":1,"color_normalized":[0,0,1,1]})",
                 true),
        &list);
    ASSERT_TRUE(list) << out;
    // The names follow the colours that come out, not the look of the array: color_normalized is
    // ordered blue, green, red, alpha, so [1,0,0,1] is blue and [0,0,1,1] is red.
    auto* blue = dynamic_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(list->GetPlayListEntryVisual(0, 0));
    auto* red = dynamic_cast<SXMediaPlayerPlayListEntryVisualSolidColor*>(list->GetPlayListEntryVisual(0, 1));
    ASSERT_TRUE(blue && red);
    double r = 0, g = 0, b = 0, opacity = 0;
    blue->GetColor(&r, &g, &b, nullptr);
    EXPECT_EQ(r, 0.0);
    EXPECT_EQ(b, 1.0);
    blue->GetOpacity(&opacity);
    EXPECT_EQ(opacity, 1.0);
    EXPECT_FALSE(blue->IsSystemOwnedPlaceholder());
    red->GetColor(&r, &g, &b, nullptr);
    EXPECT_EQ(r, 1.0);
    red->GetOpacity(&opacity);
    // The second colour does not carry the is_system_owned_placeholder key and so counts as a
    // placeholder. A placeholder is fully transparent although its alpha is 1, while the first
    // entry, marked "false", keeps an opacity of 1.
    EXPECT_EQ(opacity, 0.0);
    EXPECT_TRUE(red->IsSystemOwnedPlaceholder());
    ASSERT_NE(list->GetPlayListEntryAudible(0, 1), nullptr);
    EXPECT_EQ(list->GetPlayListEntryAudible(0, 1)->GetType(), SXMediaPlayerPlayListEntry::TypeAudibleSilence);
}

// Each entry ends on the frame nearest the track's time after it, and keeps
// at least one frame. A colour of 1.55 frames ends at frame 2; one of 0.5
// frame ends at 2.05, still frame 2, which would leave it none: it gets 1,
// and the track is a frame ahead. One of 0.6 frame then ends at 2.65,
// frame 3, already reached: it gets 1 too.
TEST_F(Document, DriftNeverLeavesAnEntryWithoutFrames) {
    const double frame = 1001.0 / 30000.0;
    // The two colours bring the track a frame ahead of its time and are reused for the video
    // below, so that the third entry meets the same state in both documents. Lengths are given in
    // frames and turned into seconds by the factor frame.
    const std::string ahead = Colour(1.55 * frame) + "," + Colour(0.5 * frame) + ",";
    PlayListPtr list;
    std::string out = ReadPrinting(TrackDoc(ahead + Colour(0.6 * frame)), &list);
    ASSERT_TRUE(list) << out;
    for (unsigned int i = 0; i < 3; ++i) {
        unsigned int frames = 0;
        list->GetPlayListEntryVisual(0, i)->GetNumPlayableFrames(kRate, kScale, &frames);
        EXPECT_EQ(frames, i == 0 ? 2u : 1u) << i;
    }
    // The lengths add up to 2.65 frames, which would round to 3. The track has 2 + 1 + 1 = 4,
    // because the minimum of one frame for each entry takes precedence over staying close to the
    // time.
    EXPECT_EQ(TrackFrames(list.get(), 0), 4u);

    // A video of 0.6 frame there keeps its out point after its in point.
    out = ReadPrinting(
        TrackDoc(ahead + VideoEntry(a_, R"("point_in_seconds":0.5,"playback_duration_seconds":0.02002)")), &list);
    ASSERT_TRUE(list) << out;
    // The duration of 0.02002 s is 0.6 x 1001 / 30000, the same length as the last colour above.
    // If the point reached were used for the out point without the minimum, it would fall on the
    // in point and leave an empty range.
    Visual* v = list->GetPlayListEntryVisual(0, 2);
    double in = 0, pointOut = 0;
    v->GetNormalizedPointIn(&in);
    v->GetNormalizedPointOut(&pointOut);
    EXPECT_GT(pointOut, in);
    unsigned int frames = 0;
    v->GetNumPlayableFrames(kRate, kScale, &frames);
    EXPECT_EQ(frames, 1u);
}

// Values the conversions cannot hold fail the document with a line instead
// of wrapping or reaching undefined conversions.
TEST_F(Document, OutOfRangeValuesFailTheDocument) {
    const std::string ok = R"("point_in_seconds":0,"playback_duration_seconds":1)";
    // The texts are built at run time from the clip's path, so doc is a std::string and not a
    // literal. Some are refused by a limit on size and others by the result: 1e308 x 320 exceeds
    // the largest double, about 1.8e308, so the origin is reported as inf. A count of
    // 9000000000000000000 fits 64 signed bits and is refused all the same.
    const struct {
        std::string doc;
        const char* line;
    } cases[] = {
        {R"({"version":1,"video_tracks":{"4294967295":{"version":1,"has_attached_audio_track":"false","entries":[]}}})",
         "Error - track index out of range in VideoTracks::Track::4294967295\n"},
        {R"({"version":1,"video_tracks":{"99999999999999999999999":{"version":1,"has_attached_audio_track":"false","entries":[]}}})",
         "Error - track index out of range in VideoTracks::Track::99999999999999999999999\n"},
        {R"({"version":1,"video_tracks":{"4294967294":{"version":1,"has_attached_audio_track":"false","entries":[]}},)"
         R"("audio_tracks":{"1":{"version":1,"entries":[]}}})",
         "Error - track index out of range in AudioTracks::Track::1\n"},
        {TrackDoc(Colour(1e300)),
         "Error creating solid color for VideoTracks::Track::0 entryIndex:0 with key:playback_duration_seconds\n"},
        {TrackDoc(Colour(-1e300)),
         "Error creating solid color for VideoTracks::Track::0 entryIndex:0 with key:playback_duration_seconds\n"},
        {TrackDoc(VideoEntry(a_, R"("point_in_seconds":0,"playback_duration_seconds":1e300)")),
         "Duration of playback of video entry in video trackIndex:0 entryIndex:0 not properly specified\n"},
        {TrackDoc(VideoEntry(a_, R"("point_in_seconds":-1e300,"playback_duration_seconds":1)")),
         "Error - SetNormalizedPointIn:"},
        {TrackDoc(VideoEntry(a_, R"("point_in_seconds":0,"playback_duration_seconds":1,)"
                                 R"("origin":{"x_normalized":1e308,"y_normalized":0})")),
         "Error - could not set given origin values (inf, 0.000000) into VideoTracks::Track::0 at entryIndex:0\n"},
        {TrackDoc(VideoEntry(a_, R"("point_in_frame_indices_transformed_source":0,)"
                                 R"("playback_duration_frames_transformed_source":9000000000000000000)")),
         "Duration of playback of video entry in video trackIndex:0 entryIndex:0 not properly specified\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.doc);
        PlayListPtr list;
        const std::string out = ReadPrinting(c.doc, &list);
        EXPECT_FALSE(list);
        // The search is for a part of the output, so an expected line may be just the start of the
        // message, as with SetNormalizedPointIn, where the rest is left open.
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
    // The largest indexes that fit are read.
    PlayListPtr list;
    // Video track 4294967294 is the highest index accepted; 4294967295 was refused above although
    // it fits 32 bits. Beside that track the audio index 0 is read, while 1 was refused, so the
    // limit of an audio index has to be judged together with the video tracks.
    const std::string out = ReadPrinting(
        R"({"version":1,"video_tracks":{"4294967294":{"version":1,"has_attached_audio_track":"false","entries":[]}},)"
        R"("audio_tracks":{"0":{"version":1,"entries":[]}}})",
        &list);
    EXPECT_TRUE(list) << out;
    (void)ok;
}

// ---------------------------------------------------------------------------
// Still-image sets

class StillSets : public Document {
protected:
    void SetUp() override {
        // The skip raised in the base class returns from that function only. Without the check
        // that follows, this SetUp would go on and call ffmpeg on a machine that does not have it.
        Document::SetUp();
        if (IsSkipped())
            return;
        // A numbered run 0001..0013 from ffmpeg's image2 muxer, then gaps.
        folder_ = dir_->file("stills");
        ::mkdir(folder_.c_str(), 0700);
        // The folder is shared by the tests of the suite, and each set-up writes the thirteen
        // stills again. A test may therefore delete some of them, as the cache test does with the
        // first. The pattern in the file name must agree with Path.
        ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "13", "-start_number",
                                "1", folder_ + "/IMG_%04d.JPG"}));
        // The files left are 1, 4 and 13, so the numbers step by 3 and then by 9. The gap tests
        // rest on these two distances, and a change to this list changes which limits succeed.
        for (int n : {2, 3, 5, 6, 7, 8, 9, 10, 11, 12})
            std::remove(Path(n).c_str());
    }
    // Four digits with leading zeros match the names that ffmpeg wrote, upper-case extension
    // included. The buffer of 32 characters is ample for the 13 of "/IMG_0001.JPG".
    std::string Path(int n) const {
        char name[32];
        std::snprintf(name, sizeof name, "/IMG_%04d.JPG", n);
        return folder_ + name;
    }
    // The gap text goes in right after the count, so it is either empty or begins with a comma.
    // The sequence starts at the first still, and the count includes that one.
    std::string Implicit(int count, const std::string& gap) const {
        return R"({"version":1,"type":"still_image_set","frame_rate_precise":1001,"frame_scale_precise":30000,)"
               R"("point_in_seconds":0,"playback_duration_frames_transformed_source":1,)"
               R"("file_path_sequence_implicit":{"version":1,"initial_file_path":")" +
               Path(1) + R"(","number_of_files_in_sequence":)" + std::to_string(count) + gap + "}}";
    }
    // The cast fails for another kind of entry. The EXPECT records it, and the test on the pointer
    // then keeps the helper from using null, so the caller compares an empty list and fails there
    // too.
    std::vector<std::string> PathsOf(PlayList* list) {
        std::vector<std::string> paths;
        auto* set = dynamic_cast<StillSet*>(list->GetPlayListEntryVisual(0, 0));
        EXPECT_NE(set, nullptr);
        if (set)
            set->GetFilePathSet(&paths);
        return paths;
    }
    std::string folder_;
};

TEST_F(StillSets, NumberedSequenceWithGaps) {
    PlayListPtr list;
    std::string out = ReadPrinting(TrackDoc(Implicit(3, "")), &list);
    ASSERT_TRUE(list) << out;
    // Without a limit in the document the search steps over both gaps, even the one from 4 to 13,
    // and returns the files found in rising order without placeholders for the numbers between.
    EXPECT_EQ(PathsOf(list.get()), (std::vector<std::string>{Path(1), Path(4), Path(13)}));

    // A limit of 5 lets the search reach file 4 but not file 13, which is 9 further on, so two of
    // the three files are found. With 0 or a negative limit it does not get past the first.
    // Finding fewer files than asked for refuses the document instead of giving a shorter set.
    for (const std::string gap : {R"(,"largest_numerical_gap_allowed":5)", R"(,"largest_numerical_gap_allowed":0)",
                                  R"(,"largest_numerical_gap_allowed":-3)"}) {
        SCOPED_TRACE(gap);
        out = ReadPrinting(TrackDoc(Implicit(3, gap)), &list);
        EXPECT_FALSE(list);
        EXPECT_NE(out.find("Error - error accessing 3 still images in file_path_sequence_implicit of "
                           "videoTrackIndex0 videoEntryIndex:0\n"),
                  std::string::npos)
            << out;
    }
    // With a count of 1 there is nothing to search for, so the negative limit that failed above
    // does no harm. A count of 0 gives the same set of one, since the initial file is part of it
    // in any case.
    for (int count : {0, 1}) {
        out = ReadPrinting(TrackDoc(Implicit(count, R"(,"largest_numerical_gap_allowed":-3)")), &list);
        ASSERT_TRUE(list) << out;
        EXPECT_EQ(PathsOf(list.get()), std::vector<std::string>{Path(1)});
    }
}

TEST_F(StillSets, RateKeysAndExplicitLists) {
    // The explicit list names files 1 and 4, so no search for numbers takes place and their
    // distance does not matter. The timing is complete, which leaves the rate keys as the one
    // thing that varies between the cases.
    const std::string files = R"("point_in_seconds":0,"playback_duration_seconds":1,"file_path_sequence_explicit":[")" +
                              Path(1) + R"(",")" + Path(4) + R"("])";
    const auto set = [&](const std::string& keys) {
        return R"({"version":1,"type":"still_image_set",)" + files + "," + keys + "}";
    };
    PlayListPtr list;
    std::string out =
        ReadPrinting(TrackDoc(set(R"("frame_duration_seconds":0.5,"inject_silence":"true")"), true), &list);
    ASSERT_TRUE(list) << out;
    unsigned int rate = 0, scale = 0;
    list->GetPlayListEntryVisual(0, 0)->GetFrameRateAndScale(&rate, &scale);
    // Rate over scale is the length of one still in seconds, so 0.5 s must come back as a ratio of
    // 0.5. The ratio is checked and not the two integers, as several pairs express the same value.
    EXPECT_EQ(static_cast<double>(rate) / scale, 0.5);
    ASSERT_NE(list->GetPlayListEntryAudible(0, 0), nullptr);

    // A rate needs both precise keys or else the duration, and mixing the two forms is refused
    // even when one of them is incomplete. The last two cases have the right keys and fail on
    // their values: a negative duration cannot be made into a fraction, and a rate of 0 gives no
    // valid set.
    const struct {
        std::string keys;
        const char* line;
    } refused[] = {
        {R"("frame_rate_precise":1001)", "Error - must supply either frame_rate_precise and frame_scale_precise OR"},
        {R"("frame_rate_precise":1001,"frame_duration_seconds":0.5)",
         "Error - supplied frame_rate_precise and/or frame_scale_precise AND frame_duration_seconds"},
        {R"("frame_duration_seconds":-1)", "Error - cannot rationalize double:-1.000000"},
        {R"("frame_rate_precise":0,"frame_scale_precise":30000)", "does NOT resolve to valid stillImageSet"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.keys);
        out = ReadPrinting(TrackDoc(set(c.keys)), &list);
        EXPECT_FALSE(list);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
    }
}

// ---------------------------------------------------------------------------
// The file cache

// A second document read with the same cache opens no file: it is read with
// the clips and stills gone from the disk.
TEST_F(StillSets, SecondDocumentComesFromTheCache) {
    // The clips are made in a directory of this test's own, because the test deletes them and the
    // three shared ones are needed by others.
    kt::TempDir own;
    const std::string clip = own.file("moved.mov"), silent = own.file("silent.mov");
    // MakeClip returns an empty path on failure, and renaming that fails as well, so the one
    // assertion covers both steps.
    ASSERT_EQ(std::rename(MakeClip(own, "m.mov", "30000/1001", 30, true).c_str(), clip.c_str()), 0);
    ASSERT_EQ(std::rename(MakeClip(own, "s.mov", "30000/1001", 30, false).c_str(), silent.c_str()), 0);
    const std::string timing = R"("point_in_seconds":0,"playback_duration_seconds":0.5)";
    const std::string still = R"({"version":1,"type":"still_image_set","frame_rate_precise":1001,)"
                              R"("frame_scale_precise":30000,"point_in_seconds":0,"playback_duration_seconds":0.1,)"
                              R"("file_path_sequence_explicit":[")" +
                              Path(1) + R"("]})";
    const std::string doc = TrackDoc(VideoEntry(clip, timing) + "," + VideoEntry(silent, timing) + "," + still, true);
    Cache cache;
    PlayListPtr first;
    std::string out = ReadPrinting(doc, &first, &cache);
    ASSERT_TRUE(first) << out;
    // Three entries with files were read, giving one record each: a video and its clip audio share
    // a record under the same path, and the silence of the second clip takes none for itself.
    EXPECT_EQ(cache.Size(), 3u);
    // All three files must be gone before the second read. If one were left, a reader that opened
    // it again would go unnoticed for that entry.
    ASSERT_EQ(std::remove(clip.c_str()), 0);
    ASSERT_EQ(std::remove(silent.c_str()), 0);
    ASSERT_EQ(std::remove(Path(1).c_str()), 0);
    PlayListPtr second;
    out = ReadPrinting(doc, &second, &cache);
    ASSERT_TRUE(second) << out;
    EXPECT_EQ(second->GetPlayListEntryAudible(0, 0)->GetType(), SXMediaPlayerPlayListEntry::TypeAudibleClipAudio);
    // The cache also has to remember that the second clip has no sound. Otherwise the reader would
    // have to open the file to find out, which is no longer possible.
    EXPECT_EQ(second->GetPlayListEntryAudible(0, 1)->GetType(), SXMediaPlayerPlayListEntry::TypeAudibleSilence);
    EXPECT_EQ(TrackFrames(second.get(), 0), TrackFrames(first.get(), 0));
    // Without the cache the same document cannot be read any more.
    out = ReadPrinting(doc, &second);
    // The earlier success in second has been replaced by null here. This read shows that the files
    // are really needed without a cache, and so that the read before it did get its entries from
    // there.
    EXPECT_FALSE(second);
    EXPECT_NE(out.find("file_path does NOT resolve to valid video file"), std::string::npos);
}

TEST_F(Document, CacheKeysAndPairs) {
    kt::TempDir own;
    const std::string wav = own.file("m.wav");
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "sine=sample_rate=48000:duration=1", wav}));
    std::unique_ptr<Video> a(Video::Create(a_)), c(Video::Create(c_));
    std::unique_ptr<Audible> audioA(ClipAudio::Create(a_, 0)), audioC(ClipAudio::Create(c_, 0));
    std::unique_ptr<Audible> music(Standalone::Create(wav, 0));
    std::unique_ptr<Audible> silence(Silence::Create(48000, 48000));
    ASSERT_TRUE(a && c && audioA && audioC && music && silence);

    Cache cache;
    // At least one entry is required. The three refusals after it cover pairs that do not belong
    // together (the sound of another clip, or a standalone sound with a video) and a silence
    // alone, which has no file to be stored under.
    EXPECT_EQ(cache.AddEntries(nullptr, nullptr), ERROR_INVALID_ARG);
    EXPECT_EQ(cache.AddEntries(a.get(), audioC.get()), ERROR_INVALID_ARG);  // another file's sound
    EXPECT_EQ(cache.AddEntries(a.get(), music.get()), ERROR_INVALID_ARG);
    EXPECT_EQ(cache.AddEntries(nullptr, silence.get()), ERROR_INVALID_ARG);
    // A refused call must leave nothing behind, not even the visual half of a pair whose audio was
    // wrong.
    EXPECT_EQ(cache.Size(), 0u);
    EXPECT_EQ(cache.AddEntries(a.get(), audioA.get()), ERROR_OKAY);
    EXPECT_EQ(cache.AddEntries(nullptr, music.get()), ERROR_OKAY);
    EXPECT_EQ(cache.Size(), 2u);
    // A standalone sound has a record under its path but no visual in it. What the lookups return
    // belongs to the caller, so even a result expected to be null is wrapped, and a copy returned
    // by mistake would be freed.
    EXPECT_EQ(std::unique_ptr<Visual>(cache.EntryVisual(wav)), nullptr);
    std::unique_ptr<Audible> musicCopy(cache.EntryAudible(wav));
    ASSERT_TRUE(musicCopy);
    EXPECT_NE(musicCopy.get(), music.get());
    EXPECT_EQ(musicCopy->GetType(), SXMediaPlayerPlayListEntry::TypeAudibleStandaloneAudio);

    // A copy's destruction leaves the cached entry usable; adding again
    // replaces the record (here by a video without partner).
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<Visual> copy(cache.EntryVisual(a_));
        ASSERT_TRUE(copy);
        EXPECT_NE(copy.get(), a.get());
    }
    EXPECT_EQ(cache.AddEntries(a.get(), nullptr), ERROR_OKAY);
    // The record for this path was replaced as a whole, so the clip audio stored with it before is
    // gone and the size stays at 2. Adding a video alone does not keep an earlier partner.
    EXPECT_EQ(std::unique_ptr<Audible>(cache.EntryAudible(a_)), nullptr);
    EXPECT_EQ(cache.Size(), 2u);

    // Path lists: the set of x1..x3 answers its own list and its first path
    // only; Clear of a list leaves a video under that key alone.
    std::vector<std::string> paths;
    for (int i = 1; i <= 3; ++i) {
        paths.push_back(own.file("x" + std::to_string(i) + ".jpg"));
        // Each still is a single red picture of 32x24; -update lets ffmpeg's image writer accept a
        // file name without a number pattern.
        ASSERT_TRUE(
            kt::ffmpeg({"-f", "lavfi", "-i", "color=red:s=32x24", "-frames:v", "1", "-update", "1", paths.back()}));
    }
    std::unique_ptr<Visual> set(StillSet::Create(paths, 1001, 30000));
    ASSERT_TRUE(set);
    // The sound of a clip cannot be the partner of a still set, as it comes from another file, but
    // a silence can. The set is then stored as one record for the whole list, not one for each
    // path.
    EXPECT_EQ(cache.AddEntries(set.get(), audioA.get()), ERROR_INVALID_ARG);
    EXPECT_EQ(cache.AddEntries(set.get(), silence.get()), ERROR_OKAY);
    // The first two paths of the set do not find it, since a list must match in full. Its first
    // path given as a single string does, as the set is kept under that key.
    EXPECT_EQ(std::unique_ptr<Visual>(cache.EntryVisual(std::vector<std::string>{paths[0], paths[1]})), nullptr);
    EXPECT_NE(std::unique_ptr<Visual>(cache.EntryVisual(paths)), nullptr);
    EXPECT_NE(std::unique_ptr<Visual>(cache.EntryVisual(paths[0])), nullptr);
    // An empty list has no first path and so no key, which makes it an invalid argument. A list
    // that names no stored set is accepted and changes nothing.
    EXPECT_EQ(cache.Clear(std::vector<std::string>{}), ERROR_INVALID_ARG);
    EXPECT_EQ(cache.Clear(std::vector<std::string>{paths[0]}), ERROR_OKAY);  // another list: kept
    // The three records are the video, the standalone sound and the still set. Clearing with the
    // full list takes away the set and brings the size back to 2.
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_EQ(cache.Clear(paths), ERROR_OKAY);
    EXPECT_EQ(cache.Size(), 2u);
    EXPECT_EQ(cache.Clear(std::vector<std::string>{a_}), ERROR_OKAY);  // a video: kept
    EXPECT_NE(std::unique_ptr<Visual>(cache.EntryVisual(a_)), nullptr);
    // The overload with a single path removes the record whatever its kind, unlike the list form
    // above, which spared the video under the same key. An unknown path is no error either.
    EXPECT_EQ(cache.Clear(a_), ERROR_OKAY);
    EXPECT_EQ(cache.Clear("absent"), ERROR_OKAY);
    // The standalone sound is the record that remains, so clearing without an argument has
    // something to remove and the final size of 0 means something.
    EXPECT_EQ(cache.Size(), 1u);
    EXPECT_EQ(cache.Clear(), ERROR_OKAY);
    EXPECT_EQ(cache.Size(), 0u);
}
