// Titles in the playlist document on 1080- and 720-pixel storyboards: the
// styling lengths from the normalized keys, the font file against
// fc-match's, colours in the document's blue-first order, the title's own
// keys, its silent partner and the lines of refused keys; documents written
// by Python's json against an exact model (document_keys_model.py beside
// this file).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DocumentRoundTrip.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"

namespace kt = kavro::testing;
using Serialization = SXMediaPlayerPlayListJSONSerialization;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using PlayListPtr = std::unique_ptr<SXMediaPlayerPlayList>;
using namespace SXMediaPlayerError;

namespace {

// Wraps the entries in a one-track document, reads it on a 1001/30000 (29.97 fps) storyboard and
// hands the playlist to `result`, which is null after a refusal. The return value is what the
// reader printed, so one call gives a test both the outcome and its messages. `attached` is
// written as the string "true" or "false", not as a JSON boolean.
std::string ReadTitles(const std::string& entries, unsigned int width, unsigned int height, PlayListPtr* result,
                       bool attached = false) {
    const std::string text = R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":")" +
                             std::string(attached ? "true" : "false") + R"(","entries":[)" + entries +
                             R"(]}},"audio_tracks":{}})";
    cJSON* doc = cJSON_Parse(text.c_str());
    // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that returns a
    // value. Text that does not parse is reported here with the text itself, and the read still
    // runs.
    EXPECT_TRUE(doc) << text;
    ::testing::internal::CaptureStdout();
    // Capture begins just before this call and ends after it, so the returned text holds the
    // reader's lines and none of the test's own. Whatever `result` held before is destroyed.
    result->reset(
        Serialization::CreatePlayList_CJSON(doc, nullptr, "reinterpret", width, height, 1001, 30000, 48000, 1.0, true));
    // The document is freed before the caller looks at the playlist, so the tests also rely on the
    // playlist keeping nothing that points into the JSON tree.
    cJSON_Delete(doc);
    return ::testing::internal::GetCapturedStdout();
}

// Asks fontconfig for the path of the file that best matches a pattern. The format has no newline,
// so the output can be compared directly with a font name. A failed run gives an empty string,
// which the tests take as a reason to skip.
std::string FcMatch(const std::string& pattern) {
    const kt::ProcessResult r = kt::run({"fc-match", "-f", "%{file}", pattern});
    return r.exitCode == 0 ? r.out : "";
}

// Copies the styling out of the title at `index` on visual track 0. If the entry is absent or not
// a title, the failure is recorded and a default record is returned, so the caller's later checks
// run against defaults instead of a null pointer.
SXMediaPlayerStringAttribute StyleOf(SXMediaPlayerPlayList* list, unsigned int index) {
    SXMediaPlayerStringAttribute style;
    auto* title = dynamic_cast<Title*>(list->GetPlayListEntryVisual(0, index));
    EXPECT_NE(title, nullptr);
    if (title) {
        EXPECT_EQ(title->GetStringAttribute(&style), ERROR_OKAY);
    }
    return style;
}

}  // namespace

