// The playlist document writer: storyboards read from documents (clips and
// music made by ffmpeg, titles, colours, silences) are written, loaded by
// Python's json, read back and written again; the second document equals
// the first and the entries agree. Relative paths, colour order, the
// attachment rules and the method dispatch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualSolidColor.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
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

PlayListPtr Read(const std::string& text) {
    JsonPtr doc(cJSON_Parse(text.c_str()), cJSON_Delete);
    EXPECT_TRUE(doc) << text;
    ::testing::internal::CaptureStdout();
    PlayListPtr list(doc ? Serialization::CreatePlayList_CJSON(doc.get(), nullptr, "reinterpret", 320, 240, 1001, 30000,
                                                               48000, 1.0, true)
                         : nullptr);
    const std::string lines = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(list) << lines << text;
    return list;
}

// The written object as text, and the lines printed while writing.
std::string Write(SXMediaPlayerPlayList* list, const std::string& base, std::string* lines = nullptr,
                  const char* method = "reinterpret") {
    ::testing::internal::CaptureStdout();
    JsonPtr written(Serialization::CreateJSON_CJSON(list, method, base.c_str(), true), cJSON_Delete);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    if (lines)
        *lines = printed;
    if (!written)
        return "";
    char* text = cJSON_PrintUnformatted(written.get());
    std::string result = text ? text : "";
    cJSON_free(text);
    return result;
}

std::string Document(const std::string& playlistObject) {
    return playlistObject;
}

const std::string kColour =
    R"({"version":1,"type":"solid_color","playback_duration_seconds":1,"color_normalized":[0.125,0.25,0.875,1],)"
    R"("is_system_owned_placeholder":"false","template_restriction":"replacement_optional"})";

// Runs the working folder elsewhere for the relative paths the reader opens.
class InFolder {
public:
    explicit InFolder(const std::string& folder) {
        char buffer[4096];
        previous_ = getcwd(buffer, sizeof buffer) ? buffer : "/";
        EXPECT_EQ(chdir(folder.c_str()), 0);
    }
    ~InFolder() { (void)chdir(previous_.c_str()); }

private:
    std::string previous_;
};

}  // namespace

class DocumentWriter : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new kt::TempDir;
        clip_ = dir_->file("clip.mov");
        music_ = dir_->file("music.wav");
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
        delete dir_;
        dir_ = nullptr;
    }
    void SetUp() override {
        if (clip_.empty() || !kt::haveProgram("python3"))
            GTEST_SKIP() << "ffmpeg or python3 is missing";
    }
    static std::string Clip(const std::string& keys) {
        return R"({"version":1,"type":"video","file_path":")" + clip_ +
               R"(","point_in_seconds":1,"playback_duration_seconds":2)" + keys + "}";
    }
    // Track 0 with attached audio: a clip with most keys, a title and a
    // colour; track 1 a colour alone; audio track 0 music and a silence.
    static std::string Full(const std::string& lock = "") {
        const std::string title =
            R"({"version":1,"type":"title","playback_duration_seconds":1.5,"title_string":"Ridge line",)"
            R"("string_attribute":{"full_string":{"version":1,"font_name":"Helvetica","height_normalized":0.125,)"
            R"("color_normalized":[0.25,0.5,1,1],"outline_color_normalized":[0,0.5,0.75,0.5],)"
            R"("outline_width_normalized":0.0625,"kerning_normalized":0.125,"baseline_offset_normalized":-0.25,)"
            R"("individually_outlined":"true"}},"title_name":"lower third",)"
            R"("explicit_color_backplate_normalized":[1,0,0,0.5],"render_explicit_color_backplate":"true",)"
            R"("origin":{"x_normalized":0.25,"y_normalized":-0.125},"opacity":0.75,"fade_in_duration_seconds":0.5})";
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
        return R"({"version":1,)" + lock +
               R"("background_color_normalized":[0.75,0.5,0.25,1],"video_tracks":{"0":{"version":1,)"
               R"("has_attached_audio_track":"true","entries":[)" +
               clip + "," + title + "," + kColour +
               R"(]},"1":{"version":1,"has_attached_audio_track":"false","entries":[)" + kColour +
               R"(]}},"audio_tracks":{"0":{"version":1,"entries":[)" + music + "," + silence + "]}}}";
    }
    static kt::TempDir* dir_;
    static std::string clip_, music_;
};
kt::TempDir* DocumentWriter::dir_ = nullptr;
std::string DocumentWriter::clip_, DocumentWriter::music_;

