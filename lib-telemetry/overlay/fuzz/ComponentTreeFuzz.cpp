// Arbitrary bytes as a localization table and as a component tree of the
// tests' box kind: the table is read and looked up, the tree is read,
// configured, drawn with its guides and selection frames into a 64 by 64
// frame, hit-tested, cloned and written back. Never a crash, a hang, an
// out-of-bounds access or a leak; a failed read is a KTException (or the
// XML tools' standard exception) and nothing else.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../../data/fuzz/MemoryFile.h"
#include "../tests/TestBox.h"
#include "kavro/overlay/LocalizationManager.h"
#include "kavro/skia_graphics/GraphicsFactory_skia.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/StringHelper.h"
#include "kavro/telemetry_data/XMLTools.h"

using namespace Kinetra;

namespace {

// The data folder made for the run, removed at exit.
std::string dataFolder;

void RemoveDataFolder() {
    const std::string settings = dataFolder + "/Settings";
    unlink((settings + "/KavroTelemetry.i18n.fz_XX.json").c_str());
    rmdir(settings.c_str());
    rmdir(dataFolder.c_str());
}

void ReadAsLocalizationFile(const std::string& bytes) {
    kavro::fuzz::MemoryFile(bytes);  // the settings folder's one table links to it
    LocalizationManager& manager = LocalizationManager::getSingleton();
    manager.Initialize();
    for (const auto& table : manager.getTables()) {
        for (const auto& entry : table.second) {
            if (manager.GetLocalizedString(table.first, entry.first, "") != entry.second &&
                !StringHelper::Trim(entry.first).empty()) {
                abort();
            }
        }
    }
}

void ReadAsComponentTree(const std::string& bytes) {
    const auto doc = XMLTools::LoadXmlDocSafely(bytes);
    auto root = std::make_shared<overlay_test::TestBox>();
    try {
        root->DeSerialize("", pugi::xpath_node(doc->document_element()));
    } catch (const KTException&) {
        return;
    } catch (const std::exception&) {
        return;  // a malformed XPath of the XML tools
    }
    root->Configure(1, {}, {}, "en");
    std::vector<uint8_t> pixels(64 * 64 * 4);
    auto image = GraphicsFactory::CreateBitmap(64, 64, 64 * 4, PixelFormatDefault, pixels.data());
    auto graphics = GraphicsFactory::CreateGraphics(image);
    root->Draw(*graphics, 0, 0, {}, true);
    root->DrawGuides(*graphics, 0, 0);
    root->DrawSelection(*graphics);
    root->DrawRoundedSelection(*graphics);
    root->DrawScalableSelection(*graphics);
    std::vector<std::shared_ptr<Component>> found;
    root->FindChildComponents(found, 0, 0, RectangleF{0, 0, 64, 64});
    for (const auto& c : found) {
        c->getTreeIndex();
    }
    root->FindChildComponent(0, 0, 32, 32);
    const auto copy = root->Clone();
    auto out = std::make_shared<pugi::xml_document>();
    copy->Serialize("", out, *XMLTools::AddSubNode(out, *out, overlay_test::TestBox::kNodeName));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Trace lines would flood the fuzzer's output.
    if (!freopen("/dev/null", "w", stdout)) {
        abort();
    }
    char folder[] = "/tmp/overlay-fuzz-XXXXXX";
    if (!mkdtemp(folder)) {
        abort();
    }
    dataFolder = folder;
    atexit(RemoveDataFolder);
    const std::string settings = dataFolder + "/Settings";
    const std::string link = settings + "/KavroTelemetry.i18n.fz_XX.json";
    if (mkdir(settings.c_str(), 0700) != 0 || symlink(kavro::fuzz::MemoryFile("").c_str(), link.c_str()) != 0) {
        abort();
    }
    Settings::ApplicationSettings::getSingleton().setDataDirectory(folder);
    GraphicsFactory::Initialize(false);
    overlay_test::TestBox::Register();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    try {
        ReadAsLocalizationFile(bytes);
    } catch (const KTException&) {
    }
    ReadAsComponentTree(bytes);
    return 0;
}
