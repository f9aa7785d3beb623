// The playlist document writer: storyboards read from documents (clips and
// music made by ffmpeg, titles, colours, silences) and one built through the
// entries' setters are written, loaded by Python's json, read back and
// written again; the second document equals the first and the entries and
// render records agree. The members' order, relative paths, colour order,
// the attachment rules, the method dispatch and failed allocations.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "DocumentRoundTrip.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryTransition.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"

namespace kt = kavro::testing;
using Serialization = SXMediaPlayerPlayListJSONSerialization;
using SolidColor = SXMediaPlayerPlayListEntryVisualSolidColor;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using PlayListPtr = std::unique_ptr<SXMediaPlayerPlayList>;
using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;
using namespace SXMediaPlayerError;

namespace {

// Reads a document into a storyboard of the given size (320 x 240 unless
// told).
PlayListPtr Read(const std::string& text, unsigned int width = 320, unsigned int height = 240) {
    // A text that does not parse gives a null doc, and the deleter is not called for it. The
    // checks here are EXPECT, since ASSERT needs a function returning void; a failure is therefore
    // recorded and a null list handed back, which is why callers follow Read with ASSERT_TRUE
    // before they touch the list.
    JsonPtr doc(cJSON_Parse(text.c_str()), cJSON_Delete);
    EXPECT_TRUE(doc) << text;
    ::testing::internal::CaptureStdout();
    // One frame lasts 1001/30000 s and the sound runs at 48000 samples a second, so 30 frames take
    // 1.001 s or 48048 samples. Tests that count frames or samples rest on these numbers.
    PlayListPtr list(doc ? Serialization::CreatePlayList_CJSON(doc.get(), nullptr, "reinterpret", width, height, 1001,
                                                               30000, 48000, 1.0, true)
                         : nullptr);
    // The capture has to end before the list is returned: gtest allows one stdout capture at a
    // time, and some callers start their own. The captured lines are shown only if the check below
    // fails.
    const std::string lines = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(list) << lines << text;
    return list;
}

// The written object as text, and the lines printed while writing.
std::string Write(SXMediaPlayerPlayList* list, const std::string& base, std::string* lines = nullptr,
                  const char* method = "reinterpret") {
    // Callers take an empty string as the sign that the write was refused and gave no document.
    return document_test::WriteText(list, base, lines, method);
}

// The member names of an object, in order.
std::vector<std::string> KeysOf(const cJSON* object) {
    std::vector<std::string> keys;
    // cJSON links the members of an object through child and next. A null object gives an empty
    // list, so a missing object shows up as a failed comparison and not as a crash. The argument
    // must be an object: the elements of an array have no name, and a string cannot be built from
    // a null pointer.
    for (const cJSON* k = object ? object->child : nullptr; k; k = k->next)
        keys.push_back(k->string);
    return keys;
}

std::string Document(const std::string& playlistObject) {
    return playlistObject;
}

// The numbers are eighths, which a double holds exactly, so tests may compare them with == after a
// round trip. The first number is blue: [0.125,0.25,0.875,1] is read as red 0.875, green 0.25,
// blue 0.125, alpha 1.
const std::string kColour =
    R"({"version":1,"type":"solid_color","playback_duration_seconds":1,"color_normalized":[0.125,0.25,0.875,1],)"
    R"("is_system_owned_placeholder":"false","template_restriction":"replacement_optional"})";

// Runs the working folder elsewhere for the relative paths the reader opens.
class InFolder {
public:
    // The old folder is read before chdir, since afterwards it could no longer be asked for. The
    // working folder belongs to the whole process, so relative paths opened anywhere during this
    // object's life resolve against the new folder.
    explicit InFolder(const std::string& folder) {
        char buffer[4096];
        previous_ = getcwd(buffer, sizeof buffer) ? buffer : "/";
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    // Going back in the destructor also covers an ASSERT that leaves the test early, so the next
    // test does not start in the temporary folder. The result is dropped because a destructor has
    // no way to return it.
    ~InFolder() { (void)chdir(previous_.c_str()); }

private:
    std::string previous_;
};

}  // namespace

// Fixture whose media files are made once and shared by the tests, together with the builders of
// the documents they read. Tests write their JSON files into the same temporary folder, under
// names of their own, and leave the clip and the music as they are.
class DocumentWriter : public ::testing::Test {
protected:
    // Runs once before the first test of the suite, as encoding the media for each test would be
    // slow. Nothing is asserted here: a failure is passed on to SetUp through an empty clip_.
    static void SetUpTestSuite() {
        dir_ = new kt::TempDir;
        clip_ = dir_->file("clip.mov");
        music_ = dir_->file("music.wav");
        // 300 frames at 30000/1001 a second make a clip of 10.01 s. The tone is asked for 12 s so
        // that it outlasts the picture, and -shortest ends the file with the video. The music is
        // 10 s of noise with a fixed seed. If the first ffmpeg run fails the second is not
        // started, and either failure clears clip_.
        if (!kt::ffmpeg({"-f",        "lavfi",     "-i",        "testsrc2=size=160x120:rate=30000/1001",
                         "-f",        "lavfi",     "-i",        "sine=sample_rate=48000:duration=12",
                         "-frames:v", "300",       "-c:v",      "libx264",
                         "-preset",   "ultrafast", "-pix_fmt",  "yuv420p",
                         "-c:a",      "pcm_s16le", "-shortest", clip_}) ||
            !kt::ffmpeg({"-f", "lavfi", "-i", "anoisesrc=d=10:c=white:r=48000:a=0.5:seed=7", "-ac", "2", "-c:a",
                         "pcm_s16le", music_}))
            clip_.clear();
    }
    static void TearDownTestSuite() {
        // The folder is held by pointer so that it goes away here, after the last test, and not at
        // some point among the destructors of static objects.
        delete dir_;
        dir_ = nullptr;
    }
    // A skip raised in SetUp keeps the test body from running, so the bodies can use clip_ and
    // music_ without checking them again.
    void SetUp() override {
        if (clip_.empty() || !kt::haveProgram("python3"))
            GTEST_SKIP() << "ffmpeg or python3 is missing";
    }
    // `keys` is pasted straight after the last member, so it must be empty or begin with a comma:
    // Clip(R"(,"parallax":1)") is well formed, the same text without the comma is not. The path
    // goes in unescaped and so must hold no quote or backslash. The clip plays 2 s from the point
    // 1 s into the file.
    static std::string Clip(const std::string& keys) {
        return R"({"version":1,"type":"video","file_path":")" + clip_ +
               R"(","point_in_seconds":1,"playback_duration_seconds":2)" + keys + "}";
    }
    // Track 0 with attached audio: a clip with most keys, a title and a
    // colour; track 1 a colour alone; audio track 0 music and a silence.
    static std::string Full(const std::string& lock = "") {
        // `lock` is pasted between two members further down, so it must be empty or a whole member
        // with its trailing comma. The title's fractions are sums of powers of two, which survive
        // the trip through text and float without rounding and can be compared exactly.
        const std::string title =
            R"({"version":1,"type":"title","playback_duration_seconds":1.5,"title_string":"Ridge line",)"
            R"("string_attribute":{"full_string":{"version":1,"font_name":"Helvetica","height_normalized":0.125,)"
            R"("color_normalized":[0.25,0.5,1,1],"outline_color_normalized":[0,0.5,0.75,0.5],)"
            R"("outline_width_normalized":0.0625,"kerning_normalized":0.125,"baseline_offset_normalized":-0.25,)"
            R"("individually_outlined":"true"}},"title_name":"lower third",)"
            R"("explicit_color_backplate_normalized":[1,0,0,0.5],"render_explicit_color_backplate":"true",)"
            R"("origin":{"x_normalized":0.25,"y_normalized":-0.125},"opacity":0.75,"fade_in_duration_seconds":0.5})";
        // The ramp runs from factor 1 at 0 s to factor 2 at 4 s, with a constant factor of 1.5
        // beside it, and the last node lies past the 2 s the clip plays. The optical flow effect
        // matters to the render check in ReadingTheDocumentBackGivesTheSameStoryboard, where the
        // clip has to appear as a pixel generator.
        const std::string clip = Clip(
            R"(,"speed_ramp":[{"version":1,"node_position_seconds":0,"node_speed_factor":1},)"
            R"({"version":1,"node_position_seconds":4,"node_speed_factor":2}],"speed_factor":1.5,)"
            R"("fade_out_duration_seconds":0.25,"audio_gain_factor":0.5,"mute_audio":"true",)"
            R"("audio_fade_in_duration_seconds":0.5,"parallax":0.25,"auto_fit":"letter_or_pillar_box",)"
            R"("scaling_factors":{"h":2,"v":0.5},"use_implicit_alpha_for_compositing":"true","swap_channels":"true",)"
            R"("transition":{"version":1,"type":"dissolve","duration_seconds":0.5},)"
            R"("effects":[{"version":1,"type":"kavro_sorvex_metadata_raw","data":[67,72,70,80,4,0,0,72,1,0,0,0]},)"
            R"({"version":1,"type":"kronos_optical_flow","scale":0.5,"strength":1,"shutter_time":0.25,)"
            R"("shutter_samples":2,"auto_shutter_time":"false"}])");
        const std::string music = R"({"version":1,"type":"standalone_audio","file_path":")" + music_ +
                                  R"(","point_in_seconds":2,"playback_duration_seconds":3,)"
                                  R"("fade_in_duration_seconds":0.25,"audio_gain_factor":0.5})";
        const std::string silence =
            R"({"version":1,"type":"silence","playback_duration_seconds":1,"is_system_owned_placeholder":"true"})";
        // Track numbers are member names, so they are strings. Audio tracks are numbered from "0"
        // on their own in the document, but in the storyboard they come after one audible track
        // per video track: with two video tracks here, the music and the silence lie on audible
        // track 2.
        return R"({"version":1,)" + lock +
               R"("background_color_normalized":[0.75,0.5,0.25,1],"video_tracks":{"0":{"version":1,)"
               R"("has_attached_audio_track":"true","entries":[)" +
               clip + "," + title + "," + kColour +
               R"(]},"1":{"version":1,"has_attached_audio_track":"false","entries":[)" + kColour +
               R"(]}},"audio_tracks":{"0":{"version":1,"entries":[)" + music + "," + silence + "]}}}";
    }
    // Static because gtest builds a new fixture object for each test, while the folder and the
    // files must outlive them all.
    static kt::TempDir* dir_;
    static std::string clip_, music_;
};
kt::TempDir* DocumentWriter::dir_ = nullptr;
std::string DocumentWriter::clip_, DocumentWriter::music_;

