// Draws six dials on a 1920x1080 BGRA frame through the overlay engine's
// Graphics surface (a face and a rim, a 270-degree arc, 21 ticks, 11
// labels, a needle with its hub, a gradient bar and a turned picture each),
// then the same primitives with direct Cairo calls; both clear the frame
// with memset first, and the memset alone is timed too. Prints the ratio of
// the two drawings (target: Graphics at most 1.15x the direct calls).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CollectingReporter.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/skia_graphics/Primitives_skia.h"

namespace {

using namespace Kinetra;

constexpr int kWidth = 1920, kHeight = 1080;
constexpr double kRadius = 150;
constexpr double kPi = 3.14159265358979323846;
constexpr float kLabelPoints = 14;

struct Dial {
    double cx, cy, value;
};

std::vector<Dial> Dials() {
    std::vector<Dial> dials;
    for (int i = 0; i < 6; ++i)
        dials.push_back({320.0 + 640 * (i % 3), 270.0 + 540 * (i / 3), 0.1 + 0.15 * i});
    return dials;
}

double Radians(double deg) {
    return deg * kPi / 180;
}

std::vector<std::string> Labels() {
    std::vector<std::string> labels;
    for (int i = 0; i <= 10; ++i)
        labels.push_back(std::to_string(i * 20));
    return labels;
}

struct Frame {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4);
};

// Everything a gauge makes once and draws with every frame.
struct GraphicsObjects {
    std::shared_ptr<Brush> face = GraphicsFactory::CreateSolidBrush(Color(200, 20, 20, 30));
    std::shared_ptr<Pen> rim = GraphicsFactory::CreatePen(Color::Gray, 4);
    std::shared_ptr<Pen> arc = GraphicsFactory::CreatePen(Color::Orange, 8);
    std::shared_ptr<Pen> tick = GraphicsFactory::CreatePen(Color::White, 2);
    std::shared_ptr<Font> font = GraphicsFactory::CreateFont2("Arial", kLabelPoints, 0);
    std::shared_ptr<Brush> text = GraphicsFactory::CreateSolidBrush(Color::White);
    std::shared_ptr<StringFormat> centred = [] {
        auto f = GraphicsFactory::CreateStringFormat();
        f->setAlignment(Center);
        f->setLineAlignment(Center);
        return f;
    }();
    std::shared_ptr<Brush> needle = GraphicsFactory::CreateSolidBrush(Color::Red);
    std::shared_ptr<Image> picture = [] {
        auto image = GraphicsFactory::CreateBitmap(64.0, 16.0, PixelFormatDefault);
        auto g = GraphicsFactory::CreateGraphics(image);
        g->FillRectangle(GraphicsFactory::CreateSolidBrush(Color::SkyBlue), 0, 0, 64, 16);
        g->FillEllipse(GraphicsFactory::CreateSolidBrush(Color::DarkBlue), 24, 0, 16, 16);
        return image;
    }();
    std::vector<std::string> labels = Labels();
};

