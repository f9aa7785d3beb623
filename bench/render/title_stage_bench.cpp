// A two-line outlined title drawn into 1920 x 1080 frames by the title
// stage's synchronous path, uncached and cut from the pre-rendered cache,
// and in the same run by Cairo with the same font file, pixel size and
// outline (clear, text path, stroke and fill). Prints the stage's times over
// Cairo's (targets: uncached at most 1.5, cached at most 0.5), from the wall
// time and the processor time.
#include <benchmark/benchmark.h>
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <memory>
#include <string>

#include "CollectingReporter.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualTitle.h"
#include "kavro/entries/SXMediaPlayerStringAttribute.h"
#include "kavro/playlist/SXMediaPlayerPlayList.h"
#include "kavro/playlist/SXMediaPlayerPlayListRenderInfoVisual.h"
#include "kavro/render/SXMediaPlayerImage.h"
#include "kavro/render/SXMediaPlayerRendererVisual.h"
#include "kavro/titles/SXMediaPlayerTitleGeneratorManager.h"

namespace {

namespace E = SXMediaPlayerEnums;
constexpr unsigned int kWidth = 1920, kHeight = 1080;
constexpr float kPixelHeight = 96, kOutline = 4;
const char* const kLine1 = "Ridge line at dawn";
const char* const kLine2 = "Second day";

SXMediaPlayerStringAttribute Style() {
    return SXMediaPlayerStringAttribute(SXMediaPlayerStringAttribute::DefaultFontName(), {1, 1, 1, 1}, kPixelHeight,
                                        {0, 0, 0, 1}, kOutline);
}

class BenchPlayList : public SXMediaPlayerPlayList {
public:
    unsigned int GetType() const override { return 1; }
};

// A renderer whose playlist holds the title; the title's identity.
struct Setup {
    SXMediaPlayerRendererVisual renderer{E::RENDERQUALITY_EXPORT, true};
    BenchPlayList list;
    SXMediaPlayerCrossPlatformGUID identity;

    Setup() {
        SXMediaPlayerPlayList::Init(&list, kWidth, kHeight, 1001, 30000, 48000, 1.0);
        SXMediaPlayerStringAttribute style = Style();
        std::unique_ptr<SXMediaPlayerPlayListEntryVisualTitle> title(
            SXMediaPlayerPlayListEntryVisualTitle::Create(std::string(kLine1) + "\n" + kLine2, &style));
        title->SetFrameRateAndScale(1001, 30000);
        title->SetOriginalNumFrames(2);
        list.SetPlayListEntryVisual(title.get(), 0, 0, true, nullptr);
        identity = list.GetPlayListEntryVisual(0, 0)->GetGUID();
        renderer.SetPlayList(&list);
    }
    ~Setup() { renderer.SetPlayList(nullptr); }
};

void Stage(benchmark::State& state, bool cached) {
    Setup setup;
    SXMediaPlayerTitleGeneratorManager* stage =
        setup.renderer.GetTitleGeneratorManager<SXMediaPlayerTitleGeneratorManager>();
    if (cached && (stage->PrepareTitles() != 0 || stage->CachedTitleCount() != 1)) {
        state.SkipWithError("the title was not cached");
        return;
    }
    SXMediaPlayerPlayListRenderInfoVisualSync record;
    record.SetFrameDimensions(kWidth, kHeight);
    record.SetRenderColorSpace(E::COLORSPACE_BGRA);
    record.SetBitDepth(E::BITDEPTH_8);
    record.SetResolution(E::RESOLUTION_FULL);
    record.SetStereo(false);
    auto* node = new SXMediaPlayerPlayListRenderInfoVisualNodeTitleSync;
    node->titleText = std::string(kLine1) + "\n" + kLine2;
    node->attributes = Style();
    node->originX = 200;
    node->originY = 700;
    if (cached)
        node->entryGUID = setup.identity;
    record.nodes.push_back(node);
    for (auto _ : state) {
        if (stage->GetImagesSync(&record) != 0) {
            state.SkipWithError("the title was not drawn");
            break;
        }
        setup.renderer.ReleaseImage(node->leftEyeImage);
        node->leftEyeImage = nullptr;
    }
}

void Cairo(benchmark::State& state) {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0 ||
        FT_New_Face(library, SXMediaPlayerStringAttribute::DefaultFontName().c_str(), 0, &face) != 0) {
        state.SkipWithError("no font");
        return;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_font_face_t* font = cairo_ft_font_face_create_for_ft_face(face, 0);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(surface);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_set_font_face(cr, font);
        cairo_set_font_size(cr, kPixelHeight);
        cairo_move_to(cr, 200, 700 + kPixelHeight);
        cairo_text_path(cr, kLine1);
        cairo_move_to(cr, 200, 700 + 2.1 * kPixelHeight);
        cairo_text_path(cr, kLine2);
        cairo_set_line_width(cr, 2 * kOutline);
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        cairo_stroke_preserve(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_fill(cr);
        cairo_surface_flush(surface);
        cairo_destroy(cr);
    }
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(font);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}

void PrintRatios(const char* what, const std::map<std::string, double>& times) {
    auto at = [&](const char* name) {
        auto found = times.find(name);
        return found == times.end() ? 0.0 : found->second;
    };
    const double cairo = at("title1080/cairo");
    if (cairo <= 0)
        return;
    std::printf("%s: Cairo %.2f ms; uncached %.2fx Cairo's time (target at most 1.5), cached %.2fx (target at most "
                "0.5)\n",
                what, cairo, at("title1080/uncached") / cairo, at("title1080/cached") / cairo);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::RegisterBenchmark("title1080/uncached", [](benchmark::State& s) { Stage(s, false); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("title1080/cached", [](benchmark::State& s) { Stage(s, true); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("title1080/cairo", Cairo)->Unit(benchmark::kMillisecond)->UseRealTime();
    TimesReporter reporter;
    if (RunCollecting(argc, argv, reporter) != 0)
        return 1;
    PrintRatios("wall time", reporter.times);
    PrintRatios("processor time", reporter.cpu);
    return 0;
}