// Python's json loads the document; every entry carries only its kind's keys.
TEST_F(DocumentWriter, PythonLoadsTheDocumentWithEachKindsKeys) {
    // The first pass has no lock member, the second a locked template. The same storyboard is
    // written both times, so the differences the script looks for come from the lock alone.
    for (const std::string lock : {"", R"("template_lock_state":"on",)"}) {
        PlayListPtr list = Read(Full(lock));
        ASSERT_TRUE(list);
        std::string lines;
        const std::string text = Write(list.get(), "", &lines);
        ASSERT_FALSE(text.empty()) << lines;
        const std::string file = dir_->file("written.json");
        // This call has to come before the script below: it is given both the path and the text,
        // and no other step of this test fills the file. Three kinds come from video track 0, one
        // from track 1 and two from the audio track. The audible partners on track 0 get no
        // entries of their own; they are folded into the visual ones.
        EXPECT_EQ(document_test::KindsByPython(file, text),
                  "[\"video\", \"title\", \"solid_color\", \"solid_color\", \"standalone_audio\", \"silence\"]\n");
        // A failed assert ends Python with a non-zero exit code and its traceback on stderr, which
        // the check below prints. The bound of 10.01 is the length of the clip, 300 * 1001 / 30000
        // s: a locked clip can't ask for more source than the file has. The last node of the
        // trimmed ramp must in turn lie within the source length the entry claims.
        const char* script = R"(
import json, sys
p = json.load(open(sys.argv[1]))
v = p["video_tracks"]["0"]["entries"][0]
fx = v["effects"]
assert [e["type"] for e in fx] == ["kavro_sorvex_metadata_raw", "kronos_optical_flow"], fx
assert fx[0]["data"] == [67, 72, 70, 80, 4, 0, 0, 72, 1, 0, 0, 0], fx[0]
assert (fx[1]["scale"], fx[1]["shutter_time"], fx[1]["shutter_samples"], fx[1]["auto_shutter_time"]) == (0.5, 0.25, 2, "false")
if "template_lock_state" in p:
    nodes = v["trimmed_speed_ramp_scaffolding"]["speed_ramp"]
    assert nodes[0]["node_position_seconds"] == 0 and nodes[-1]["node_position_seconds"] <= v["minimum_safe_source_duration_seconds"]
    assert 0 < v["minimum_safe_source_duration_seconds"] <= 10.01, v
else:
    assert "trimmed_speed_ramp_scaffolding" not in v and "minimum_safe_source_duration_seconds" not in v
print(v["terminal_point_edge_behavior"], p.get("template_lock_state", "-"), p["video_tracks"]["0"]["has_attached_audio_track"],
      p["video_tracks"]["1"]["has_attached_audio_track"], sorted(p["audio_tracks"]))
)";
        // With -c, sys.argv[0] is "-c" itself, so the file arrives as sys.argv[1].
        const kt::ProcessResult r = kt::run({"python3", "-c", script, file});
        EXPECT_EQ(r.exitCode, 0) << r.err << text;
        // The lower-case true and false show that the document stores flags as strings; JSON
        // booleans would be printed by Python as True and False. The edge behaviour also follows
        // the lock: "clip" without it, "shift" with it.
        EXPECT_EQ(r.out, lock.empty() ? "clip - true false ['0']\n" : "shift on true false ['0']\n");
    }
}

