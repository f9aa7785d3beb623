// Titles in the playlist document on 1080- and 720-pixel storyboards: the
// styling lengths from the normalized keys, the font file against
// fc-match's, colours in the document's blue-first order, the title's own
// keys, its silent partner and the lines of refused keys.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kavro/entries/SXMediaPlayerPlayListEntryAudibleSources.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/json/cJSON.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"
#include "kavro/testing/Support.h"
#include "kavro/titles/SXMediaPlayerStringAttribute.h"

namespace kt = kavro::testing;
using Serialization = SXMediaPlayerPlayListJSONSerialization;
using Title = SXMediaPlayerPlayListEntryVisualTitle;
using PlayListPtr = std::unique_ptr<SXMediaPlayerPlayList>;
using namespace SXMediaPlayerError;

namespace {

std::string ReadTitles(const std::string& entries, unsigned int width, unsigned int height, PlayListPtr* result,
                       bool attached = false) {
    const std::string text = R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":")" +
                             std::string(attached ? "true" : "false") + R"(","entries":[)" + entries +
                             R"(]}},"audio_tracks":{}})";
    cJSON* doc = cJSON_Parse(text.c_str());
    EXPECT_TRUE(doc) << text;
    ::testing::internal::CaptureStdout();
    result->reset(Serialization::CreatePlayList_CJSON(doc, nullptr, "reinterpret", width, height, 1001, 30000, 48000,
                                                      1.0, true));
    cJSON_Delete(doc);
    return ::testing::internal::GetCapturedStdout();
}

std::string FcMatch(const std::string& pattern) {
    const kt::ProcessResult r = kt::run({"fc-match", "-f", "%{file}", pattern});
    return r.exitCode == 0 ? r.out : "";
}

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
    if (FcMatch("Arial:bold").empty())
        GTEST_SKIP() << "fc-match is missing";
    const std::string styled =
        R"({"version":1,"type":"title","playback_duration_seconds":2,"title_string":"Ridge line",)"
        R"("string_attribute":{"full_string":{"version":1,"font_name":"Arial-BoldMT","height_normalized":0.1,)"
        R"("color_normalized":[1,0,0,1],"outline_color_normalized":[],"outline_width_normalized":0.05,)"
        R"("individually_outlined":"true","kerning_normalized":0.5,"baseline_offset_normalized":-0.25}},)"
        R"("template_restriction":"replacement_required","title_name":"Summit",)"
        R"("explicit_color_backplate_normalized":[0.25,0.5,0.75,1],"render_explicit_color_backplate":"true",)"
        R"("origin":{"x_normalized":0.5,"y_normalized":0.25},"opacity":0.5})";
    const struct {
        unsigned int width, height;
    } sizes[] = {{1920, 1080}, {1280, 720}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(size.height);
        PlayListPtr list;
        const std::string printed = ReadTitles(styled, size.width, size.height, &list, true);
        ASSERT_TRUE(list) << printed;
        const SXMediaPlayerStringAttribute style = StyleOf(list.get(), 0);
        const float P = static_cast<float>(0.1 * size.height);
        float value = 0;
        ASSERT_EQ(style.GetPixelHeight(&value), ERROR_OKAY);
        EXPECT_EQ(value, P);
        ASSERT_EQ(style.GetKerning(&value), ERROR_OKAY);
        EXPECT_FLOAT_EQ(value, 0.5f * P);
        std::string font, token;
        ASSERT_EQ(style.GetFontName(&font), ERROR_OKAY);
        ASSERT_EQ(style.GetOSSpecificFontToken(&token), ERROR_OKAY);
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
        EXPECT_EQ(static_cast<int>(restriction), 2);
        double r = 0, g = 0, b = 0, a = 0;
        ASSERT_EQ(title->GetExplicitColorBackplateColor(&r, &g, &b, &a), ERROR_OKAY);
        EXPECT_EQ(r, 0.75);
        EXPECT_EQ(b, 0.25);
        EXPECT_TRUE(title->GetRenderExplicitColorBackplate());
        double x = 0, y = 0;
        title->GetOrigin(&x, &y);
        EXPECT_EQ(x, 0.5 * size.width);
        EXPECT_EQ(y, 0.25 * size.height);
        unsigned int frames = 0;
        ASSERT_EQ(title->GetOriginalNumFrames(&frames), ERROR_OKAY);
        EXPECT_EQ(frames, 60u);  // 2 s at 29.97, rounded
        EXPECT_NE(dynamic_cast<SXMediaPlayerPlayListEntryAudibleSilence*>(list->GetPlayListEntryAudible(0, 0)),
                  nullptr);
    }
}