TEST(DocumentTitles, StylingFollowsTheStoryboardHeight) {
    // The expected font path comes from fc-match itself rather than a fixed path, since installed
    // fonts differ between machines. Without the tool there is nothing to compare with.
    if (FcMatch("Arial:bold").empty())
        GTEST_SKIP() << "fc-match is missing";
    // One title that sets nearly every styling and title key at once. The lengths are fractions,
    // so the same text is read at both sizes below, and the flags are strings, as the track's own
    // flag is.
    const std::string styled =
        R"({"version":1,"type":"title","playback_duration_seconds":2,"title_string":"Ridge line",)"
        R"("string_attribute":{"full_string":{"version":1,"font_name":"Arial-BoldMT","height_normalized":0.1,)"
        R"("color_normalized":[1,0,0,1],"outline_color_normalized":[],"outline_width_normalized":0.05,)"
        R"("individually_outlined":"true","kerning_normalized":0.5,"baseline_offset_normalized":-0.25}},)"
        R"("template_restriction":"replacement_required","title_name":"Summit",)"
        R"("explicit_color_backplate_normalized":[0.25,0.5,0.75,1],"render_explicit_color_backplate":"true",)"
        R"("origin":{"x_normalized":0.5,"y_normalized":0.25},"opacity":0.5})";
    const struct { unsigned int width, height; } sizes[] = {{1920, 1080}, {1280, 720}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.height);
        PlayListPtr list;
        const std::string printed = ReadTitles(styled, size.width, size.height, &list, true);
        ASSERT_TRUE(list) << printed;
        const SXMediaPlayerStringAttribute style = StyleOf(list.get(), 0);
        // The pixel height is the fraction times the storyboard height: 108 at 1080 lines, 72 at
        // 720. It is worked out in double and then narrowed, and the check below is exact, so a
        // change in where the rounding happens can fail it.
        const float P = static_cast<float>(0.1 * size.height);
        float value = 0;
        ASSERT_EQ(style.GetPixelHeight(&value), ERROR_OKAY);
        EXPECT_EQ(value, P);
        ASSERT_EQ(style.GetKerning(&value), ERROR_OKAY);
        // Kerning scales with the title's pixel height, not with the storyboard: 0.5 gives 54 at
        // 1080 lines and 36 at 720.
        EXPECT_FLOAT_EQ(value, 0.5f * P);
        std::string font, token;
        ASSERT_EQ(style.GetFontName(&font), ERROR_OKAY);
        ASSERT_EQ(style.GetOSSpecificFontToken(&token), ERROR_OKAY);
        // The document's name is resolved to a font file, and that path becomes the font name; the
        // name as written survives only as the token.
        EXPECT_EQ(font, FcMatch("Arial:bold"));
        EXPECT_EQ(token, "Arial-BoldMT");
        SXMediaPlayerStringColor inner, outline;
        ASSERT_EQ(style.GetInnerColor(&inner), ERROR_OKAY);
        EXPECT_EQ(inner.blue, 1.0f);  // the first element is blue
        EXPECT_EQ(inner.red, 0.0f);
        ASSERT_EQ(style.GetOutlineColor(&outline), ERROR_OKAY);
        EXPECT_EQ(outline.alpha, 1.0f);  // an empty colour is opaque black
        EXPECT_EQ(outline.red + outline.green + outline.blue, 0.0f);

        auto* title = dynamic_cast<Title*>(list->GetPlayListEntryVisual(0, 0));
        ASSERT_NE(title, nullptr);
        std::string name;
        ASSERT_EQ(title->GetTitleName(&name), ERROR_OKAY);
        EXPECT_EQ(name, "Summit");
        SXMediaPlayerPlayListEntry::TemplateRestriction restriction{};
        ASSERT_EQ(title->GetTemplateRestriction(&restriction), ERROR_OKAY);
        // "replacement_required" must map to the value 2, so reordering the enumeration breaks
        // this check.
        EXPECT_EQ(static_cast<int>(restriction), 2);
        double r = 0, g = 0, b = 0, a = 0;
        ASSERT_EQ(title->GetExplicitColorBackplateColor(&r, &g, &b, &a), ERROR_OKAY);
        // The document's [0.25, 0.5, 0.75, 1] is read blue first, so its third element comes back
        // as red and its first as blue.
        EXPECT_EQ(r, 0.75);
        EXPECT_EQ(b, 0.25);
        EXPECT_TRUE(title->GetRenderExplicitColorBackplate());
        double x = 0, y = 0;
        title->GetOrigin(&x, &y);
        // The two axes scale separately, x by the width and y by the height: (960, 270) on
        // 1920x1080 and (640, 180) on 1280x720.
        EXPECT_EQ(x, 0.5 * size.width);
        EXPECT_EQ(y, 0.25 * size.height);
        unsigned int frames = 0;
        ASSERT_EQ(title->GetOriginalNumFrames(&frames), ERROR_OKAY);
        EXPECT_EQ(frames, 60u);  // 2 s at 29.97, rounded
        // With attached audio on, the title is expected to have a silence at the same index of the
        // audio track, although the document lists no audio entry.
        EXPECT_NE(dynamic_cast<SXMediaPlayerPlayListEntryAudibleSilence*>(list->GetPlayListEntryAudible(0, 0)),
                  nullptr);
    }
}