// Read back, the written storyboard writes the same document, and its
// entries agree with the first storyboard's: kinds, points, frame counts,
// speeds, colours, styling (a font outside the table keeps its name), fades,
// gains and transition lengths, and the render records at every frame.
TEST_F(DocumentWriter, ReadingTheDocumentBackGivesTheSameStoryboard) {
    PlayListPtr first = Read(Full());
    ASSERT_TRUE(first);
    // The base ends in a slash, so the folder and its separator are cut together and the clip
    // becomes "./clip.mov".
    const std::string written = Write(first.get(), dir_->path() + "/");
    ASSERT_FALSE(written.empty());
    EXPECT_NE(written.find(R"("file_path":"./clip.mov")"), std::string::npos) << written;
    PlayListPtr second;
    {
        // The document now holds "./clip.mov", which names the clip only while the working folder
        // is the temporary one. The reading therefore stays inside this block.
        InFolder in(dir_->path());
        second = Read(Document(written));
        ASSERT_TRUE(second);
        // An empty base leaves paths as they were read, so "./clip.mov" goes out unchanged and the
        // two texts can be equal to the last character.
        EXPECT_EQ(Write(second.get(), ""), written);
    }
    // Two visual tracks and three audible ones: audible tracks 0 and 1 go with the visual tracks,
    // and the free audio lies on track 2.
    document_test::ExpectSameStoryboards(first.get(), second.get(), 2, 3);
    // The clip is retimed by optical flow: its layer is a pixel generator,
    // which the comparison covers.
    SXMediaPlayerPlayListRenderInfoVisual record;
    // Frame 0 falls in the clip, the first entry of track 0.
    ASSERT_EQ(second->GetFrameIndexRenderInfo(0, &record, false, SXMediaPlayerEnums::RENDERQUALITY_EXPORT), 0u);
    EXPECT_TRUE(std::any_of(record.nodes.begin(), record.nodes.end(), [](auto* node) {
        return node->GetType() == SXMediaPlayerPlayListRenderInfoVisualNode::TypePixelGenerator;
    }));
    // Colours come back in their own channels: the document's blue-first
    // order is kept on the way out.
    double r = 0, g = 0, b = 0, alpha = 0;
    // Track 1, entry 0 is the lone colour. The cast gives null if the entry came back as another
    // kind.
    auto* colour = dynamic_cast<SolidColor*>(second->GetPlayListEntryVisual(1, 0));
    ASSERT_TRUE(colour);
    colour->GetColor(&r, &g, &b, &alpha);
    // The document's first number, 0.125, must end up in blue and its third, 0.875, in red. The
    // equal texts above can't show this by themselves: a swap missing in both directions would
    // still give the same text.
    EXPECT_EQ(std::vector<double>({r, g, b, alpha}), std::vector<double>({0.875, 0.25, 0.125, 1}));
    auto* title = dynamic_cast<Title*>(second->GetPlayListEntryVisual(0, 1));
    ASSERT_TRUE(title);
    SXMediaPlayerStringAttribute style;
    ASSERT_EQ(title->GetStringAttribute(&style), ERROR_OKAY);
    SXMediaPlayerStringColor inner;
    style.GetInnerColor(&inner);
    // The title's text colour follows the same order: [0.25,0.5,1,1] in the document is red 1,
    // green 0.5, blue 0.25.
    EXPECT_EQ(std::vector<float>({inner.red, inner.green, inner.blue, inner.alpha}),
              std::vector<float>({1, 0.5, 0.25, 1}));
    // The background is the exception and is stored red first: [0.75,0.5,0.25,1] comes back as red
    // 0.75, green 0.5, blue 0.25, with nothing swapped.
    second->GetBackgroundColor(&r, &g, &b, &alpha);
    EXPECT_EQ(std::vector<double>({r, g, b, alpha}), std::vector<double>({0.75, 0.5, 0.25, 1}));
}

// Only a path that begins with the base is made relative.
TEST_F(DocumentWriter, OnlyAPathBeginningWithTheBaseIsMadeRelative) {
    const std::string folder = dir_->path();
    const std::string music = R"({"version":1,"type":"standalone_audio","file_path":")" + music_ +
                              R"(","point_in_seconds":0,"playback_duration_seconds":1})";
    PlayListPtr list = Read(R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true",)"
                            R"("entries":[)" +
                            Clip("") + R"(]}},"audio_tracks":{"0":{"version":1,"entries":[)" + music + "]}}}");
    ASSERT_TRUE(list);
    // The base is cut off as plain characters and "./" is put in its place. With the slash in the
    // base, "/clip.mov" loses its slash and gives "./clip.mov"; without it the slash stays and
    // gives ".//clip.mov", which names the same file. An empty base means no change at all,
    // although every path begins with an empty string.
    const struct {
        std::string base, clip, music;
    } cases[] = {
        {folder + "/", "./clip.mov", "./music.wav"},
        {folder, ".//clip.mov", ".//music.wav"},
        {"", clip_, music_},
        {"/elsewhere/", clip_, music_},
        // The base inside the path, not at its start: the path stays whole.
        {folder.substr(1) + "/", clip_, music_},
    };
    for (const auto& c : cases) {
        const std::string text = Write(list.get(), c.base);
        // The search text takes in the key and the closing quote, so the whole value has to match
        // and not just its beginning.
        EXPECT_NE(text.find(R"("file_path":")" + c.clip + '"'), std::string::npos) << c.base << text;
        EXPECT_NE(text.find(R"("file_path":")" + c.music + '"'), std::string::npos) << c.base << text;
    }
}

// Layouts outside the document's track model and unknown methods give no
// document.
TEST_F(DocumentWriter, RefusedPlaylistsAndMethods) {
    PlayListPtr list = Read(Full());
    ASSERT_TRUE(list);
    std::string lines;
    // Names are compared exactly: "Reinterpret" with a capital is refused like an unknown word.
    // This refusal prints nothing, unlike those further down.
    for (const char* method : {"deserialize", "", "Reinterpret"}) {
        EXPECT_EQ(Write(list.get(), "", &lines, method), "") << method;
        EXPECT_EQ(lines, "") << method;
    }
    // Both names lead to the same writer as "reinterpret" and must give the same text.
    for (const char* method : {"template_edl_user", "template_edl_source"})
        EXPECT_EQ(Write(list.get(), "", nullptr, method), Write(list.get(), "")) << method;
    EXPECT_EQ(Serialization::CreateJSON_CJSON(nullptr, "reinterpret", "", true), nullptr);

    // Video tracks and no audible track at all.
    PlayListPtr silent = Read(R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false",)"
                              R"("entries":[)" +
                              kColour + "]}}}");
    ASSERT_TRUE(silent);
    // The playlist reads without trouble, since a video track may do without attached audio; it is
    // the writer that needs at least one audible track.
    EXPECT_EQ(Write(silent.get(), "", &lines), "");
    EXPECT_NE(lines.find("ending with error"), std::string::npos) << lines;

    // A still-image set.
    kt::JpegStills stills;
    // If the stills can't be made, this case is left out and the rest of the test still counts.
    if (kt::makeJpegStills(*dir_, 64, 48, &stills)) {
        // The set is given injected silence and attached audio so that it has an audible side. The
        // write then gets as far as the entry's kind, and the line checked below names that as the
        // reason, not a missing audible track.
        PlayListPtr set = Read(R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true",)"
                               R"("entries":[{"version":1,"type":"still_image_set","file_path_sequence_explicit":[")" +
                               stills.paths[0] +
                               R"("],"frame_duration_seconds":1,"inject_silence":"true",)"
                               R"("point_in_seconds":0,)"
                               R"("playback_duration_seconds":1}]}}})");
        ASSERT_TRUE(set);
        EXPECT_EQ(Write(set.get(), "", &lines), "");
        EXPECT_NE(lines.find("Error - unimplemented PlayListEntryVisual type:5\n"), std::string::npos) << lines;
    }
}