TEST(DocumentTitles, FontsByNameAndDefaults) {
    const std::string plain = R"({"version":1,"type":"title","playback_duration_seconds":1,"title_string":"a","title_name":""})";
    const std::string helvetica =
        R"({"version":1,"type":"title","playback_duration_seconds":1,"title_string":"b",)"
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
    std::string name = "unchanged";
    static_cast<Title*>(list->GetPlayListEntryVisual(0, 0))->GetTitleName(&name);
    EXPECT_EQ(name, "");
    // A font outside the table passes on by name, without a token.
    const SXMediaPlayerStringAttribute named = StyleOf(list.get(), 1);
    ASSERT_EQ(named.GetFontName(&font), ERROR_OKAY);
    EXPECT_EQ(font, "Helvetica");
    named.GetOSSpecificFontToken(&token);
    EXPECT_EQ(token, "");
    float height = 0;
    ASSERT_EQ(named.GetPixelHeight(&height), ERROR_OKAY);
    EXPECT_EQ(height, 270.0f);  // the default 0.25 of 1080
    // The table's folder: the default, or the setting.
    kt::ScopedEnv env;
    env.unset("KAVRO_FONT_FOLDER");
    EXPECT_EQ(Serialization::CreateFontLookupTableMap().at("Arial-Black"), "/Library/Fonts/Arial Black.ttf");
    env.set("KAVRO_FONT_FOLDER", "/usr/share/fonts");
    EXPECT_EQ(Serialization::CreateFontLookupTableMap().at("Arial-BoldMT"), "/usr/share/fonts/Arial Bold.ttf");
}

TEST(DocumentTitles, RefusalsAndTheirLines) {
    const std::string at = "VideoTracks::Track::0 entryIndex:0";
    const std::string head = R"({"version":1,"type":"title","playback_duration_seconds":1,)";
    const struct {
        const char* what;
        std::string entry;
        std::string line;
    } cases[] = {
        {"no text", head + R"("title":"x"})", "Error finding JSON object contained in " + at + " with key:title_string\n"},
        {"no full string", head + R"("title_string":"x","string_attribute":{}})",
         "Error finding JSON object contained in " + at + " with key:full_string\n"},
        {"version 2", head + R"("title_string":"x","string_attribute":{"full_string":{"version":2}}})",
         "Error - invalid version in title trackIndex:0 entryIndex:0 - version:2\n"},
        {"outlined maybe",
         head + R"("title_string":"x","string_attribute":{"full_string":{"version":1,"individually_outlined":"maybe"}}})",
         "Error handling info for " + at + " with key:individually_outlined\n"},
        {"restriction", head + R"("title_string":"x","template_restriction":"always"})",
         "Error in " + at + " - Invalid template restriction:always\n"},
        {"half origin", head + R"("title_string":"x","origin":{"x_normalized":0.5}})",
         "Error handling info for " + at + " with key:origin\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PlayListPtr list;
        const std::string printed = ReadTitles(c.entry, 1920, 1080, &list);
        EXPECT_FALSE(list);
        EXPECT_EQ(printed.substr(0, c.line.size()), c.line) << printed;
    }
}
