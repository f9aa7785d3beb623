// A title of a document restyled through its source: the storyboard renders
// it (GetImageSetSync) with the new text, size and colour, its ink box as
// Cairo draws the same text with the same font file and pixel size, and the
// source's own copy draws the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "TitleInk.h"
#include "kavro/editing/SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualVariableLength.h"
#include "kavro/editing/SXMediaPlayerPlayListExtractable.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/json/cJSON.h"
#include "kavro/kil/kil_pipeline.h"
#include "kavro/render/SXMediaPlayerImageSet.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/serialization/SXMediaPlayerPlayListJSONSerialization.h"

using namespace SXMediaPlayerError;
namespace E = SXMediaPlayerEnums;
using TitleSource = SXMediaPlayerPlayListAssetEditingStoryboardSourceVisualTitle;

namespace {

constexpr unsigned int kWidth = 1280, kHeight = 720;

// The ink of frame `frame` of `list` and its reddest and greenest samples.
struct Drawn {
    titleink::Ink ink;
    int red = 0, green = 0, blue = 0;
};

Drawn Render(SXMediaPlayerPlayList* list, unsigned int frame) {
    Drawn d;
    auto renderer = std::make_unique<SXMediaPlayerRendererVisual>(E::RENDERQUALITY_EXPORT, true);
    EXPECT_EQ(renderer->SetRenderResolution(E::RESOLUTION_FULL), ERROR_OKAY);
    EXPECT_EQ(renderer->SetPlayList(list), ERROR_OKAY);
    SXMediaPlayerImageSet set;
    EXPECT_EQ(renderer->GetImageSetSync(frame, &set, 0), ERROR_OKAY);
    const SXMediaPlayerImage* image = set.GetImage(E::IMAGETYPE_FIRST);
    EXPECT_NE(image, nullptr);
    if (image) {
        d.ink = titleink::InkOf(image, true);
        const uint8_t* pixels = nullptr;
        uint64_t capacity = 0;
        unsigned int w = 0, h = 0;
        image->GetWidth(&w);
        image->GetHeight(&h);
        EXPECT_EQ(image->GetPixelsPtrImmutable(&pixels, &capacity), ERROR_OKAY);
        for (size_t i = 0; pixels && i < size_t(w) * h; ++i) {
            d.blue = std::max<int>(d.blue, pixels[i * 4]);
            d.green = std::max<int>(d.green, pixels[i * 4 + 1]);
            d.red = std::max<int>(d.red, pixels[i * 4 + 2]);
        }
    }
    EXPECT_EQ(renderer->ReleaseImages(&set), ERROR_OKAY);
    renderer->SetPlayList(nullptr);
    return d;
}

}  // namespace

TEST(TitleSourceRender, RestyledTitleRendersLikeCairo) {
    kil_force_runmode(1);
    // A black plate on the storyboard track and, 10 frames in, a white title
    // over it on track 1.
    const std::string text =
        R"({"version":1,"video_tracks":{"0":{"version":1,"has_attached_audio_track":"true","entries":[)"
        R"({"version":1,"type":"solid_color","color_normalized":[0,0,0,1],"playback_duration_seconds":2}]},)"
        R"("1":{"version":1,"has_attached_audio_track":"false","entries":[)"
        R"({"version":1,"type":"solid_color","is_system_owned_placeholder":"true","playback_duration_seconds":0.33366666666666667},)"
        R"({"version":1,"type":"title","playback_duration_seconds":1,"title_string":"Base camp",)"
        R"("string_attribute":{"full_string":{"version":1,"height_normalized":0.05,"color_normalized":[1,1,1,1]}},)"
        R"("origin":{"x_normalized":0.1,"y_normalized":0.4}}]}},"audio_tracks":{}})";
    cJSON* doc = cJSON_Parse(text.c_str());
    ASSERT_TRUE(doc);
    testing::internal::CaptureStdout();
    std::unique_ptr<SXMediaPlayerPlayList> list(SXMediaPlayerPlayListJSONSerialization::CreatePlayList_CJSON(
        doc, nullptr, "reinterpret", kWidth, kHeight, 1001, 30000, 48000, 1.0, true));
    cJSON_Delete(doc);
    const std::string printed = testing::internal::GetCapturedStdout();
    auto* story = dynamic_cast<SXMediaPlayerPlayListStoryboard*>(list.get());
    ASSERT_NE(story, nullptr) << printed;

    SXMediaPlayerPlayListAssetEditingStoryboard* out = nullptr;
    ASSERT_EQ(story->ExtractAssetEditingPlayList(11u, 0u, &out), ERROR_OKAY);
    std::unique_ptr<TitleSource> source(dynamic_cast<TitleSource*>(out));
    ASSERT_TRUE(source);
    SXMediaPlayerStringAttribute style;
    ASSERT_EQ(source->GetStringAttribute(&style), ERROR_OKAY);
    std::string font;
    ASSERT_EQ(style.GetFontName(&font), ERROR_OKAY);
    const float height = 72;
    const SXMediaPlayerStringAttribute restyled(font, {1, 0, 0, 1}, height, {0, 0, 0, 1}, 0);
    ASSERT_EQ(source->SetTitleString("Summit ridge"), ERROR_OKAY);
    ASSERT_EQ(source->SetStringAttribute(restyled), ERROR_OKAY);
    ASSERT_EQ(story->ReleaseAssetEditingPlayList(source.get()), ERROR_OKAY);

    const titleink::Ink cairo = titleink::CairoInk(font, height, 0, "Summit ridge", kWidth);
    ASSERT_GT(cairo.width, 0) << font;
    const Drawn drawn = Render(story, 15);
    EXPECT_NEAR(drawn.ink.width, cairo.width, 2);
    EXPECT_NEAR(drawn.ink.height, cairo.height, 2);
    EXPECT_GT(drawn.red, 200);  // red text on black
    EXPECT_LT(drawn.green, 30);
    EXPECT_LT(drawn.blue, 30);
    // Before the title, only the black plate.
    EXPECT_EQ(Render(story, 5).ink.width, 0);
    // The source's own copy draws the same title.
    const Drawn copy = Render(source.get(), 3);
    EXPECT_NEAR(copy.ink.width, cairo.width, 2);
    EXPECT_NEAR(copy.ink.height, cairo.height, 2);
}