// A plain clip leaves out every default; locked at unity speed, the source
// it needs is its own playback length.
TEST_F(DocumentWriter, DefaultsAreLeftOutAndALockedClipNeedsItsOwnLength) {
    for (const bool locked : {false, true}) {
        PlayListPtr list = Read(std::string(R"({"version":1,)") + (locked ? R"("template_lock_state":"on",)" : "") +
                                R"("video_tracks":{"0":{"version":1,"has_attached_audio_track":"true","entries":[)" +
                                Clip("") + "]}}}");
        ASSERT_TRUE(list);
        // The text returned by Write lives until the end of this statement, which is enough
        // because cJSON copies the names and values it parses.
        JsonPtr doc(cJSON_Parse(Write(list.get(), "").c_str()), cJSON_Delete);
        ASSERT_TRUE(doc);
        // cJSON's lookups return null when they are given null, so a missing level anywhere in the
        // chain ends at the ASSERT below.
        cJSON* track = cJSON_GetObjectItem(cJSON_GetObjectItem(doc.get(), "video_tracks"), "0");
        cJSON* video = cJSON_GetArrayItem(cJSON_GetObjectItem(track, "entries"), 0);
        ASSERT_TRUE(video);
        std::vector<std::string> keys;
        for (cJSON* k = video->child; k; k = k->next)
            keys.push_back(k->string);
        // The vectors are compared element by element, so this fixes the order as well as the set.
        // The edge behaviour is written even for a plain clip; it is not one of the values left
        // out as a default.
        std::vector<std::string> expected = {"version",
                                             "type",
                                             "file_path",
                                             "point_in_seconds",
                                             "playback_duration_seconds",
                                             "terminal_point_edge_behavior"};
        if (locked)
            expected.push_back("minimum_safe_source_duration_seconds");
        EXPECT_EQ(keys, expected);
        if (locked) {
            // At unity speed each second of playback takes one second of source. The tolerance
            // leaves room for rounding in the two values, which may be computed by different
            // steps.
            EXPECT_NEAR(cJSON_GetObjectItem(video, "minimum_safe_source_duration_seconds")->valuedouble,
                        cJSON_GetObjectItem(video, "playback_duration_seconds")->valuedouble, 1e-9);
        }
    }
}

// Attached audio must lie on the audible track of its visual track's index,
// and a track holds either attached or free audio.
TEST_F(DocumentWriter, AttachmentOutsideTheTrackModelIsRefused) {
    const std::string silence =
        R"({"version":1,"type":"silence","playback_duration_seconds":1,"is_system_owned_placeholder":"false"})";
    // The colour's partner is the silence on audible track 1.
    PlayListPtr moved = Read(R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false",)"
                             R"("entries":[)" +
                             kColour + R"(]}},"audio_tracks":{"0":{"version":1,"entries":[)" + silence + "]}}}");
    ASSERT_TRUE(moved);
    // The colour is on visual track 0. The document's audio track "0" became audible track 1,
    // because audible track 0 stays reserved for that visual track even though it has no attached
    // audio. The pair therefore joins tracks 0 and 1, and the two indices differ.
    ASSERT_EQ(moved->AttachPlayListEntryVisualAndAudible(moved->GetPlayListEntryVisual(0, 0),
                                                         moved->GetPlayListEntryAudible(1, 0)),
              ERROR_OKAY);
    // The second colour loses its partner on a track with attached audio.
    PlayListPtr mixed = Read(R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true",)"
                             R"("entries":[)" +
                             kColour + "," + kColour + "]}}}");
    ASSERT_TRUE(mixed);
    // The first colour keeps its partner, so track 0 now holds one attached entry and one without.
    ASSERT_EQ(mixed->DetachPlayListEntry(mixed->GetPlayListEntryVisual(0, 1)), ERROR_OKAY);
    // The table holds plain pointers; moved and mixed own the playlists and outlive the loop. Each
    // line names the entry at which the writer stopped: audible entry 0 of track 1 in one case,
    // visual entry 1 of track 0 in the other.
    const struct {
        SXMediaPlayerPlayList* list;
        const char* line;
    } cases[] = {
        {moved.get(), "Error - Track:1AudibleEntry:0 unexpected cadence in video/audio attachment."},
        {mixed.get(), "Error - Track:0VisualEntry:1 unexpected cadence in video/audio attachment."},
    };
    for (const auto& c : cases) {
        std::string lines;
        EXPECT_EQ(Write(c.list, "", &lines), "");
        EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
    }
}

