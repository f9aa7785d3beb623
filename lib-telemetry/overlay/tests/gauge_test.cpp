// Gauges and their placements: "gauge.xml" read from folders the tests
// write and written back (read with xmllint), files that fail, a write that
// cannot happen, placements in the template and full forms, configuring
// from a placement, drawing opaque and translucent (against the opaque
// drawing times alpha) with the offscreen caches and sizes the drawing
// layer refuses, tree indexes, input names and clones.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Frame.h"
#include "GaugeFolders.h"
#include "ShippedDataEnvironment.h"
#include "Xmllint.h"
#include "kavro/overlay/Gauge.h"
#include "kavro/overlay/Shapes.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::FilledRect;
using overlay_test::Frame;
using overlay_test::WriteGauge;
using testing::XPath;

std::shared_ptr<Gauge> LoadGauge(const std::string& folder, std::string* lines = nullptr) {
    auto gauge = std::make_shared<Gauge>();
    ::testing::internal::CaptureStdout();
    try {
        gauge->Load(folder);
    } catch (...) {
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (lines) {
            *lines = out;
        }
        throw;
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (lines) {
        *lines = out;
    }
    return gauge;
}

std::shared_ptr<GaugeSettings> Placement(const std::string& xml, bool templateForm, XMLTools::Doc& doc) {
    doc = XMLTools::LoadXmlDocSafely(xml);
    return std::make_shared<GaugeSettings>(pugi::xpath_node(doc->document_element()), templateForm);
}

TEST(Gauge, LoadsAndSavesItsFile) {
    kt::TempDir dir;
    const std::string folder = WriteGauge(
        dir.file("Speedo"),
        R"(x="4" y="5" readOnly="true" width="120.5" height="80" transparency="0.75" visible="false" )"
        R"(localizationKey="  gauge.speedo " thumbnailBackgroundTransparency="0.5" thumbnailBackgroundRed="1" )"
        R"(thumbnailBackgroundGreen="2" thumbnailBackgroundBlue="300")",
        "<Components>" + FilledRect(1, 2, 10, 10, 0, 255, 0) +
            R"(<Unknown/><Bar x="3" y="4" width="50" height="8" minValue="0" maxValue="100" direction="LeftToRight" )"
            R"(startTransparency="1" startRed="255" startGreen="0" startBlue="0" endTransparency="1" endRed="0" )"
            R"(endGreen="0" endBlue="255"><Inputs><Input name="Value">Speed</Input></Inputs></Bar></Components>)"
            R"x(<Inputs><Input category="GPS" name="Speed (mph)" fromFastestLapSamePos="True">Speed</Input>)x"
            R"(<Input category="Nowhere" name="Nothing">Odd</Input></Inputs>)");
    const auto gauge = LoadGauge(folder);
    EXPECT_EQ(gauge->getVersion(), 1);  // the file has none
    EXPECT_EQ(gauge->getName(), "Speedo");
    EXPECT_EQ(gauge->getGaugeDir(), folder);
    EXPECT_EQ(gauge->getX(), 4);
    EXPECT_TRUE(gauge->getIsReadOnly());
    EXPECT_EQ(gauge->getWidth(), 120.5f);
    EXPECT_EQ(gauge->getAlpha(), 0.75f);
    EXPECT_FALSE(gauge->getVisible());
    EXPECT_EQ(gauge->getLocalizationKey(), "gauge.speedo");
    ASSERT_EQ(gauge->getChildren().size(), 2u);
    EXPECT_EQ(gauge->getChildren()[1]->getXmlNodeName(), "Bar");
    EXPECT_EQ(gauge->getChildren()[1]->getOwnerGauge(), gauge.get());
    const InputList inputs = gauge->getInputs();
    ASSERT_EQ(inputs.size(), 2u);
    EXPECT_EQ(inputs[0]->getName(), "Speed");
    EXPECT_EQ(inputs[0]->getType()->getName(), "Speed (mph)");
    EXPECT_TRUE(inputs[0]->getFromFastestLapSamePos());
    EXPECT_EQ(inputs[1]->getType()->getName(), "Other");
    const auto& thumbnail = *gauge->getThumbnailBackgroundColorSettings();
    EXPECT_EQ(thumbnail.getBlue(), 300);
    EXPECT_EQ(gauge->getGaugeTag(), "Speedo (4.000000,5.000000)");

    gauge->Save();
    const std::string file = folder + "/gauge.xml";
    const char* const order[] = {"version",
                                 "x",
                                 "y",
                                 "readOnly",
                                 "width",
                                 "height",
                                 "transparency",
                                 "visible",
                                 "localizationKey",
                                 "thumbnailBackgroundTransparency",
                                 "thumbnailBackgroundRed",
                                 "thumbnailBackgroundGreen",
                                 "thumbnailBackgroundBlue"};
    EXPECT_EQ(XPath(file, "count(/Gauge/@*)"), std::to_string(std::size(order)));
    for (size_t i = 0; i < std::size(order); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(XPath(file, "name(/Gauge/@*[" + std::to_string(i + 1) + "])"), order[i]);
    }
    EXPECT_EQ(XPath(file, "string(/Gauge/@version)"), "1");
    EXPECT_EQ(XPath(file, "string(/Gauge/@readOnly)"), "True");
    EXPECT_EQ(XPath(file, "string(/Gauge/@visible)"), "False");
    EXPECT_EQ(XPath(file, "string(/Gauge/@width)"), "120.500000");
    EXPECT_EQ(XPath(file, "string(/Gauge/@transparency)"), "0.750000");
    EXPECT_EQ(XPath(file, "string(/Gauge/@localizationKey)"), "gauge.speedo");
    EXPECT_EQ(XPath(file, "string(/Gauge/@thumbnailBackgroundBlue)"), "300");
    EXPECT_EQ(XPath(file, "name(/Gauge/*[1])"), "Components");
    EXPECT_EQ(XPath(file, "count(/Gauge/Components/*)"), "2");  // the unknown element is gone
    EXPECT_EQ(XPath(file, "string(/Gauge/Inputs/Input[1])"), "Speed");
    EXPECT_EQ(XPath(file, "string(/Gauge/Inputs/Input[1]/@category)"), "GPS");
    EXPECT_EQ(XPath(file, "string(/Gauge/Inputs/Input[1]/@fromFastestLapSamePos)"), "True");
    EXPECT_EQ(XPath(file, "string(/Gauge/Inputs/Input[2]/@name)"), "Other");
    // What was written reads back the same.
    const auto again = LoadGauge(folder);
    EXPECT_EQ(again->getVersion(), 1);
    EXPECT_EQ(again->getChildren().size(), 2u);
    EXPECT_EQ(again->getInputs().size(), 2u);
    EXPECT_EQ(again->getLocalizationKey(), "gauge.speedo");

    // A new gauge: version 3, no key written, the default thumbnail colour.
    auto fresh = std::make_shared<Gauge>();
    fresh->SetDefaults();
    fresh->setGaugeDir(dir.path());
    fresh->Save();
    const std::string freshFile = dir.file("gauge.xml");
    EXPECT_EQ(XPath(freshFile, "string(/Gauge/@version)"), "3");
    EXPECT_EQ(XPath(freshFile, "string(/Gauge/@width)"), "200.000000");
    EXPECT_EQ(XPath(freshFile, "count(/Gauge/@localizationKey)"), "0");
    EXPECT_EQ(XPath(freshFile, "string(/Gauge/@thumbnailBackgroundGreen)"), "206");
}

TEST(Gauge, FilesThatFail) {
    kt::TempDir dir;
    struct Case {
        const char* name;
        std::string content;  // empty: no file
        const char* message;
    } cases[] = {
        {"missing", "", "Error parsing xml doc"},
        {"garbage", "<Gauge width=", "Error parsing xml doc"},
        {"root", "<Dial width=\"1\" height=\"1\"/>", "Gauge"},
        {"width", "<Gauge height=\"1\"/>", "width"},
        {"number", "<Gauge width=\"wide\" height=\"1\"/>", "width"},
        {"category", "<Gauge width=\"1\" height=\"1\"><Inputs><Input name=\"Speed (mph)\">S</Input></Inputs></Gauge>",
         "category"},
        {"component", "<Gauge width=\"1\" height=\"1\"><Components><FilledRectangle x=\"1\"/></Components></Gauge>",
         "width"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.file(c.name);
        mkdir(folder.c_str(), 0755);
        if (!c.content.empty()) {
            kt::writeFile(folder + "/gauge.xml", c.content);
        }
        std::string lines;
        try {
            LoadGauge(folder, &lines);
            ADD_FAILURE() << "loaded";
        } catch (const KTException& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        if (std::string(c.message) == "Error parsing xml doc") {
            EXPECT_NE(lines.find("Error loading Gauge file '" + folder + "/gauge.xml': "), std::string::npos);
        }
    }
    // A broken thumbnail colour falls back to sky blue silently.
    const std::string folder = WriteGauge(dir.file("thumb"),
                                          R"(width="1" height="1" thumbnailBackgroundTransparency="0.5" )"
                                          R"(thumbnailBackgroundRed="x")",
                                          "");
    const auto gauge = LoadGauge(folder);
    EXPECT_EQ(gauge->getThumbnailBackgroundColorSettings()->getPreColor(), Color::SkyBlue);
}

TEST(Gauge, SaveThatCannotWriteThrowsNamingTheFile) {
    kt::TempDir dir;
    // "gauge.xml" is a folder here, so no process can write the file.
    const std::string folder = overlay_test::WriteSimpleGauge(dir.file("Blocked"));
    auto gauge = LoadGauge(folder);
    const std::string file = folder + "/gauge.xml";
    ASSERT_EQ(unlink(file.c_str()), 0);
    ASSERT_EQ(mkdir(file.c_str(), 0755), 0);
    try {
        gauge->Save();
        ADD_FAILURE() << "saved";
    } catch (const KTException& e) {
        EXPECT_NE(std::string(e.what()).find(file), std::string::npos) << e.what();
    }
}

TEST(GaugeSettings, TemplateAndFullForms) {
    const std::string xml =
        R"(<Gauge name="Speedo" transparency="0.5" x="10.25" y="-3">
             <InputMapping gaugeInput="Speed" fromFastestLapSamePos="true" dataFileIndex="2" dataColumn="GPS Speed"/>
             <InputMapping gaugeInput="Speed" dataFileIndex="7" dataColumn="Second"/>
             <InputMapping gaugeInput="Heading" dataFileIndex="0" dataColumn="Heading"/></Gauge>)";
    XMLTools::Doc doc;
    const auto full = Placement(xml, false, doc);
    EXPECT_EQ(full->getGaugeName(), "Speedo");
    EXPECT_EQ(full->getAlpha(), 0.5f);
    EXPECT_EQ(full->getX(), 10.25f);
    ASSERT_EQ(full->getInputMappings().size(), 2u);
    const auto speed = full->GetInputMapping("Speed");
    EXPECT_EQ(speed->getDataFileIndex(), 2);  // the first mapping wins
    EXPECT_EQ(speed->getDataColumn(), "GPS Speed");
    EXPECT_TRUE(speed->getFromFastestLapSamePos());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(full->GetInputMapping("Rpm"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Project has a gauge looking for an input named 'Rpm', which does not exist.\n\n");

    // Without "dataColumn": fine in the template form only.
    const std::string bare = R"(<Gauge name="G" transparency="1" x="0" y="0"><InputMapping gaugeInput="A"/></Gauge>)";
    const auto fromTemplate = Placement(bare, true, doc);
    EXPECT_EQ(fromTemplate->GetInputMapping("A")->getDataFileIndex(), -1);
    EXPECT_THROW(Placement(bare, false, doc), KTException);
    EXPECT_THROW(Placement(R"(<Gauge name="G" transparency="1" x="0"/>)", true, doc), KTException);

    // Scale and visibility are not in the XML: reading resets them.
    GaugeSettings copy(*full);
    copy.setScale(3);
    copy.setVisible(false);
    copy.DeSerialize(pugi::xpath_node(XMLTools::LoadXmlDocSafely(bare)->document_element()), true);
    EXPECT_EQ(copy.getScale(), 1.0f);
    EXPECT_TRUE(copy.getVisible());
    // A copy owns new mappings.
    GaugeSettings deep(*full);
    EXPECT_NE(deep.GetInputMapping("Speed"), speed);
    EXPECT_EQ(deep.GetInputMapping("Speed")->getDataColumn(), "GPS Speed");

    kt::TempDir dir;
    for (bool templateForm : {true, false}) {
        SCOPED_TRACE(templateForm);
        auto out = std::make_shared<pugi::xml_document>();
        full->Serialize(out, *XMLTools::AddSubNode(out, *out, "GaugeSettings"), templateForm);
        const std::string file = dir.file("placement.xml");
        ASSERT_TRUE(XMLTools::SaveDocSafely(out, file));
        EXPECT_EQ(XPath(file,
                        "concat(name(/*/Gauge/@*[1]),name(/*/Gauge/@*[2]),name(/*/Gauge/@*[3]),"
                        "name(/*/Gauge/@*[4]))"),
                  "nametransparencyxy");
        EXPECT_EQ(XPath(file, "string(/*/Gauge/@x)"), "10.250000");
        EXPECT_EQ(XPath(file, "string(/*/Gauge/InputMapping[1]/@gaugeInput)"), "Heading");  // name order
        EXPECT_EQ(XPath(file, "string(/*/Gauge/InputMapping[2]/@fromFastestLapSamePos)"), "True");
        EXPECT_EQ(XPath(file, "count(//@dataColumn)"), templateForm ? "0" : "2");
        EXPECT_EQ(XPath(file, "count(//@dataFileIndex)"), templateForm ? "0" : "2");
    }
}

TEST(Gauge, ConfiguredFromItsPlacement) {
    kt::TempDir dir;
    const std::string folder = WriteGauge(dir.file("G"), R"(width="10" height="10" transparency="0.8")",
                                          R"x(<Inputs><Input category="GPS" name="Speed (mph)">Speed</Input>)x"
                                          R"(<Input category="GPS" name="Heading">Heading</Input></Inputs>)");
    const auto gauge = LoadGauge(folder);
    auto settings = std::make_shared<GaugeSettings>("G");
    settings->setX(30);
    settings->setY(40);
    settings->setAlpha(0.3f);
    settings->setVisible(false);
    settings->getInputMappings()["Speed"] = std::make_shared<InputMapping>("Speed", 1, "Speed", false);
    std::string lines;
    ::testing::internal::CaptureStdout();
    gauge->Configure(settings, {}, "en");
    lines = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(gauge->getX(), 30);
    EXPECT_EQ(gauge->getY(), 40);
    EXPECT_EQ(gauge->getInputs()[0]->getDataFileIndex(), 1);
    EXPECT_EQ(gauge->getInputs()[1]->getDataFileIndex(), -1);  // no mapping: unbound
    EXPECT_NE(lines.find("input named 'Heading'"), std::string::npos);
    // The placement takes the gauge's own alpha and visibility.
    EXPECT_EQ(settings->getAlpha(), 0.8f);
    EXPECT_TRUE(settings->getVisible());
    EXPECT_THROW(static_cast<Component&>(*gauge).Configure(1, {}, {}, "en"), KTException);
    gauge->Configure(nullptr, {}, "en");
    EXPECT_EQ(gauge->getX(), 30);
}

// A gauge of 60 by 50 at (gx, gy) with overlapping shapes, one of them
// translucent, at fractional places inside.
std::shared_ptr<Gauge> ShapesGauge(const kt::TempDir& dir, float alpha, const std::string& size = "") {
    const std::string attributes = size.empty() ? "width=\"60\" height=\"50\"" : size;
    const std::string folder = WriteGauge(
        dir.file("Shapes"), attributes + " transparency=\"" + std::to_string(alpha) + "\"",
        "<Components>" + FilledRect(2.5f, 3.25f, 40, 30, 255, 128, 0) +
            R"(<FilledEllipse x="35" y="28" horizontalRadius="20" verticalRadius="14" transparency="0.6" red="0" )"
            R"(green="60" blue="255"/><Rectangle x="5" y="30" width="50" height="15" penWidth="3" transparency="1" )"
            R"(red="20" green="200" blue="20"/></Components>)");
    const auto gauge = LoadGauge(folder);
    auto settings = std::make_shared<GaugeSettings>("Shapes");
    settings->setX(7);
    settings->setY(6);
    gauge->Configure(settings, {}, "en");
    return gauge;
}

TEST(Gauge, TranslucentEqualsOpaqueTimesAlphaAtAnyOrigin) {
    GraphicsFactory::Initialize(false);
    kt::TempDir dir;
    const float alpha = 0.45f;
    for (auto origin : {std::pair<int, int>{0, 0}, {13, -4}, {-6, 9}}) {
        SCOPED_TRACE(std::to_string(origin.first) + "," + std::to_string(origin.second));
        Frame opaque(96, 80), translucent(96, 80);
        const auto plain = ShapesGauge(dir, 1);
        plain->Draw(opaque.g(), origin.first, origin.second, {}, true);
        EXPECT_EQ(plain->getOffscreenImage(), nullptr);
        const auto faded = ShapesGauge(dir, alpha);
        faded->Draw(translucent.g(), origin.first, origin.second, {}, true);
        opaque.finish();
        translucent.finish();
        ASSERT_NE(faded->getOffscreenImage(), nullptr);
        ASSERT_GT(opaque.area(), 1000);
        int worst = 0;
        for (int y = 0; y < 80; ++y) {
            for (int x = 0; x < 96; ++x) {
                const auto o = opaque.at(x, y), t = translucent.at(x, y);
                const int want[] = {o.b, o.g, o.r, o.a}, got[] = {t.b, t.g, t.r, t.a};
                for (int c = 0; c < 4; ++c) {
                    worst = std::max(worst, std::abs(got[c] - static_cast<int>(std::lround(want[c] * alpha))));
                }
            }
        }
        EXPECT_LE(worst, 1);
    }
}

TEST(Gauge, HiddenTransparentAndCachedDrawing) {
    kt::TempDir dir;
    for (float alpha : {0.0f, 1.0f}) {
        SCOPED_TRACE(alpha);
        auto gauge = ShapesGauge(dir, alpha);
        gauge->setSelectedStyle(GaugeSelectionStyle::Rectangle);
        Frame frame(96, 80);
        gauge->Draw(frame.g(), 0, 0, {}, true);
        frame.finish();
        EXPECT_EQ(frame.ink().empty, alpha == 0);  // not even the frame
        EXPECT_EQ(gauge->getOffscreenImage(), nullptr);
    }
    auto hidden = ShapesGauge(dir, 1);
    hidden->setVisible(false);
    hidden->setSelectedStyle(GaugeSelectionStyle::Scalable);
    Frame none(96, 80);
    hidden->Draw(none.g(), 0, 0, {}, true);
    none.finish();
    EXPECT_TRUE(none.ink().empty);

    // The caches: kept while size and alpha stay, renewed when they change.
    auto gauge = ShapesGauge(dir, 0.5f, "width=\"60.2\" height=\"50\"");
    Frame frame(96, 80);
    gauge->Draw(frame.g(), 0, 0, {}, true);
    const auto image = gauge->getOffscreenImage();
    const auto attributes = gauge->getOffscreenAttributes();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 61);
    EXPECT_EQ(image->getHeight(), 50);
    gauge->Draw(frame.g(), 0, 0, {}, true);
    EXPECT_EQ(gauge->getOffscreenImage(), image);
    EXPECT_EQ(gauge->getOffscreenAttributes(), attributes);
    gauge->setWidth(70);
    gauge->Draw(frame.g(), 0, 0, {}, true);
    EXPECT_NE(gauge->getOffscreenImage(), image);
    EXPECT_EQ(gauge->getOffscreenImage()->getWidth(), 70);
    EXPECT_EQ(gauge->getOffscreenAttributes(), attributes);
    gauge->setAlpha(0.25f);
    gauge->Draw(frame.g(), 0, 0, {}, true);
    EXPECT_NE(gauge->getOffscreenAttributes(), attributes);
}

TEST(Gauge, SizesTheDrawingLayerRefusesDrawNothing) {
    kt::TempDir dir;
    const std::string sizes[] = {R"(width="nan" height="50")",  R"(width="60" height="-5")",
                                 R"(width="1e30" height="50")", R"(width="inf" height="inf")",
                                 R"(width="16385" height="2")", R"(width="0" height="50")"};
    for (const std::string& size : sizes) {
        SCOPED_TRACE(size);
        auto gauge = ShapesGauge(dir, 0.5f, size);
        gauge->setSelectedStyle(GaugeSelectionStyle::None);
        Frame frame(96, 80);
        gauge->Draw(frame.g(), 0, 0, {}, true);
        frame.finish();
        EXPECT_TRUE(frame.ink().empty);
        EXPECT_EQ(gauge->getOffscreenImage(), nullptr);
    }
}

TEST(Gauge, TreeIndexesInputNamesAndClones) {
    kt::TempDir dir;
    auto gauge = ShapesGauge(dir, 0.5f);
    gauge->setIsProjectGauge(true);
    gauge->setSelectedStyle(GaugeSelectionStyle::Rounded);
    EXPECT_EQ(gauge->GetComponent({}), gauge);
    EXPECT_EQ(gauge->GetComponent({1}), gauge->getChildren()[1]);
    EXPECT_EQ(gauge->GetComponent(gauge->getChildren()[2]->getTreeIndex()), gauge->getChildren()[2]);
    EXPECT_THROW(gauge->GetComponent({3}), std::out_of_range);
    EXPECT_THROW(gauge->GetComponent({0, 0}), std::out_of_range);
    EXPECT_THROW(gauge->GetComponent({-1}), std::out_of_range);

    gauge->setInputs({std::make_shared<Input>("Speed")});
    struct Name {
        std::string name;
        bool valid;
        const char* error;
    } names[] = {
        {"", false, "You must specify an input name."},
        {"speed", false, "There is already an input named 'speed'.\nPlease enter a unique name."},
        {"Lap time (s), #2!", true, ""},
        {"Tab\there", true, ""},
        {"Bell\a", false,
         "Invalid input name 'Bell\a'.\nAn input name may only contain letters, numbers, "
         "punctuation, and whitespace."},
        {"Gr\xc3\xb6\xc3\x9f"
         "e",
         false, nullptr},
    };
    for (const Name& n : names) {
        SCOPED_TRACE(n.name);
        std::string error = "stale";
        EXPECT_EQ(gauge->IsInputNameValid(n.name, error), n.valid);
        if (n.error) {
            EXPECT_EQ(error, n.error);
        }
    }
    EXPECT_FALSE(gauge->IsInputNameUnique("SPEED"));
    EXPECT_TRUE(gauge->IsInputNameUnique("Speed2"));

    const auto copy = std::static_pointer_cast<Gauge>(gauge->Clone());
    EXPECT_EQ(copy->getVersion(), Gauge::CURRENT_VERSION);  // not copied
    EXPECT_EQ(copy->getName(), "Shapes");
    EXPECT_EQ(copy->getWidth(), 60);
    EXPECT_EQ(copy->getAlpha(), 0.5f);
    EXPECT_TRUE(copy->getIsProjectGauge());
    EXPECT_EQ(copy->getSelectedStyle(), GaugeSelectionStyle::Rounded);
    EXPECT_EQ(copy->getChildren().size(), 3u);
    EXPECT_EQ(copy->getChildren()[0]->getOwnerGauge(), copy.get());
    ASSERT_EQ(copy->getInputs().size(), 1u);
    EXPECT_NE(copy->getInputs()[0], gauge->getInputs()[0]);
    EXPECT_NE(copy->getThumbnailBackgroundColorSettings(), gauge->getThumbnailBackgroundColorSettings());
    EXPECT_EQ(copy->getThumbnailBackgroundColorSettings()->getPreColor(), Color::SkyBlue);
}

}  // namespace
}  // namespace Kinetra