TEST(DocumentTitles, FontsByNameAndDefaults) {
    // The first title has an empty name and no styling at all; the second names a font and leaves
    // every other styling key out.
    const std::string plain =
        R"({"version":1,"type":"title","playback_duration_seconds":1,"title_string":"a","title_name":""})";
    const std::string helvetica = R"({"version":1,"type":"title","playback_duration_seconds":1,"title_string":"b",)"
                                  R"("string_attribute":{"full_string":{"version":1,"font_name":"Helvetica"}}})";
    PlayListPtr list;
    const std::string printed = ReadTitles(plain + "," + helvetica, 1920, 1080, &list);
    ASSERT_TRUE(list) << printed;
    // Without styling keys: the record's own defaults, no lookup.
    const SXMediaPlayerStringAttribute defaults;
    std::string font, token, expected;
    ASSERT_EQ(StyleOf(list.get(), 0).GetFontName(&font), ERROR_OKAY);
    ASSERT_EQ(defaults.GetFontName(&expected), ERROR_OKAY);
    EXPECT_EQ(font, expected);
    // Starts with other text so that an empty result proves the getter wrote the document's empty
    // name and did not just leave the string alone.
    std::string name = "unchanged";
    static_cast<Title*>(list->GetPlayListEntryVisual(0, 0))->GetTitleName(&name);
    EXPECT_EQ(name, "");
    // A font outside the table passes on by name, without a token.
    const SXMediaPlayerStringAttribute named = StyleOf(list.get(), 1);
    ASSERT_EQ(named.GetFontName(&font), ERROR_OKAY);
    EXPECT_EQ(font, "Helvetica");
    // The status is not checked, since a font without a token is a normal case here; only the
    // empty result matters.
    named.GetOSSpecificFontToken(&token);
    EXPECT_EQ(token, "");
    float height = 0;
    ASSERT_EQ(named.GetPixelHeight(&height), ERROR_OKAY);
    EXPECT_EQ(height, 270.0f);  // the default 0.25 of 1080
    // The table's folder: the default, or the setting.
    kt::ScopedEnv env;
    // Cleared first so that a value set in the environment running the tests cannot stand in for
    // the default folder.
    env.unset("KAVRO_FONT_FOLDER");
    EXPECT_EQ(Serialization::CreateFontLookupTableMap().at("Arial-Black"), "/Library/Fonts/Arial Black.ttf");
    env.set("KAVRO_FONT_FOLDER", "/usr/share/fonts");
    // The variable changed after the first table was made, so this holds only if each call reads
    // the environment and builds the table again. A table cached between calls would still give
    // the first folder.
    EXPECT_EQ(Serialization::CreateFontLookupTableMap().at("Arial-BoldMT"), "/usr/share/fonts/Arial Bold.ttf");
}