void DrawThroughGraphics(Frame& frame, GraphicsObjects& o) {
    std::memset(frame.pixels.data(), 0, frame.pixels.size());
    auto image = GraphicsFactory::CreateBitmap(kWidth, kHeight, kWidth * 4, PixelFormatDefault, frame.pixels.data());
    auto g = GraphicsFactory::CreateGraphics(image);
    for (const Dial& d : Dials()) {
        const float r = float(kRadius);
        g->FillEllipse(o.face, float(d.cx) - r, float(d.cy) - r, 2 * r, 2 * r);
        g->DrawEllipse(o.rim, float(d.cx) - r, float(d.cy) - r, 2 * r, 2 * r);
        g->DrawArc(o.arc, RectangleF{float(d.cx) - r + 12, float(d.cy) - r + 12, 2 * r - 24, 2 * r - 24}, 135, 270);
        for (int i = 0; i <= 20; ++i) {
            const double a = Radians(135 + 270.0 * i / 20);
            g->DrawLine(o.tick, float(d.cx + (r - 30) * std::cos(a)), float(d.cy + (r - 30) * std::sin(a)),
                        float(d.cx + (r - 18) * std::cos(a)), float(d.cy + (r - 18) * std::sin(a)));
        }
        for (int i = 0; i <= 10; ++i) {
            const double a = Radians(135 + 27.0 * i);
            g->DrawString(o.labels[i], o.font, o.text, float(d.cx + (r - 50) * std::cos(a)),
                          float(d.cy + (r - 50) * std::sin(a)), o.centred);
        }
        const double a = Radians(135 + 270 * d.value);
        auto path = GraphicsFactory::CreateGraphicsPath();
        const float tipX = float(d.cx + (r - 25) * std::cos(a)), tipY = float(d.cy + (r - 25) * std::sin(a));
        const float lx = float(d.cx + 6 * std::cos(a + kPi / 2)), ly = float(d.cy + 6 * std::sin(a + kPi / 2));
        const float rx = float(d.cx + 6 * std::cos(a - kPi / 2)), ry = float(d.cy + 6 * std::sin(a - kPi / 2));
        path->AddLine(lx, ly, tipX, tipY);
        path->AddLine(tipX, tipY, rx, ry);
        path->CloseAllFigures();
        g->FillPath(o.needle, path);
        g->FillEllipse(o.needle, float(d.cx) - 10, float(d.cy) - 10, 20, 20);
        auto bar = GraphicsFactory::CreateLinearGradientBrush(PointF{float(d.cx) - 80, 0}, PointF{float(d.cx) + 80, 0},
                                                              Color::Green, Color::Red);
        g->FillRectangle(bar, float(d.cx) - 80, float(d.cy) + r + 10, float(160 * d.value), 14);
        g->DrawRotatedImage(o.picture, float(d.cx), float(d.cy + 60), 32, 8, float(270 * d.value), nullptr);
    }
}

// The same primitives as direct Cairo calls over the frame.
struct CairoObjects {
    cairo_scaled_font_t* font = nullptr;
    cairo_surface_t* picture = nullptr;
    std::vector<std::string> labels = Labels();
    CairoObjects() {
        // The same face and options as the drawing layer's font.
        FontSkia skia("Arial", kLabelPoints, 0);
        font = cairo_scaled_font_reference(skia.scaledFont());
        GraphicsObjects o;
        picture = cairo_surface_reference(static_cast<ImageSkia&>(*o.picture).bitmap().surface());
    }
    ~CairoObjects() {
        cairo_scaled_font_destroy(font);
        cairo_surface_destroy(picture);
    }
};