// Values set through the entries' setters go out and come back: every fit
// mode and template restriction, and a colour; an unknown restriction ends
// the write, and without the verbose flag nothing is printed.
TEST_F(DocumentWriter, SetterValuesComeBackAndBadEnumerationsEndTheWrite) {
    const std::string text = R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true",)"
                             R"("entries":[)" +
                             Clip("") + "," + kColour + "]}}}";
    using Visual = SXMediaPlayerPlayListEntryVisual;
    using Entry = SXMediaPlayerPlayListEntry;
    // Fit modes and restrictions are paired so that four passes take in four values of each. They
    // are independent settings, and the pairs have no meaning of their own.
    const struct {
        Visual::AutoFit fit;
        Entry::TemplateRestriction restriction;
    } cases[] = {
        {Visual::AutoFitNone, Entry::TemplateRestrictionReplacementInvalid},
        {Visual::AutoFitLetterOrPillarBox, Entry::TemplateRestrictionReplacementRequired},
        {Visual::AutoFitFillAndCenterCrop, Entry::TemplateRestrictionReplacementOptional},
        {Visual::AutoFitAnamorphicStretch, Entry::TemplateRestrictionReplacementOptionalTemplateSource},
    };
    for (const auto& c : cases) {
        PlayListPtr list = Read(text);
        ASSERT_TRUE(list);
        Visual* video = list->GetPlayListEntryVisual(0, 0);
        auto* colour = dynamic_cast<SolidColor*>(list->GetPlayListEntryVisual(0, 1));
        ASSERT_TRUE(video && colour);
        ASSERT_EQ(video->SetAutoFit(c.fit), ERROR_OKAY);
        ASSERT_EQ(video->SetTemplateRestriction(c.restriction), ERROR_OKAY);
        // SetColor takes red, green, blue, alpha, while the document stores blue first. The
        // numbers are exact in binary and the first three differ, so the == below would show a
        // swapped channel.
        ASSERT_EQ(colour->SetColor(0.0625, 0.5, 0.75, 0.25), ERROR_OKAY);
        // An empty base keeps the clip's full path, so the text can be read back without changing
        // the working folder.
        PlayListPtr back = Read(Write(list.get(), ""));
        ASSERT_TRUE(back);
        Visual::AutoFit fit = Visual::AutoFitNone;
        Entry::TemplateRestriction restriction = Entry::TemplateRestrictionNone;
        back->GetPlayListEntryVisual(0, 0)->GetAutoFit(&fit);
        back->GetPlayListEntryVisual(0, 0)->GetTemplateRestriction(&restriction);
        EXPECT_EQ(fit, c.fit);
        EXPECT_EQ(restriction, c.restriction);
        double r = 0, g = 0, b = 0, a = 0;
        dynamic_cast<SolidColor*>(back->GetPlayListEntryVisual(0, 1))->GetColor(&r, &g, &b, &a);
        EXPECT_EQ(std::vector<double>({r, g, b, a}), std::vector<double>({0.0625, 0.5, 0.75, 0.25}));
    }
    PlayListPtr list = Read(text);
    ASSERT_TRUE(list);
    // The setter accepts 7, a number outside the known restrictions, so it is the writer that has
    // to refuse it. The printed line names the track, the entry and the number.
    ASSERT_EQ(list->GetPlayListEntryVisual(0, 1)->SetTemplateRestriction(static_cast<Entry::TemplateRestriction>(7)),
              ERROR_OKAY);
    std::string lines;
    EXPECT_EQ(Write(list.get(), "", &lines), "");
    EXPECT_NE(lines.find("Error - Track:0VisualEntry:1 TemplateRestriction enum unexpected:7\n"), std::string::npos)
        << lines;
    ::testing::internal::CaptureStdout();
    // Called directly because Write has no parameter for the verbose flag, the last argument here.
    // The refusal must be the same with it off; only the line goes away.
    EXPECT_EQ(Serialization::CreateJSON_CJSON(list.get(), "reinterpret", "", false), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

namespace {

// The keys of `keys` are in the order of `order` (each may be absent).
bool InOrder(const std::vector<std::string>& keys, const std::vector<std::string>& order) {
    // Takes from `order` the names that are present and compares the result with the keys
    // themselves. Keys {a, c} against order {a, b, c} pass and {c, a} fail. A name missing from
    // `order`, or a key written twice, fails too, since the rebuilt list is then shorter than the
    // keys.
    std::vector<std::string> expected;
    for (const std::string& k : order)
        if (std::find(keys.begin(), keys.end(), k) != keys.end())
            expected.push_back(k);
    return expected == keys;
}

// Gives the path of the font file, with no newline because the format asks for none. The result is
// empty if the program can't be run. fc-match answers with the closest installed font, so a path
// tells that some font was found, not that it is this exact one.
std::string FcMatch(const std::string& pattern) {
    const kt::ProcessResult r = kt::run({"fc-match", "-f", "%{file}", pattern});
    return r.exitCode == 0 ? r.out : "";
}

}  // namespace

// A storyboard built through the entries' setters, not read from a
// document: two clips with their sound (points, speed, fades, gain, muting,
// placement, a dissolve into the second), a title in a font of the lookup
// table with every styling value, and a colour, each with its partner on
// track 0; music and a silence alone on audible track 1. Written, loaded by
// Python's json with each kind's keys in their order, and read back, it is
// the same storyboard.
TEST_F(DocumentWriter, StoryboardBuiltThroughSettersComesBack) {
    using Story = SXMediaPlayerPlayListStoryboard;
    using Video = SXMediaPlayerPlayListEntryVisualVideo;
    using ClipAudio = SXMediaPlayerPlayListEntryAudibleClipAudio;
    using Silence = SXMediaPlayerPlayListEntryAudibleSilence;
    using Standalone = SXMediaPlayerPlayListEntryAudibleStandaloneAudio;
    using Visual = SXMediaPlayerPlayListEntryVisual;
    using Entry = SXMediaPlayerPlayListEntry;
    // The reader finds the table's font through fontconfig here.
    const std::string black = FcMatch("Arial:black");
    if (black.empty())
        GTEST_SKIP() << "fc-match is missing";
    std::unique_ptr<Story> story(Story::Create(1280, 720, 1001, 30000, 48000, 1.0));
    ASSERT_TRUE(story);
    unsigned int index = 0;
    // Each call puts a pair at the next position of track 0, and the counter is shared by
    // reference, so the order of the calls is the order of the entries: clip, clip, title, colour.
    // The unique_ptrs at the call sites keep ownership; those of the clips destroy their entries
    // at the end of each loop pass, before the storyboard is written.
    const auto place = [&](Visual* visual, SXMediaPlayerPlayListEntryAudible* audible) {
        return story->SetPlayListEntryVisualAndAudible(visual, audible, 0, index++, 0, nullptr, nullptr);
    };
    for (unsigned int n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        std::unique_ptr<Video> video(Video::Create(clip_));
        std::unique_ptr<ClipAudio> sound(ClipAudio::Create(clip_, 0));
        ASSERT_TRUE(video && sound);
        // Picture and sound get the same speed and points so that the two stay equally long. Both
        // passes use 0.375 of the file, from 0.125 to 0.5 and then from 0.375 to 0.75, the first
        // sped up and the second slowed down.
        for (Entry* e : {static_cast<Entry*>(video.get()), static_cast<Entry*>(sound.get())}) {
            ASSERT_EQ(e->SetSpeedMultiplier(n ? 0.5 : 1.25), ERROR_OKAY);
            ASSERT_EQ(e->SetNormalizedPointIn(0.125 + 0.25 * n), ERROR_OKAY);
            ASSERT_EQ(e->SetNormalizedPointOut(0.5 + 0.25 * n), ERROR_OKAY);
        }
        ASSERT_EQ(video->SetFadeDuration(0.25, n ? 0.5 : 0.0), ERROR_OKAY);
        ASSERT_EQ(video->SetOpacity(0.75), ERROR_OKAY);
        ASSERT_EQ(video->SetParallax(-2), ERROR_OKAY);
        ASSERT_EQ(video->SetOrigin(64, -36), ERROR_OKAY);
        ASSERT_EQ(video->SetScalingFactors(1.5, 0.5), ERROR_OKAY);
        ASSERT_EQ(video->SetAutoFit(Visual::AutoFitNone), ERROR_OKAY);
        ASSERT_EQ(video->SetUseImplicitAlphaForCompositing(true), ERROR_OKAY);
        // Swapped channels are set only on the second clip and muting only on the first, so the
        // round trip meets both flags on and off.
        ASSERT_EQ(video->SetSwapChannels(n == 1), ERROR_OKAY);
        ASSERT_EQ(sound->SetNormalizedMasterGain(0.5), ERROR_OKAY);
        ASSERT_EQ(sound->SetMuted(n == 0), ERROR_OKAY);
        ASSERT_EQ(sound->SetFadeDuration(0.125, 0.25), ERROR_OKAY);
        // A dissolve belongs to the entry it leads into, so the second clip carries it. Picture
        // and sound each need their own kind of transition, and both get the same 0.4 s.
        if (n == 1) {
            SXMediaPlayerPlayListEntryTransitionVisualDissolve dissolve;
            SXMediaPlayerPlayListEntryTransitionAudibleDissolve audible;
            ASSERT_EQ(dissolve.SetDurationSeconds(0.4), ERROR_OKAY);
            ASSERT_EQ(audible.SetDurationSeconds(0.4), ERROR_OKAY);
            ASSERT_EQ(video->SetTransition(&dissolve), ERROR_OKAY);
            ASSERT_EQ(sound->SetTransition(&audible), ERROR_OKAY);
        }
        ASSERT_EQ(place(video.get(), sound.get()), ERROR_OKAY);
    }
    SXMediaPlayerStringAttribute style;
    ASSERT_EQ(style.SetFontName(black), ERROR_OKAY);
    // The token is the name that goes into the document as font_name, as the check on
    // "Arial-Black" below shows. The path set above belongs to this machine and is not written
    // there.
    ASSERT_EQ(style.SetOSSpecificFontToken("Arial-Black"), ERROR_OKAY);
    ASSERT_EQ(style.SetPixelHeight(72), ERROR_OKAY);
    ASSERT_EQ(style.SetPixelWidthOutline(3.5f), ERROR_OKAY);
    ASSERT_EQ(style.SetKerning(-4.5f), ERROR_OKAY);
    ASSERT_EQ(style.SetBaselineOffset(9), ERROR_OKAY);
    ASSERT_EQ(style.SetIsIndividuallyOutlined(true), ERROR_OKAY);
    ASSERT_EQ(style.SetInnerColor({0.25f, 0.5f, 0.75f, 1}), ERROR_OKAY);
    ASSERT_EQ(style.SetOutlineColor({1, 0, 0.125f, 0.5f}), ERROR_OKAY);
    std::unique_ptr<Title> title(Title::Create("Pass", &style));
    ASSERT_TRUE(title);
    ASSERT_EQ(title->SetFrameRateAndScale(1001, 30000), ERROR_OKAY);
    // 45 frames last 1.5015 s, as the frame rate was set just before.
    ASSERT_EQ(title->SetOriginalNumFrames(45), ERROR_OKAY);
    ASSERT_EQ(title->SetTitleName("pass"), ERROR_OKAY);
    ASSERT_EQ(title->SetExplicitColorBackplateColor(0.125, 0.25, 0.5, 0.75), ERROR_OKAY);
    title->SetRenderExplicitColorBackplate(true);
    ASSERT_EQ(title->SetOrigin(320, 180), ERROR_OKAY);
    ASSERT_EQ(title->SetParallax(1.5), ERROR_OKAY);
    ASSERT_EQ(title->SetOpacity(0.625), ERROR_OKAY);
    ASSERT_EQ(title->SetFadeDuration(0.25, 0.25), ERROR_OKAY);
    ASSERT_EQ(title->SetTemplateRestriction(Entry::TemplateRestrictionReplacementOptional), ERROR_OKAY);
    std::unique_ptr<Silence> titleSilence(Silence::Create(48000, 48000));
    ASSERT_TRUE(titleSilence);
    // The silence is created with 48000 samples, one second, while the title's 45 frames take
    // 72072 samples. It is fitted to the title here, which is why the title's rate and frame count
    // are set first and the pair is placed last.
    ASSERT_EQ(title->InitAnalogousSilence(titleSilence.get()), ERROR_OKAY);
    ASSERT_EQ(place(title.get(), titleSilence.get()), ERROR_OKAY);
    std::unique_ptr<SolidColor> colour(SolidColor::Create(0.125, 0.5, 0.875, 1, 30, 1001, 30000));
    std::unique_ptr<Silence> colourSilence(Silence::Create(48000, 48000));
    ASSERT_TRUE(colour && colourSilence);
    ASSERT_EQ(colour->InitAnalogousSilence(colourSilence.get()), ERROR_OKAY);
    ASSERT_EQ(place(colour.get(), colourSilence.get()), ERROR_OKAY);
    std::unique_ptr<Standalone> music(Standalone::Create(music_, 0));
    // At 48 kHz a frame is 1601.6 samples, so most frame counts have no whole number of samples.
    // Thirty frames do: 30 * 1601.6 = 48048, and the length comes through without rounding.
    std::unique_ptr<Silence> pause(Silence::Create(48048, 48000));  // 30 frames
    ASSERT_TRUE(music && pause);
    ASSERT_EQ(music->SetNormalizedPointIn(0.2), ERROR_OKAY);
    ASSERT_EQ(music->SetNormalizedPointOut(0.7), ERROR_OKAY);
    ASSERT_EQ(music->SetNormalizedMasterGain(0.75), ERROR_OKAY);
    ASSERT_EQ(music->SetFadeDuration(0.5, 0.25), ERROR_OKAY);
    pause->SetSystemOwnedPlaceHolder(false);
    // Audible track 0 holds the partners of visual track 0, so free audio starts at track 1. In
    // the document it becomes audio track "0".
    ASSERT_EQ(story->SetPlayListEntryAudible(music.get(), 1, 0, true, nullptr), ERROR_OKAY);
    ASSERT_EQ(story->SetPlayListEntryAudible(pause.get(), 1, 1, true, nullptr), ERROR_OKAY);

    std::string lines;
    const std::string text = Write(story.get(), "", &lines);
    ASSERT_FALSE(text.empty()) << lines;
    // The silences beside the title and the colour do not appear: as partners they are implied by
    // the track's attached audio. The one silence listed is the pause after the music.
    EXPECT_EQ(document_test::KindsByPython(dir_->file("setters.json"), text),
              "[\"video\", \"video\", \"title\", \"solid_color\", \"standalone_audio\", \"silence\"]\n");
    JsonPtr doc(cJSON_Parse(text.c_str()), cJSON_Delete);
    ASSERT_TRUE(doc);
    cJSON* entries =
        cJSON_GetObjectItem(cJSON_GetObjectItem(cJSON_GetObjectItem(doc.get(), "video_tracks"), "0"), "entries");
    // The order for a video entry, including keys these two clips do not use. InOrder skips the
    // absent ones, but a key missing from this list fails the check, so a new member of the writer
    // has to be added here at its place.
    const std::vector<std::string> videoOrder = {"version",
                                                 "type",
                                                 "file_path",
                                                 "point_in_seconds",
                                                 "playback_duration_seconds",
                                                 "terminal_point_edge_behavior",
                                                 "trimmed_speed_ramp_scaffolding",
                                                 "minimum_safe_source_duration_seconds",
                                                 "speed_ramp",
                                                 "speed_factor",
                                                 "fade_in_duration_seconds",
                                                 "fade_out_duration_seconds",
                                                 "audio_gain_factor",
                                                 "mute_audio",
                                                 "audio_fade_in_duration_seconds",
                                                 "audio_fade_out_duration_seconds",
                                                 "parallax",
                                                 "auto_fit",
                                                 "origin",
                                                 "scaling_factors",
                                                 "use_implicit_alpha_for_compositing",
                                                 "opacity",
                                                 "swap_channels",
                                                 "template_source_ignores_speed",
                                                 "TemplateSourceIgnoresImporterUserData",
                                                 "template_entry_optional_replace_ignores_speed_ramp",
                                                 "template_restriction",
                                                 "transition",
                                                 "telemetry_entry",
                                                 "effects"};
    for (int n = 0; n < 2; ++n) {
        const std::vector<std::string> keys = KeysOf(cJSON_GetArrayItem(entries, n));
        EXPECT_TRUE(InOrder(keys, videoOrder)) << cJSON_PrintUnformatted(cJSON_GetArrayItem(entries, n));
        // The loop index serves as the expected count: no transition on clip 0, one on clip 1.
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "transition"), n);
        EXPECT_EQ(std::count(keys.begin(), keys.end(), "origin"), 1);
    }
    cJSON* titleObject = cJSON_GetArrayItem(entries, 2);
    // Here the full list must match, not just the order. The implicit alpha key is present
    // although this test never sets it on the title.
    EXPECT_EQ(KeysOf(titleObject),
              (std::vector<std::string>{"version", "type", "playback_duration_seconds", "title_string",
                                        "string_attribute", "title_name", "explicit_color_backplate_normalized",
                                        "render_explicit_color_backplate", "origin", "parallax",
                                        "use_implicit_alpha_for_compositing", "opacity", "fade_in_duration_seconds",
                                        "fade_out_duration_seconds", "template_restriction"}));
    cJSON* full = cJSON_GetObjectItem(cJSON_GetObjectItem(titleObject, "string_attribute"), "full_string");
    EXPECT_EQ(KeysOf(full),
              (std::vector<std::string>{"version", "font_name", "height_normalized", "outline_width_normalized",
                                        "kerning_normalized", "baseline_offset_normalized", "color_normalized",
                                        "outline_color_normalized", "individually_outlined"}));
    EXPECT_STREQ(cJSON_GetObjectItem(full, "font_name")->valuestring, "Arial-Black");

    // The size has to be that of the first storyboard. Positions and styling are stored as
    // fractions, and the default 320 x 240 would turn them into other pixel values than the ones
    // set above.
    PlayListPtr back = Read(text, 1280, 720);
    ASSERT_TRUE(back);
    EXPECT_EQ(Write(back.get(), ""), text);
    // One visual track with its audible track, and one more audible track for the free audio.
    document_test::ExpectSameStoryboards(story.get(), back.get(), 1, 2);
    // The dissolve keeps its length on both sides of the pair.
    auto* video = back->GetPlayListEntryVisual(0, 1);
    ASSERT_TRUE(video);
    EXPECT_NEAR(document_test::TransitionSeconds(video), 0.4, 1e-9);
    EXPECT_NEAR(document_test::TransitionSeconds(back->GetPlayListEntryAudible(0, 1)), 0.4, 1e-9);
    // -1 is the answer for an entry without a transition, so the first clip must not have gained
    // one on the way.
    EXPECT_EQ(document_test::TransitionSeconds(back->GetPlayListEntryVisual(0, 0)), -1);
}

