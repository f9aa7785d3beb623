// Drawing whole overlays where one part cannot be drawn as asked, and deep
// copies of overlays drawn against their originals: entries of templates
// written here, over the engine started on a data folder of their own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "GaugeFolders.h"
#include "kavro/overlay/GaugeManager.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/ShippedData.h"
#include "kavro/telemetry_data/XMLTools.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::FilledRect;
using overlay_test::TemplatePlacement;
using overlay_test::WriteGauge;

// The data folder: the shipped data, a font, and the templates below.
struct DataRoot {
    kt::TempDir dir;
    int kinds = 0;  // in the "EveryKind" template

    DataRoot() {
        overlay_test::WriteDataFolder(dir.path(), ShippedDataDirectory());
        // Centre-placed kinds: a dial face, a filled and a stroked ellipse.
        overlay_test::WriteTemplate(dir.path(), "Faces", "", TemplatePlacement("Dial", 10, 4));
        const std::string white = R"(transparency="1" red="255" green="255" blue="255")";
        WriteGauge(dir.file("Templates/Faces/Gauges/Dial"), R"(width="120" height="70")",
                   R"(<Components><AnalogFace x="32" y="32" arcRadius="28" labelOffset="8" minValue="0" )"
                   R"(maxValue="200" minAngle="-225" maxAngle="45" arcPenWidth="1" arcTransparency="1" arcRed="255" )"
                   R"(arcGreen="255" arcBlue="255" minorTickUnit="5" minorTickLength="5" minorTickPenWidth="1" )"
                   R"(minorTickTransparency="1" minorTickRed="255" minorTickGreen="0" minorTickBlue="0" )"
                   R"(majorTickUnit="50" majorTickLength="10" majorTickPenWidth="1" majorTickTransparency="1" )"
                   R"(majorTickRed="0" majorTickGreen="255" majorTickBlue="0" fontFace="DejaVu Sans" )"
                   R"(localizationFontFaceKey="" fontSize="6" fontBold="False" fontItalic="False" )"
                   R"(fontUnderline="False" fontDirection="horizontal" fontAlign="center" fontVAlign="center" )"
                   R"(fontTransparency="1" fontRed="255" fontGreen="255" fontBlue="255"/>)"
                   R"(<FilledEllipse x="80" y="20" horizontalRadius="9" verticalRadius="6" )" + white + "/>" +
                   R"(<Ellipse x="95" y="48" horizontalRadius="12" verticalRadius="10" penWidth="3" )" + white +
                   "/></Components>");

        // Every kind the engine knows, as its defaults write it, each in a
        // cell of its own.
        Settings::ApplicationSettings::getSingleton().setDataDirectory(dir.path());
        Settings::ApplicationSettings::getSingleton().setApplicationDirectory(dir.path());
        // The map markers sit on a map of their own.
        const auto& prototypes = GaugeManager::getSingleton().getComponentList();
        const std::shared_ptr<Component> markers = prototypes.at("Map")->CreateInstance();
        markers->SetDefaults();
        std::vector<std::shared_ptr<Component>> placed = {markers};
        for (const auto& kind : prototypes) {
            const std::shared_ptr<Component> c = kind.second->CreateInstance();
            c->SetDefaults();
            ++kinds;
            if (kind.first == "MapDot" || kind.first == "MapPositionImage") {
                markers->AddChild(c);
            } else {
                placed.push_back(c);
            }
        }
        std::string components;
        for (std::size_t cell = 0; cell < placed.size(); ++cell) {
            const std::shared_ptr<Component>& c = placed[cell];
            c->setX(static_cast<float>(cell % 8 * 180) + c->getX());
            c->setY(static_cast<float>(cell / 8 * 180) + c->getY());
            auto doc = std::make_shared<pugi::xml_document>();
            const pugi::xml_node node = doc->append_child(c->getXmlNodeName().c_str());
            c->Serialize("", doc, node);
            std::ostringstream text;
            node.print(text, "", pugi::format_raw);
            components += text.str();
        }
        overlay_test::WriteTemplate(dir.path(), "EveryKind", "", TemplatePlacement("Kinds", 5, 7));
        WriteGauge(dir.file("Templates/EveryKind/Gauges/Kinds"), R"(width="1440" height="720")",
                   "<Components>" + components + "</Components>");

        // A text of a size no font is drawn at, between two rectangles, and
        // a gauge after it.
        overlay_test::WriteTemplate(dir.path(), "HugeText", "",
                                    TemplatePlacement("Text", 0, 0) + TemplatePlacement("After", 60, 0));
        const std::string font = R"(fontRectWidth="60" fontRectHeight="20" fontFace="DejaVu Sans" )"
                                 R"(localizationFontFaceKey="" fontBold="False" fontItalic="False" )"
                                 R"(fontUnderline="False" fontDirection="horizontal" fontAlign="left" )"
                                 R"(fontVAlign="top" fontTransparency="1" fontRed="255" fontGreen="255" fontBlue="255")";
        WriteGauge(dir.file("Templates/HugeText/Gauges/Text"), R"(width="60" height="30")",
                   "<Components>" + FilledRect(0, 0, 10, 10, 255, 0, 0) + R"(<Text x="0" y="0" text="12.3" )" +
                       font + R"( fontSize="1e6"/>)" + FilledRect(20, 0, 10, 10, 0, 255, 0) + "</Components>");
        WriteGauge(dir.file("Templates/HugeText/Gauges/After"), R"(width="40" height="30")",
                   "<Components>" + FilledRect(0, 0, 10, 10, 0, 0, 255) + "</Components>");
    }
};

