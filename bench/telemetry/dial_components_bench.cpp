// Draws six dial gauges on a 1920x1080 BGRA frame through the overlay's
// components: each an analog face (arc, 21 minor and 11 major ticks, 11
// labels) with a needle and an animated arc that take its range, the
// value changing every frame; the frame is cleared with memset first.
// Configuring the six (measuring the end labels) is timed on its own.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kavro/overlay/Dials.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"

namespace {

using namespace Kinetra;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

std::shared_ptr<AnalogFace> Dial(float x, float y) {
    auto face = std::make_shared<AnalogFace>();
    face->SetDefaults();
    face->setX(x);
    face->setY(y);
    face->setArcRadius(120);
    face->getTextSettings()->setFontSize(14);
    auto arc = std::make_shared<AnimatedArcComponent>();
    arc->SetDefaults();
    arc->setRadius(100);
    arc->getPenSettings()->SetToDefaults(8, Color(160, 255, 96, 0));
    auto needle = std::make_shared<Needle>();
    needle->SetDefaults();
    needle->setLength(110);
    needle->setOffset(-15);
    needle->getPenSettings()->SetToDefaults(4, Color::Red);
    for (const std::shared_ptr<RangeDialComponent>& child :
         {std::shared_ptr<RangeDialComponent>(arc), std::shared_ptr<RangeDialComponent>(needle)}) {
        child->getAnalogRangeSettings()->syncValueRangeWithParent = true;
        child->getAnalogRangeSettings()->syncAngleRangeWithParent = true;
        face->AddChild(child);
    }
    return face;
}

std::vector<std::shared_ptr<AnalogFace>> SixDials() {
    std::vector<std::shared_ptr<AnalogFace>> dials;
    for (int i = 0; i < 6; ++i) {
        dials.push_back(Dial(200 + 300.0f * i, 540));
    }
    return dials;
}

void BM_Draw(benchmark::State& state) {
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4);
    auto image = GraphicsFactory::CreateBitmap(kWidth, kHeight, kWidth * 4, PixelFormatDefault, pixels.data());
    auto g = GraphicsFactory::CreateGraphics(image);
    auto dials = SixDials();
    for (auto& d : dials) {
        d->Configure(1, {}, {}, "en");
    }
    double value = 0;
    for (auto _ : state) {
        std::memset(pixels.data(), 0, pixels.size());
        for (auto& d : dials) {
            for (const auto& child : d->getChildren()) {
                std::static_pointer_cast<RangeDialComponent>(child)->setTestValue(value);
            }
            d->Draw(*g, 0, 0, {}, true);
        }
        value = value >= 100 ? 0 : value + 0.7;
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_Configure(benchmark::State& state) {
    auto dials = SixDials();
    for (auto _ : state) {
        for (auto& d : dials) {
            d->Configure(1, {}, {}, "en");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    GraphicsFactory::Initialize(false);
    benchmark::RegisterBenchmark("six dial gauges/draw", BM_Draw)->Unit(benchmark::kMillisecond)->Repetitions(5);
    benchmark::RegisterBenchmark("six dial gauges/configure", BM_Configure)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    GraphicsFactory::Shutdown();
    return 0;
}