namespace {

// Allocations of the JSON layer that may still succeed; -1 for any number.
int gAllocationsLeft = -1;
void* LimitedMalloc(size_t size) {
    // Once the count is 0 it stays there, so every later request fails as well. With 2 left, two
    // calls succeed and the third and all after it return null. A count can't slip from 0 to -1,
    // which would lift the limit.
    if (gAllocationsLeft == 0)
        return nullptr;
    if (gAllocationsLeft > 0)
        --gAllocationsLeft;
    return std::malloc(size);
}

}  // namespace

// Whichever allocation of the JSON layer fails, the write ends with no
// document (never one with members left out), and printing nothing
// without the verbose flag; with every allocation granted the same playlist
// gives the whole document.
TEST_F(DocumentWriter, AFailedAllocationEndsTheWrite) {
    for (const std::string lock : {"", R"("template_lock_state":"on",)"}) {
        PlayListPtr list = Read(Full(lock));
        ASSERT_TRUE(list);
        // Taken with the default hooks in place, as the text the successful pass must reproduce.
        const std::string whole = Write(list.get(), "");
        ASSERT_FALSE(whole.empty());
        // std::free fits both this malloc and cJSON's default one, so memory taken under either
        // set of hooks can be released under the other.
        cJSON_Hooks hooks = {LimitedMalloc, std::free};
        int refused = 0;
        // The limit grows by one per pass, so the failure moves through every allocation of the
        // write in turn. The first pass that gets a document ends the loop, and `refused` then
        // equals the number of allocations it needed. The bound on `allowed` only keeps a write
        // that never succeeds from looping without end.
        for (int allowed = 0;; ++allowed) {
            ASSERT_LT(allowed, 1000000);
            gAllocationsLeft = allowed;
            cJSON_InitHooks(&hooks);
            ::testing::internal::CaptureStdout();
            JsonPtr written(Serialization::CreateJSON_CJSON(list.get(), "reinterpret", "", false), cJSON_Delete);
            const std::string printed = ::testing::internal::GetCapturedStdout();
            // The default hooks come back before the result is looked at: the printing below also
            // allocates and must not run into the limit. It is also done ahead of `continue`, so
            // no pass leaves the limit in force.
            cJSON_InitHooks(nullptr);
            EXPECT_EQ(printed, "");
            if (!written) {
                ++refused;
                continue;
            }
            // Printing may return null; the empty string used instead differs from `whole`, so
            // that becomes a failed check. The text comes from cJSON's allocator and goes back
            // through cJSON_free.
            char* text = cJSON_PrintUnformatted(written.get());
            EXPECT_EQ(std::string(text ? text : ""), whole) << "with " << allowed << " allocations";
            cJSON_free(text);
            break;
        }
        // One refusal for every allocation the document takes.
        EXPECT_GT(refused, 200);
    }
}

