// Arbitrary bytes as the "gauge.xml" of a gauge folder that also holds a
// small picture: the gauge is loaded, configured from a placement, drawn
// opaque and translucent with its selection frames into a 64 by 64 frame,
// walked by tree index, cloned and the clone drawn. Never a crash, a hang,
// an out-of-bounds access or a leak; a failed load or configuration is an
// exception derived from std::exception and nothing else.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../data/fuzz/MemoryFile.h"
#include "kavro/overlay/Gauge.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/ApplicationSettings.h"

using namespace Kinetra;

namespace {

// The gauge folder made for the run, removed at exit.
std::string gaugeFolder;

void RemoveGaugeFolder() {
    unlink((gaugeFolder + "/gauge.xml").c_str());
    unlink((gaugeFolder + "/p.bmp").c_str());
    rmdir(gaugeFolder.c_str());
}

// A 3 by 2 picture, 24 bits per pixel, bottom-up rows padded to 4 bytes.
bool WritePicture(const std::string& path) {
    std::vector<uint8_t> bmp = {'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                40,  0,   0,  0, 3, 0, 0, 0, 2, 0, 0,  0, 1, 0, 24, 0, 0, 0, 0, 0,
                                16,  0,   0,  0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0, 0, 0};
    const uint8_t rows[] = {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 0, 0, 0, 9, 90, 200, 0, 0, 0};
    bmp.insert(bmp.end(), rows, rows + sizeof rows);
    FILE* f = fopen(path.c_str(), "wb");
    const bool ok = f && fwrite(bmp.data(), 1, bmp.size(), f) == bmp.size();
    return f && fclose(f) == 0 && ok;
}

void Walk(const std::shared_ptr<Gauge>& gauge, const std::shared_ptr<Component>& component) {
    if (gauge->GetComponent(component->getTreeIndex()) != component) {
        abort();
    }
    for (const auto& child : component->getChildren()) {
        Walk(gauge, child);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Trace lines would flood the fuzzer's output.
    if (!freopen("/dev/null", "w", stdout)) {
        abort();
    }
    char folder[] = "/tmp/gauge-fuzz-XXXXXX";
    if (!mkdtemp(folder)) {
        abort();
    }
    gaugeFolder = folder;
    atexit(RemoveGaugeFolder);
    if (symlink(kavro::fuzz::MemoryFile("").c_str(), (gaugeFolder + "/gauge.xml").c_str()) != 0 ||
        !WritePicture(gaugeFolder + "/p.bmp")) {
        abort();
    }
    Settings::ApplicationSettings::getSingleton().setDataDirectory(folder);
    GraphicsFactory::Initialize(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kavro::fuzz::MemoryFile(std::string(reinterpret_cast<const char*>(data), size));
    auto gauge = std::make_shared<Gauge>();
    try {
        gauge->Load(gaugeFolder);
    } catch (const std::exception&) {
        return 0;
    }
    auto settings = std::make_shared<GaugeSettings>("G");
    settings->setAlpha(0.7f);
    settings->getInputMappings()["Value"] = std::make_shared<InputMapping>("Value", 0, "Speed", false);
    try {
        // A marker outside a map refuses to be configured.
        gauge->Configure(settings, {}, "en");
    } catch (const std::exception&) {
        return 0;
    }
    std::vector<uint8_t> pixels(64 * 64 * 4);
    auto image = GraphicsFactory::CreateBitmap(64, 64, 64 * 4, PixelFormatDefault, pixels.data());
    auto graphics = GraphicsFactory::CreateGraphics(image);
    gauge->setSelectedStyle(GaugeSelectionStyle::Scalable);
    gauge->Draw(*graphics, 0, 0, {}, true);
    gauge->setAlpha(0.5f);
    gauge->setSelectedStyle(GaugeSelectionStyle::Rounded);
    gauge->Draw(*graphics, -3, 5, {}, true);
    Walk(gauge, gauge);
    // The copy draws unconfigured: its pictures are not built yet.
    const auto copy = std::static_pointer_cast<Gauge>(gauge->Clone());
    copy->Draw(*graphics, 1, 1, {}, false);
    return 0;
}