// Python's json loads the document; every entry carries only its kind's keys.
TEST_F(DocumentWriter, PythonLoadsTheDocumentWithEachKindsKeys) {
    for (const std::string lock : {"", R"("template_lock_state":"on",)"}) {
        PlayListPtr list = Read(Full(lock));
        ASSERT_TRUE(list);
        std::string lines;
        const std::string text = Write(list.get(), "", &lines);
        ASSERT_FALSE(text.empty()) << lines;
        const std::string file = dir_->file("written.json");
        ASSERT_TRUE(kt::writeFile(file, text));
        const char* script = R"(
import json, sys
p = json.load(open(sys.argv[1]))
common = {"version", "type", "playback_duration_seconds", "template_restriction"}
place = {"origin", "parallax", "use_implicit_alpha_for_compositing", "opacity", "fade_in_duration_seconds",
         "fade_out_duration_seconds"}
keys = {
  "video": common | place | {"file_path", "point_in_seconds", "terminal_point_edge_behavior", "speed_ramp",
           "speed_factor", "audio_gain_factor", "mute_audio", "audio_fade_in_duration_seconds",
           "audio_fade_out_duration_seconds", "auto_fit", "scaling_factors", "swap_channels", "transition",
           "telemetry_entry", "effects", "template_source_ignores_speed", "TemplateSourceIgnoresImporterUserData",
           "template_entry_optional_replace_ignores_speed_ramp", "trimmed_speed_ramp_scaffolding",
           "minimum_safe_source_duration_seconds"},
  "title": common | place | {"title_string", "string_attribute", "title_name",
           "explicit_color_backplate_normalized", "render_explicit_color_backplate"},
  "solid_color": common | {"color_normalized", "is_system_owned_placeholder"},
  "silence": common | {"is_system_owned_placeholder"},
  "standalone_audio": common | {"file_path", "point_in_seconds", "terminal_point_edge_behavior",
           "fade_in_duration_seconds", "fade_out_duration_seconds", "audio_gain_factor"},
}
seen = []
for group in ("video_tracks", "audio_tracks"):
    for name, track in sorted(p[group].items()):
        for e in track["entries"]:
            extra = set(e) - keys[e["type"]]
            assert not extra, (e["type"], extra)
            seen.append(e["type"])
assert seen == ["video", "title", "solid_color", "solid_color", "standalone_audio", "silence"], seen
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
        const kt::ProcessResult r = kt::run({"python3", "-c", script, file});
        EXPECT_EQ(r.exitCode, 0) << r.err << text;
        EXPECT_EQ(r.out, lock.empty() ? "clip - true false ['0']\n" : "shift on true false ['0']\n");
    }
}