// JSON has no infinities: a value beyond the double range ends the write
// with a line naming its key, instead of a text that no JSON reader parses.
TEST_F(DocumentWriter, NonFiniteValuesEndTheWrite) {
    PlayListPtr list = Read(R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true",)"
                            R"("entries":[)" +
                            Clip("") + "," + kColour + "]}}}");
    ASSERT_TRUE(list);
    // The setter takes infinity without an error, so the check falls to the writer.
    ASSERT_EQ(list->GetPlayListEntryVisual(0, 0)->SetParallax(HUGE_VAL), ERROR_OKAY);
    std::string lines;
    EXPECT_EQ(Write(list.get(), "", &lines), "");
    EXPECT_NE(lines.find("Error - value of key:parallax is not a finite number\n"), std::string::npos) << lines;
    // The same list is written again with a finite value, to show that the refusal came from the
    // number alone and that the failed write left the playlist usable.
    ASSERT_EQ(list->GetPlayListEntryVisual(0, 0)->SetParallax(0.5), ERROR_OKAY);
    EXPECT_NE(Write(list.get(), ""), "");
}

namespace {

// Every audible entry's start and length in frames, track by track.
std::vector<std::vector<std::pair<unsigned int, unsigned int>>> AudibleLayout(SXMediaPlayerPlayList* list) {
    std::vector<std::vector<std::pair<unsigned int, unsigned int>>> layout;
    // The result has four rows for any list. The return value of the count is not looked at;
    // `count` starts at 0, so a track that reports nothing gives an empty row and two layouts can
    // still be compared row by row.
    for (unsigned int t = 0; t < 4; ++t) {
        unsigned int count = 0;
        list->GetNumAudibleTrackEntries(t, &count);
        layout.emplace_back();
        for (unsigned int i = 0; i < count; ++i) {
            unsigned int start = 0, duration = 0;
            EXPECT_EQ(list->GetEntryStartAndDurationActualAudible(t, i, &start, &duration, true), ERROR_OKAY);
            layout.back().emplace_back(start, duration);
        }
    }
    return layout;
}

}  // namespace