TEST(DocumentTitles, RefusalsAndTheirLines) {
    // The place named in most of the messages. The version message words its place differently, so
    // that case spells it out.
    const std::string at = "VideoTracks::Track::0 entryIndex:0";
    const std::string head = R"({"version":1,"type":"title","playback_duration_seconds":1,)";
    // Each case breaks one thing in an otherwise valid title. In the last three the number itself
    // parses, but the scaled result does not fit: 1e300 is far above the largest float, about
    // 3.4e38, and 1e308 times the width of 1920 overflows a double.
    const struct {
        const char* what;
        std::string entry;
        std::string line;
    } cases[] = {
        {"no text", head + R"("title":"x"})",
         "Error finding JSON object contained in " + at + " with key:title_string\n"},
        {"no full string", head + R"("title_string":"x","string_attribute":{}})",
         "Error finding JSON object contained in " + at + " with key:full_string\n"},
        {"version 2", head + R"("title_string":"x","string_attribute":{"full_string":{"version":2}}})",
         "Error - invalid version in title trackIndex:0 entryIndex:0 - version:2\n"},
        {"outlined maybe",
         head +
             R"("title_string":"x","string_attribute":{"full_string":{"version":1,"individually_outlined":"maybe"}}})",
         "Error handling info for " + at + " with key:individually_outlined\n"},
        {"restriction", head + R"("title_string":"x","template_restriction":"always"})",
         "Error in " + at + " - Invalid template restriction:always\n"},
        {"half origin", head + R"("title_string":"x","origin":{"x_normalized":0.5}})",
         "Error handling info for " + at + " with key:origin\n"},
        // Lengths and places beyond what the record and the entry hold.
        {"height beyond single precision",
         head + R"("title_string":"x","string_attribute":{"full_string":{"version":1,"height_normalized":1e300}}})",
         "Error handling info for " + at + " with key:height_normalized\n"},
        {"kerning beyond single precision",
         head + R"("title_string":"x","string_attribute":{"full_string":{"version":1,"kerning_normalized":1e300}}})",
         "Error handling info for " + at + " with key:kerning_normalized\n"},
        {"origin beyond double precision",
         head + R"("title_string":"x","origin":{"x_normalized":1e308,"y_normalized":0}})",
         "Error handling info for " + at + " with key:origin\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayListPtr list;
        const std::string printed = ReadTitles(c.entry, 1920, 1080, &list);
        // One refused entry refuses the whole document; no playlist without that entry is
        // returned.
        EXPECT_FALSE(list);
        // Only the start of the output is compared, so the expected line must be printed first,
        // while further lines may follow it.
        EXPECT_EQ(printed.substr(0, c.line.size()), c.line) << printed;
    }
}

namespace {

// Flattens a JSON array for comparison as a whole. A missing array gives an empty vector, so a key
// the model left out shows up as a mismatch instead of a crash.
std::vector<double> Numbers(const cJSON* array) {
    std::vector<double> values;
    for (const cJSON* v = array ? array->child : nullptr; v; v = v->next)
        values.push_back(v->valuedouble);
    return values;
}

// Widening float to double loses nothing, so comparing this with `Numbers` is exact: the model has
// to write its colours already rounded to single precision.
std::vector<double> Rgba(const SXMediaPlayerStringColor& c) {
    return {c.red, c.green, c.blue, c.alpha};
}

}  // namespace

// Documents written by Python's json on 720- and 1080-line storyboards: the
// fonts of the lookup table ("Arial-Black" as fontconfig's "Arial:black",
// "Arial-BoldMT" as "Arial:bold", also when named by the default) and
// others by name, every styling length in single precision, colours red
// first, the title's own keys, frame counts with the drift correction, and
// a silent partner as long as each title.
TEST(DocumentTitles, DocumentsWrittenByPythonAgreeWithTheModel) {
    if (FcMatch("Arial:black").empty() || !kt::haveProgram("python3"))
        GTEST_SKIP() << "fc-match or python3 is missing";
    kt::TempDir dir;
    document_test::Json cases =
        document_test::RunModel("document_keys_model.py", {"titles", dir.path()}, dir.file("titles.json"));
    ASSERT_TRUE(cases);
    // Checked before the loop, because an empty array would run no iterations and the test would
    // pass without testing anything.
    ASSERT_EQ(cJSON_GetArraySize(cases.get()), 2);
    for (cJSON* c = cases->child; c; c = c->next) {
        const auto width = static_cast<unsigned int>(cJSON_GetObjectItem(c, "width")->valueint);
        const auto height = static_cast<unsigned int>(cJSON_GetObjectItem(c, "height")->valueint);
        SCOPED_TRACE(height);
        ::testing::internal::CaptureStdout();
        // The playlist document is a branch of `cases`, which still owns it, so it is not deleted
        // here as `ReadTitles` deletes its own.
        PlayListPtr list(Serialization::CreatePlayList_CJSON(cJSON_GetObjectItem(c, "playlist"), nullptr, "reinterpret",
                                                             width, height, 1001, 30000, 48000, 1.0, true));
        const std::string printed = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(list) << printed;
        // `e` indexes the visual and the audible track alike, since each title and its silence sit
        // at the same position.
        unsigned int e = 0;
        for (cJSON* want = cJSON_GetObjectItem(c, "titles")->child; want; want = want->next, ++e) {
            SCOPED_TRACE("title " + std::to_string(e));
            auto* title = dynamic_cast<Title*>(list->GetPlayListEntryVisual(0, e));
            ASSERT_NE(title, nullptr);
            SXMediaPlayerStringAttribute style;
            ASSERT_EQ(title->GetStringAttribute(&style), ERROR_OKAY);
            // A null or absent style means the title had no styling keys, and the else branch then
            // compares the entire record with a default one.
            if (cJSON* w = cJSON_GetObjectItem(want, "style"); w && w->type != cJSON_NULL) {
                std::string font, token;
                ASSERT_EQ(style.GetFontName(&font), ERROR_OKAY);
                style.GetOSSpecificFontToken(&token);
                cJSON* pattern = cJSON_GetObjectItem(w, "pattern");
                // A string pattern marks a font from the lookup table, whose path depends on this
                // machine and is asked of fc-match now. Otherwise the model gives the name to
                // expect. The key must be present in every style, null if unused, because its type
                // is read without a check.
                EXPECT_EQ(font, pattern->type == cJSON_String ? FcMatch(pattern->valuestring)
                                                              : cJSON_GetObjectItem(w, "font")->valuestring);
                EXPECT_EQ(token, cJSON_GetObjectItem(w, "token")->valuestring);
                // Pairs each model key with its getter through a member pointer, so a further
                // length needs only another row. A key missing from the model's style is skipped,
                // not treated as zero.
                const struct {
                    const char* key;
                    SXMediaPlayerError::Type (SXMediaPlayerStringAttribute::*get)(float*) const;
                } lengths[] = {{"pixel_height", &SXMediaPlayerStringAttribute::GetPixelHeight},
                               {"outline_width", &SXMediaPlayerStringAttribute::GetPixelWidthOutline},
                               {"kerning", &SXMediaPlayerStringAttribute::GetKerning},
                               {"baseline", &SXMediaPlayerStringAttribute::GetBaselineOffset}};
                for (const auto& l : lengths) {
                    if (cJSON* v = cJSON_GetObjectItem(w, l.key)) {
                        float value = 0;
                        ASSERT_EQ((style.*l.get)(&value), ERROR_OKAY) << l.key;
                        // The model's number is a double, so it is narrowed the way the record
                        // stores it; after that, exact equality is a fair test.
                        EXPECT_EQ(value, static_cast<float>(v->valuedouble)) << l.key;
                    }
                }
                SXMediaPlayerStringColor colour;
                if (cJSON* v = cJSON_GetObjectItem(w, "inner")) {
                    ASSERT_EQ(style.GetInnerColor(&colour), ERROR_OKAY);
                    EXPECT_EQ(Rgba(colour), Numbers(v));
                }
                if (cJSON* v = cJSON_GetObjectItem(w, "outline")) {
                    ASSERT_EQ(style.GetOutlineColor(&colour), ERROR_OKAY);
                    EXPECT_EQ(Rgba(colour), Numbers(v));
                }
                if (cJSON* v = cJSON_GetObjectItem(w, "individually_outlined")) {
                    // Starts as the opposite of the expected value, so a getter that writes
                    // nothing fails the check.
                    bool outlined = v->type != cJSON_True;
                    ASSERT_EQ(style.GetIsIndividuallyOutlined(&outlined), ERROR_OKAY);
                    EXPECT_EQ(outlined, v->type == cJSON_True);
                }
            } else {
                EXPECT_TRUE(style == SXMediaPlayerStringAttribute()) << "the record's own defaults";
            }
            std::string name = "unchanged";
            title->GetTitleName(&name);
            EXPECT_EQ(name, cJSON_GetObjectItem(want, "name")->valuestring);
            if (cJSON* v = cJSON_GetObjectItem(want, "backplate")) {
                double r = 0, g = 0, b = 0, a = 0;
                ASSERT_EQ(title->GetExplicitColorBackplateColor(&r, &g, &b, &a), ERROR_OKAY);
                // Red first on both sides here: the model has already undone the document's
                // blue-first order.
                EXPECT_EQ(std::vector<double>({r, g, b, a}), Numbers(v));
            }
            if (cJSON* v = cJSON_GetObjectItem(want, "render_backplate")) {
                EXPECT_EQ(title->GetRenderExplicitColorBackplate(), v->type == cJSON_True);
            }
            double x = 0, y = 0, parallax = 0, opacity = 0, fadeIn = 0, fadeOut = 0;
            bool alpha = false;
            title->GetOrigin(&x, &y);
            title->GetParallax(&parallax);
            title->GetOpacity(&opacity);
            title->GetUseImplicitAlphaForCompositing(&alpha);
            title->GetFadeDuration(&fadeIn, &fadeOut);
            // These are exact comparisons of doubles, so even reordering the arithmetic that
            // scales an origin can fail them in the last bit.
            EXPECT_EQ(std::vector<double>({x, y}), Numbers(cJSON_GetObjectItem(want, "origin")));
            EXPECT_EQ(parallax, cJSON_GetObjectItem(want, "parallax")->valuedouble);
            EXPECT_EQ(opacity, cJSON_GetObjectItem(want, "opacity")->valuedouble);
            EXPECT_EQ(alpha, cJSON_GetObjectItem(want, "implicit_alpha")->type == cJSON_True);
            EXPECT_EQ(std::vector<double>({fadeIn, fadeOut}), Numbers(cJSON_GetObjectItem(want, "fades")));
            SXMediaPlayerPlayListEntry::TemplateRestriction restriction{};
            ASSERT_EQ(title->GetTemplateRestriction(&restriction), ERROR_OKAY);
            EXPECT_EQ(static_cast<int64_t>(restriction), cJSON_GetObjectItem(want, "restriction")->valueint);
            // The two counts start different, so they cannot agree merely because neither was
            // written.
            unsigned int frames = 0, silenceFrames = 1;
            ASSERT_EQ(title->GetNumPlayableFrames(1001, 30000, &frames), ERROR_OKAY);
            EXPECT_EQ(static_cast<int64_t>(frames), cJSON_GetObjectItem(want, "frames")->valueint);
            auto* silence =
                dynamic_cast<SXMediaPlayerPlayListEntryAudibleSilence*>(list->GetPlayListEntryAudible(0, e));
            ASSERT_NE(silence, nullptr);
            ASSERT_EQ(silence->GetNumPlayablePlayListFrames(1001, 30000, &silenceFrames), ERROR_OKAY);
            // A silence of another length would shift the sound of every later entry on the track
            // against its picture.
            EXPECT_EQ(silenceFrames, frames);
        }
        // Confirms that the model listed all five titles, as the loop would pass quietly over a
        // shorter list.
        EXPECT_EQ(e, 5u);
    }
}