void DrawThroughCairo(Frame& frame, const CairoObjects& o) {
    std::memset(frame.pixels.data(), 0, frame.pixels.size());
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(frame.pixels.data(), CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    cairo_t* cr = cairo_create(surface);
    cairo_set_miter_limit(cr, 4);
    const double r = kRadius;
    for (const Dial& d : Dials()) {
        cairo_new_path(cr);
        cairo_arc(cr, d.cx, d.cy, r, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 20 / 255.0, 20 / 255.0, 30 / 255.0, 200 / 255.0);
        cairo_fill(cr);
        cairo_arc(cr, d.cx, d.cy, r, 0, 2 * kPi);
        cairo_set_source_rgba(cr, 128 / 255.0, 128 / 255.0, 128 / 255.0, 1);
        cairo_set_line_width(cr, 4);
        cairo_stroke(cr);
        cairo_new_path(cr);
        cairo_arc(cr, d.cx, d.cy, r - 12, Radians(135), Radians(405));
        cairo_set_source_rgba(cr, 1, 165 / 255.0, 0, 1);
        cairo_set_line_width(cr, 8);
        cairo_stroke(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 1);
        cairo_set_line_width(cr, 2);
        for (int i = 0; i <= 20; ++i) {
            const double a = Radians(135 + 270.0 * i / 20);
            cairo_move_to(cr, d.cx + (r - 30) * std::cos(a), d.cy + (r - 30) * std::sin(a));
            cairo_line_to(cr, d.cx + (r - 18) * std::cos(a), d.cy + (r - 18) * std::sin(a));
            cairo_stroke(cr);
        }
        cairo_set_scaled_font(cr, o.font);
        for (int i = 0; i <= 10; ++i) {
            const double a = Radians(135 + 27.0 * i);
            cairo_text_extents_t e;
            cairo_scaled_font_text_extents(o.font, o.labels[i].c_str(), &e);
            cairo_move_to(cr, d.cx + (r - 50) * std::cos(a) - e.x_advance / 2,
                          d.cy + (r - 50) * std::sin(a) + e.height / 2);
            cairo_show_text(cr, o.labels[i].c_str());
        }
        const double a = Radians(135 + 270 * d.value);
        cairo_new_path(cr);
        cairo_move_to(cr, d.cx + 6 * std::cos(a + kPi / 2), d.cy + 6 * std::sin(a + kPi / 2));
        cairo_line_to(cr, d.cx + (r - 25) * std::cos(a), d.cy + (r - 25) * std::sin(a));
        cairo_line_to(cr, d.cx + 6 * std::cos(a - kPi / 2), d.cy + 6 * std::sin(a - kPi / 2));
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 1, 0, 0, 1);
        cairo_fill(cr);
        cairo_arc(cr, d.cx, d.cy, 10, 0, 2 * kPi);
        cairo_fill(cr);
        cairo_pattern_t* bar = cairo_pattern_create_linear(d.cx - 80, 0, d.cx + 80, 0);
        cairo_pattern_add_color_stop_rgba(bar, 0, 0, 1, 0, 1);
        cairo_pattern_add_color_stop_rgba(bar, 1, 1, 0, 0, 1);
        cairo_pattern_set_extend(bar, CAIRO_EXTEND_PAD);
        cairo_rectangle(cr, d.cx - 80, d.cy + r + 10, 160 * d.value, 14);
        cairo_set_source(cr, bar);
        cairo_fill(cr);
        cairo_pattern_destroy(bar);
        cairo_save(cr);
        cairo_translate(cr, d.cx, d.cy + 60);
        cairo_rotate(cr, Radians(270 * d.value));
        cairo_translate(cr, -32, -8);
        cairo_set_source_surface(cr, o.picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BEST);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
}

// Sum of alpha over the frame, in covered pixels.
double Coverage(const Frame& frame) {
    double sum = 0;
    for (size_t i = 3; i < frame.pixels.size(); i += 4)
        sum += frame.pixels[i];
    return sum / 255;
}

void BM_Graphics(benchmark::State& state) {
    Frame frame;
    GraphicsObjects objects;
    for (auto _ : state) {
        DrawThroughGraphics(frame, objects);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

void BM_Cairo(benchmark::State& state) {
    Frame frame;
    CairoObjects objects;
    for (auto _ : state) {
        DrawThroughCairo(frame, objects);
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

void BM_Memset(benchmark::State& state) {
    Frame frame;
    for (auto _ : state) {
        std::memset(frame.pixels.data(), 0, frame.pixels.size());
        benchmark::DoNotOptimize(frame.pixels.data());
    }
}

}  // namespace

int main(int argc, char** argv) {
    GraphicsFactory::Initialize(false);
    benchmark::RegisterBenchmark("six dials/Graphics", BM_Graphics)->Unit(benchmark::kMillisecond)->Repetitions(5);
    benchmark::RegisterBenchmark("six dials/direct Cairo", BM_Cairo)->Unit(benchmark::kMillisecond)->Repetitions(5);
    benchmark::RegisterBenchmark("frame memset", BM_Memset)->Unit(benchmark::kMillisecond)->Repetitions(5);
    TimesReporter reporter;
    if (RunCollecting(argc, argv, reporter) != 0)
        return 1;
    const double graphics = reporter.cpu["six dials/Graphics"], cairo = reporter.cpu["six dials/direct Cairo"];
    if (graphics > 0 && cairo > 0) {
        std::printf("Six dials on 1080p, Graphics / direct Cairo (processor time, memset included): %.3f "
                    "(target: at most 1.15); memset alone %.3f ms\n",
                    graphics / cairo, reporter.cpu["frame memset"]);
    }
    // Both draw the same picture, give or take their arcs' and labels'
    // small differences.
    Frame a, b;
    GraphicsObjects graphicsObjects;
    CairoObjects cairoObjects;
    DrawThroughGraphics(a, graphicsObjects);
    DrawThroughCairo(b, cairoObjects);
    std::printf("Covered pixels: Graphics %.0f, direct Cairo %.0f\n", Coverage(a), Coverage(b));
    GraphicsFactory::Shutdown();
    return 0;
}