// Read back, the written storyboard writes the same document, and its
// entries agree with the first storyboard's: kinds, points, frame counts,
// speeds, colours, fades, gains and transitions.
TEST_F(DocumentWriter, ReadingTheDocumentBackGivesTheSameStoryboard) {
    PlayListPtr first = Read(Full());
    ASSERT_TRUE(first);
    const std::string written = Write(first.get(), dir_->path() + "/");
    ASSERT_FALSE(written.empty());
    EXPECT_NE(written.find(R"("file_path":"./clip.mov")"), std::string::npos) << written;
    PlayListPtr second;
    {
        InFolder in(dir_->path());
        second = Read(Document(written));
        ASSERT_TRUE(second);
        EXPECT_EQ(Write(second.get(), ""), written);
    }
    unsigned int rate = 0, scale = 0;
    ASSERT_EQ(first->GetPlayRateAndScale(&rate, &scale), ERROR_OKAY);
    const auto same = [&](SXMediaPlayerPlayListEntry* a, SXMediaPlayerPlayListEntry* b, bool audible) {
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->GetType(), b->GetType());
        double inA = 0, inB = 0, outA = 0, outB = 0, speedA = 0, speedB = 0;
        a->GetNormalizedPointIn(&inA);
        b->GetNormalizedPointIn(&inB);
        a->GetNormalizedPointOut(&outA);
        b->GetNormalizedPointOut(&outB);
        a->GetSpeedMultiplier(&speedA);
        b->GetSpeedMultiplier(&speedB);
        EXPECT_NEAR(inA, inB, 1e-9);
        EXPECT_NEAR(outA, outB, 1e-9);
        EXPECT_DOUBLE_EQ(speedA, speedB);
        unsigned int nodesA = 0, nodesB = 0;
        a->GetRampedSpeedNodeCount(&nodesA);
        b->GetRampedSpeedNodeCount(&nodesB);
        EXPECT_EQ(nodesA, nodesB);
        unsigned int framesA = 0, framesB = 1;
        if (audible) {
            auto* x = static_cast<SXMediaPlayerPlayListEntryAudible*>(a);
            auto* y = static_cast<SXMediaPlayerPlayListEntryAudible*>(b);
            x->GetNumPlayablePlayListFrames(rate, scale, &framesA);
            y->GetNumPlayablePlayListFrames(rate, scale, &framesB);
            double gA = 0, gB = 0, fA = 0, fB = 0;
            x->GetNormalizedMasterGain(&gA);
            y->GetNormalizedMasterGain(&gB);
            x->GetFadeDuration(&fA, nullptr);
            y->GetFadeDuration(&fB, nullptr);
            EXPECT_DOUBLE_EQ(gA, gB);
            EXPECT_DOUBLE_EQ(fA, fB);
            EXPECT_EQ(x->IsMuted(), y->IsMuted());
        } else {
            auto* x = static_cast<SXMediaPlayerPlayListEntryVisual*>(a);
            auto* y = static_cast<SXMediaPlayerPlayListEntryVisual*>(b);
            x->GetNumPlayableFrames(rate, scale, &framesA);
            y->GetNumPlayableFrames(rate, scale, &framesB);
            double oA = 0, oB = 0, fiA = 0, fiB = 0, foA = 0, foB = 0;
            x->GetOpacity(&oA);
            y->GetOpacity(&oB);
            x->GetFadeDuration(&fiA, &foA);
            y->GetFadeDuration(&fiB, &foB);
            EXPECT_DOUBLE_EQ(oA, oB);
            EXPECT_DOUBLE_EQ(fiA, fiB);
            EXPECT_DOUBLE_EQ(foA, foB);
            EXPECT_EQ(x->HasTransition(), y->HasTransition());
        }
        EXPECT_EQ(framesA, framesB);
    };
    for (unsigned int t = 0; t < 2; ++t) {
        unsigned int countA = 0, countB = 0;
        ASSERT_EQ(first->GetNumVisualTrackEntries(t, &countA), ERROR_OKAY);
        ASSERT_EQ(second->GetNumVisualTrackEntries(t, &countB), ERROR_OKAY);
        ASSERT_EQ(countA, countB);
        for (unsigned int i = 0; i < countA; ++i)
            same(first->GetPlayListEntryVisual(t, i), second->GetPlayListEntryVisual(t, i), false);
    }
    for (unsigned int a = 0; a < 3; ++a) {
        unsigned int countA = 0, countB = 0;
        first->GetNumAudibleTrackEntries(a, &countA);
        second->GetNumAudibleTrackEntries(a, &countB);
        ASSERT_EQ(countA, countB) << a;
        for (unsigned int i = 0; i < countA; ++i)
            same(first->GetPlayListEntryAudible(a, i), second->GetPlayListEntryAudible(a, i), true);
    }
    // The same layers, opacities and source frames at every frame.
    unsigned int total = 0, totalBack = 0;
    ASSERT_EQ(first->GetTotalNumPlayableFrames(&total), ERROR_OKAY);
    ASSERT_EQ(second->GetTotalNumPlayableFrames(&totalBack), ERROR_OKAY);
    ASSERT_EQ(total, totalBack);
    unsigned int videoNodes = 0;
    for (unsigned int frame = 0; frame < total; ++frame) {
        SXMediaPlayerPlayListRenderInfoVisual a, b;
        ASSERT_EQ(first->GetFrameIndexRenderInfo(frame, &a, false, SXMediaPlayerEnums::RENDERQUALITY_EXPORT), 0u);
        ASSERT_EQ(second->GetFrameIndexRenderInfo(frame, &b, false, SXMediaPlayerEnums::RENDERQUALITY_EXPORT), 0u);
        ASSERT_EQ(a.nodes.size(), b.nodes.size()) << frame;
        for (size_t n = 0; n < a.nodes.size(); ++n) {
            EXPECT_EQ(a.nodes[n]->GetType(), b.nodes[n]->GetType()) << frame;
            EXPECT_DOUBLE_EQ(a.nodes[n]->opacity, b.nodes[n]->opacity) << frame;
            // The clip is retimed by optical flow: its generator carries the
            // source position and the video node.
            auto* x = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator*>(a.nodes[n]);
            auto* y = dynamic_cast<SXMediaPlayerPlayListRenderInfoVisualNodePixelGenerator*>(b.nodes[n]);
            if (x && y) {
                ++videoNodes;
                EXPECT_EQ(x->sourcePosition, y->sourcePosition) << frame;
                EXPECT_EQ(x->videoNode.sourceFrameIndex, y->videoNode.sourceFrameIndex) << frame;
                EXPECT_EQ(x->retimingScale, y->retimingScale) << frame;
            }
        }
    }
    EXPECT_GT(videoNodes, 0u);
    // Colours come back in their own channels: the document's blue-first
    // order is kept on the way out.
    double r = 0, g = 0, b = 0, alpha = 0;
    auto* colour = dynamic_cast<SolidColor*>(second->GetPlayListEntryVisual(1, 0));
    ASSERT_TRUE(colour);
    colour->GetColor(&r, &g, &b, &alpha);
    EXPECT_EQ(std::vector<double>({r, g, b, alpha}), std::vector<double>({0.875, 0.25, 0.125, 1}));
    auto* title = dynamic_cast<Title*>(second->GetPlayListEntryVisual(0, 1));
    ASSERT_TRUE(title);
    SXMediaPlayerStringAttribute style;
    ASSERT_EQ(title->GetStringAttribute(&style), ERROR_OKAY);
    SXMediaPlayerStringColor inner;
    style.GetInnerColor(&inner);
    EXPECT_EQ(std::vector<float>({inner.red, inner.green, inner.blue, inner.alpha}),
              std::vector<float>({1, 0.5, 0.25, 1}));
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
    for (const char* method : {"deserialize", "", "Reinterpret"}) {
        EXPECT_EQ(Write(list.get(), "", &lines, method), "") << method;
        EXPECT_EQ(lines, "") << method;
    }
    for (const char* method : {"template_edl_user", "template_edl_source"})
        EXPECT_EQ(Write(list.get(), "", nullptr, method), Write(list.get(), "")) << method;
    EXPECT_EQ(Serialization::CreateJSON_CJSON(nullptr, "reinterpret", "", true), nullptr);

    // Video tracks and no audible track at all.
    PlayListPtr silent = Read(R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"false",)"
                              R"("entries":[)" +
                              kColour + "]}}}");
    ASSERT_TRUE(silent);
    EXPECT_EQ(Write(silent.get(), "", &lines), "");
    EXPECT_NE(lines.find("ending with error"), std::string::npos) << lines;

    // A still-image set.
    kt::JpegStills stills;
    if (kt::makeJpegStills(*dir_, 64, 48, &stills)) {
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
        JsonPtr doc(cJSON_Parse(Write(list.get(), "").c_str()), cJSON_Delete);
        ASSERT_TRUE(doc);
        cJSON* track = cJSON_GetObjectItem(cJSON_GetObjectItem(doc.get(), "video_tracks"), "0");
        cJSON* video = cJSON_GetArrayItem(cJSON_GetObjectItem(track, "entries"), 0);
        ASSERT_TRUE(video);
        std::vector<std::string> keys;
        for (cJSON* k = video->child; k; k = k->next)
            keys.push_back(k->string);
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
    ASSERT_EQ(moved->AttachPlayListEntryVisualAndAudible(moved->GetPlayListEntryVisual(0, 0),
                                                         moved->GetPlayListEntryAudible(1, 0)),
              ERROR_OKAY);
    // The second colour loses its partner on a track with attached audio.
    PlayListPtr mixed = Read(R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true",)"
                             R"("entries":[)" +
                             kColour + "," + kColour + "]}}}");
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->DetachPlayListEntry(mixed->GetPlayListEntryVisual(0, 1)), ERROR_OKAY);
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
        ASSERT_EQ(colour->SetColor(0.0625, 0.5, 0.75, 0.25), ERROR_OKAY);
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
    ASSERT_EQ(list->GetPlayListEntryVisual(0, 1)->SetTemplateRestriction(static_cast<Entry::TemplateRestriction>(7)),
              ERROR_OKAY);
    std::string lines;
    EXPECT_EQ(Write(list.get(), "", &lines), "");
    EXPECT_NE(lines.find("Error - Track:0VisualEntry:1 TemplateRestriction enum unexpected:7\n"), std::string::npos)
        << lines;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(Serialization::CreateJSON_CJSON(list.get(), "reinterpret", "", false), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}