// At 29.97 a silence written and read again keeps its frames, and the music
// after it keeps its start: Python's json reads the written length, whose
// 48 kHz samples (rounded half up) round up to the frames the storyboard
// shows. Colours come back as the numbers they were (0.9, not its single
// precision neighbour).
TEST_F(DocumentWriter, SilencesKeepTheirFramesAndColoursTheirValues) {
    const std::string music = R"({"version":1,"type":"standalone_audio","file_path":")" + music_ +
                              R"(","point_in_seconds":0,"playback_duration_seconds":2})";
    // Fraction(s) is the exact value of the number read, so no rounding is added here. Adding 1/2
    // and cutting with int rounds half up, and the doubled minus sign turns floor division into
    // rounding up. A length of 0.1 gives 4800 samples, which is 2.997 frames and so 3.
    const char* script = R"(
import json, sys
from fractions import Fraction
p = json.load(open(sys.argv[1]))
s = p["audio_tracks"]["0"]["entries"][0]["playback_duration_seconds"]
samples = int(Fraction(s) * 48000 + Fraction(1, 2))
frames = -(-samples * 30000 // (48000 * 1001))
c = p["video_tracks"]["0"]["entries"][0]["color_normalized"]
t = p["video_tracks"]["0"]["entries"][1]["string_attribute"]["full_string"]["color_normalized"]
print(frames, c == [0.9, 0.1, 0.7, 0.3], t == [0.9, 0.2, 0.6, 1], p["background_color_normalized"] == [0.9, 0.8, 0.1, 1])
)";
    // Most of these lengths do not fall on a frame boundary. 0.0334 s is the tight one: it makes
    // 1603 samples, just over one frame of 1601.6, and so takes 2 frames, while 1 s is 29.97
    // frames and takes 30.
    for (const char* seconds : {"0.75", "0.1", "0.3333333333333333", "0.7674333", "2.5", "0.0334", "1"}) {
        SCOPED_TRACE(seconds);
        const std::string doc =
            R"({"version":1,"background_color_normalized":[0.9,0.8,0.1,1],"video_tracks":{"0":{"version":1,)"
            R"("has_attached_audio_track":"false","entries":[)"
            R"({"version":1,"type":"solid_color","playback_duration_seconds":1,"color_normalized":[0.9,0.1,0.7,0.3]},)"
            R"({"version":1,"type":"title","playback_duration_seconds":1,"title_string":"T","string_attribute":)"
            R"({"full_string":{"version":1,"font_name":"Helvetica","color_normalized":[0.9,0.2,0.6,1]}}}]}},)"
            R"("audio_tracks":{"0":{"version":1,"entries":[{"version":1,"type":"silence","playback_duration_seconds":)" +
            std::string(seconds) + "}," + music + "]}}}";
        PlayListPtr first = Read(doc);
        ASSERT_TRUE(first);
        const auto layout = AudibleLayout(first.get());
        // The silence is found as the first entry of the track that holds two, which avoids
        // relying on the track's number. If there is no such track the count stays 0 and the
        // ASSERT_NE below stops the test.
        unsigned int silenceFrames = 0;
        for (const auto& track : layout)
            if (track.size() == 2)
                silenceFrames = track[0].second;
        ASSERT_NE(silenceFrames, 0u);

        const std::string written = Write(first.get(), "");
        ASSERT_FALSE(written.empty());
        const std::string file = dir_->file("silence.json");
        ASSERT_TRUE(kt::writeFile(file, written));
        const kt::ProcessResult r = kt::run({"python3", "-c", script, file});
        ASSERT_EQ(r.exitCode, 0) << r.err << written;
        // The frame count from the script must be the storyboard's own, and the three True values
        // stand for the colour, the title's text colour and the background. The script compares
        // with ==, so 0.9 must be written as the double 0.9; 0.9 passed through a float would be
        // 0.8999999762 and fail.
        EXPECT_EQ(r.out, std::to_string(silenceFrames) + " True True True\n") << written;

        PlayListPtr second = Read(written);
        ASSERT_TRUE(second);
        // The layout holds starts as well as lengths, so a silence that gained or lost a frame
        // would show twice: in its own length and in the start of the music after it.
        EXPECT_EQ(AudibleLayout(second.get()), layout);
        EXPECT_EQ(Write(second.get(), ""), written);
    }
}