DataRoot* root = nullptr;

class Started : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(root, nullptr);
        if (!KinetraApi::IsInitialized()) {
            ::testing::internal::CaptureStdout();
            ASSERT_EQ(KinetraApi::Initialize(root->dir.path().c_str(), false), 0);
            ::testing::internal::GetCapturedStdout();
        }
    }
    static std::unique_ptr<TelemetryEntry> Entry(const char* name, int width, int height) {
        std::unique_ptr<TelemetryEntry> entry(KinetraApi::CreateTelemetryEntry());
        EXPECT_NE(entry, nullptr);
        EXPECT_EQ(entry->SetResolution(width, height), 0);
        EXPECT_EQ(entry->ApplyGaugeTemplate(name), 0);
        return entry;
    }
};

// A text whose size cannot be drawn costs only itself: the rectangles after
// it in its gauge and the gauge after it draw as the same template without
// the text does, and the drawing says that it failed.
TEST_F(Started, ATextTooLargeToDrawCostsOnlyItself) {
    auto entry = Entry("HugeText", 1920, 1080);
    constexpr int kWidth = 120, kHeight = 30;
    std::vector<unsigned char> drawn(kWidth * kHeight * 4);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(entry->DrawGauges(drawn.data(), kWidth, kHeight, kWidth * 4, 0, 0, 0, true), 1);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("1 drawing primitive(s) failed"), std::string::npos);
    const auto pixel = [&](int x, int y) {
        const unsigned char* p = &drawn[(y * kWidth + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(pixel(5, 5), (std::vector<int>{0, 0, 255, 255}));    // before the text
    EXPECT_EQ(pixel(25, 5), (std::vector<int>{0, 255, 0, 255}));   // after it
    EXPECT_EQ(pixel(65, 5), (std::vector<int>{255, 0, 0, 255}));   // the next gauge
    EXPECT_EQ(pixel(15, 20), (std::vector<int>{0, 0, 0, 0}));      // no text
}

// A deep copy, and a copy of a copy ten times over, draws exactly as its
// original: dial faces and ellipses keep their centres.
TEST_F(Started, DeepCopiesOfCentrePlacedShapesDrawAsTheirOriginal) {
    auto entry = Entry("Faces", 1920, 1080);
    constexpr int kWidth = 160, kHeight = 90;
    std::vector<unsigned char> original(kWidth * kHeight * 4);
    ASSERT_EQ(entry->DrawGauges(original.data(), kWidth, kHeight, kWidth * 4, 0, 0, 0, true), 0);
    const auto ink = std::count_if(original.begin(), original.end(), [](unsigned char v) { return v != 0; });
    ASSERT_GT(ink, 1000);
    std::unique_ptr<TelemetryEntry> copy(KinetraApi::CloneTelemetryEntry(entry.get(), true));
    for (int generation = 1; generation <= 10; ++generation) {
        SCOPED_TRACE("copy " + std::to_string(generation));
        std::vector<unsigned char> drawn(original.size());
        ASSERT_EQ(copy->DrawGauges(drawn.data(), kWidth, kHeight, kWidth * 4, 0, 0, 0, true), 0);
        EXPECT_EQ(drawn, original);
        copy.reset(KinetraApi::CloneTelemetryEntry(copy.get(), true));
    }
}

// Every kind of component, copied deep once and ten times over, draws
// exactly as its original, on the template's canvas and scaled to another.
TEST_F(Started, DeepCopiesOfEveryKindDrawAsTheirOriginal) {
    ASSERT_GE(root->kinds, 28);
    for (const int width : {1920, 1280}) {
        const int height = width * 9 / 16;
        SCOPED_TRACE(width);
        auto entry = Entry("EveryKind", width, height);
        const auto draw = [&](TelemetryEntry& e) {
            std::vector<unsigned char> frame(size_t(width) * size_t(height) * 4);
            ::testing::internal::CaptureStdout();
            e.DrawGauges(frame.data(), width, height, width * 4, 0, 0, 0, true);
            ::testing::internal::GetCapturedStdout();
            return frame;
        };
        const std::vector<unsigned char> original = draw(*entry);
        ASSERT_GT(std::count_if(original.begin(), original.end(), [](unsigned char v) { return v != 0; }), 10000);
        std::unique_ptr<TelemetryEntry> copy(KinetraApi::CloneTelemetryEntry(entry.get(), true));
        for (int generation = 1; generation <= 10; ++generation) {
            SCOPED_TRACE("copy " + std::to_string(generation));
            const std::vector<unsigned char> drawn = draw(*copy);
            size_t differ = 0;
            for (size_t i = 0; i < drawn.size(); ++i) {
                differ += drawn[i] != original[i];
            }
            ASSERT_EQ(differ, 0u);
            copy.reset(KinetraApi::CloneTelemetryEntry(copy.get(), true));
        }
    }
}

class RootEnvironment : public ::testing::Environment {
public:
    void SetUp() override { root = new DataRoot(); }
    void TearDown() override {
        KinetraApi::Shutdown();
        delete root;
        root = nullptr;
    }
};
::testing::Environment* const kRoot = ::testing::AddGlobalTestEnvironment(new RootEnvironment());

}  // namespace
}  // namespace Kinetra
