// Text settings and text components: attributes with and without a prefix
// written back (xmllint), the exact direction and alignment words, the
// point-mode turn of the alignments, localized faces and texts; live text
// formatted as C printf formats the same numbers (LC_ALL=C printf) and as
// date(1) writes the same moment, with the range, plus-sign, degree and
// running-time rules, and values and precisions from files that would
// break a format or an integer conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Frame.h"
#include "Xmllint.h"
#include "kavro/overlay/GaugeManager.h"
#include "kavro/overlay/GaugeText.h"
#include "kavro/overlay/LocalizationManager.h"
#include "kavro/skia_graphics/Primitives_skia.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::Frame;
using testing::XPath;

// A data folder with a German table: its face and text keys.
class LocalizedData : public ::testing::Environment {
public:
    void SetUp() override {
        dir = std::make_unique<kt::TempDir>();
        Settings::ApplicationSettings::getSingleton().setDataDirectory(dir->path());
        mkdir((dir->path() + "/Settings").c_str(), 0755);
        kt::writeFile(dir->path() + "/Settings/KavroTelemetry.i18n.de_XX.json",
                      R"({"face.title": "DejaVu Sans", "label.speed": "Tempo"})");
        ::testing::internal::CaptureStdout();
        LocalizationManager::getSingleton().Initialize();
        ::testing::internal::GetCapturedStdout();
        GraphicsFactory::Initialize(false);
    }
    void TearDown() override { dir.reset(); }
    static std::unique_ptr<kt::TempDir> dir;
};
std::unique_ptr<kt::TempDir> LocalizedData::dir;
::testing::Environment* const kLocalizedData = ::testing::AddGlobalTestEnvironment(new LocalizedData());

// The text attributes, each name after `p`.
std::string TextAttributes(const std::string& p, const std::string& align = "left", bool rect = true) {
    std::string a = rect ? p + "fontRectWidth=\"80\" " + p + "fontRectHeight=\"20.5\" " : "";
    return a + p + "fontFace=\"Liberation Sans\" " + p + "fontSize=\"14\" " + p + "fontBold=\"true\" " + p +
           "fontItalic=\"False\" " + p + "fontUnderline=\"TRUE\" " + p + "fontDirection=\"horizontal\" " + p +
           "fontAlign=\"" + align + "\" " + p + "fontVAlign=\"bottom\" " + p + "fontTransparency=\"0.5\" " + p +
           "fontRed=\"10\" " + p + "fontGreen=\"20\" " + p + "fontBlue=\"30\"";
}

template <typename T>
std::shared_ptr<T> Read(const std::string& xml, XMLTools::Doc& doc) {
    doc = XMLTools::LoadXmlDocSafely(xml);
    auto c = std::dynamic_pointer_cast<T>(
        GaugeManager::getSingleton().GetComponent(doc->document_element().name())->CreateInstance());
    c->DeSerialize("", pugi::xpath_node(doc->document_element()));
    return c;
}

std::string Printf(const std::string& format, double value) {
    return kt::run({"env", "LC_ALL=C", "printf", format, ToStringC(value)}).out;
}

TEST(GaugeTextSettings, PrefixedAttributesWordsAndFormats) {
    for (const std::string prefix : {"", "label"}) {
        SCOPED_TRACE(prefix);
        const std::string p = prefix.empty() ? "" : prefix + "_";
        const auto doc = XMLTools::LoadXmlDocSafely("<X " + TextAttributes(p) + "/>");
        const pugi::xpath_node node(doc->document_element());
        GaugeTextSettings settings(node, true, prefix);
        EXPECT_EQ(settings.getRectHeight(), 20.5f);
        EXPECT_EQ(settings.getFontSize(), 14);
        EXPECT_TRUE(settings.getBold());
        EXPECT_TRUE(settings.getUnderline());
        EXPECT_EQ(settings.getAlign(), Near);
        EXPECT_EQ(settings.getVAlign(), Far);
        EXPECT_EQ(settings.getColorSettings()->getRed(), 10);
        kt::TempDir dir;
        auto out = std::make_shared<pugi::xml_document>();
        settings.Serialize(out, *XMLTools::AddSubNode(out, *out, "X"), prefix);
        const std::string file = dir.file("x.xml");
        ASSERT_TRUE(XMLTools::SaveDocSafely(out, file));
        const char* const order[] = {"fontRectWidth", "fontRectHeight", "fontFace",   "localizationFontFaceKey",
                                     "fontSize",      "fontBold",       "fontItalic", "fontUnderline",
                                     "fontDirection", "fontAlign",      "fontVAlign", "fontTransparency",
                                     "fontRed",       "fontGreen",      "fontBlue"};
        for (size_t i = 0; i < std::size(order); ++i) {
            EXPECT_EQ(XPath(file, "name(/X/@*[" + std::to_string(i + 1) + "])"), p + order[i]);
        }
        EXPECT_EQ(XPath(file, "string(/X/@" + p + "fontRectHeight)"), "20.500000");
        EXPECT_EQ(XPath(file, "string(/X/@" + p + "fontUnderline)"), "True");
        EXPECT_EQ(XPath(file, "string(/X/@" + p + "fontVAlign)"), "bottom");
        // Outside rectangle mode the rectangle is neither read nor written.
        GaugeTextSettings point(node, false, prefix);
        EXPECT_EQ(point.getRectWidth(), -1);
        auto pointOut = std::make_shared<pugi::xml_document>();
        point.Serialize(pointOut, *XMLTools::AddSubNode(pointOut, *pointOut, "X"), prefix);
        ASSERT_TRUE(XMLTools::SaveDocSafely(pointOut, file));
        EXPECT_EQ(XPath(file, "count(/X/@*)"), "13");
    }
    // Words are exact.
    struct Word {
        std::string attributes;
        const char* message;
    } words[] = {
        {TextAttributes("", "Center"), "Invalid text alignment string: 'Center'"},
        {TextAttributes("", "middle"), "Invalid text alignment string: 'middle'"},
    };
    for (const Word& w : words) {
        const auto doc = XMLTools::LoadXmlDocSafely("<X " + w.attributes + "/>");
        try {
            GaugeTextSettings(pugi::xpath_node(doc->document_element()), true);
            ADD_FAILURE() << "read";
        } catch (const KTException& e) {
            EXPECT_STREQ(e.what(), w.message);
        }
    }
    for (auto swap : {std::pair<std::string, std::string>{"fontDirection=\"horizontal\"", "fontDirection=\"Vertical\""},
                      {"fontVAlign=\"bottom\"", "fontVAlign=\"middle\""}}) {
        std::string attributes = TextAttributes("");
        attributes.replace(attributes.find(swap.first), swap.first.size(), swap.second);
        const auto doc = XMLTools::LoadXmlDocSafely("<X " + attributes + "/>");
        EXPECT_THROW(GaugeTextSettings(pugi::xpath_node(doc->document_element()), true), KTException);
    }

    // Alignments: point mode names the side of the anchor.
    struct Mapping {
        bool rect;
        StringAlignment align, vAlign, wantAlign, wantLine;
    } mappings[] = {{false, Near, Near, Far, Far},
                    {true, Near, Near, Near, Near},
                    {false, Far, Far, Near, Near},
                    {true, Far, Center, Far, Center},
                    {false, Center, Center, Center, Center}};
    for (const Mapping& m : mappings) {
        GaugeTextSettings s;
        s.SetToDefaults(m.rect, 10, 10, "Arial", 12, false, false, false, kStringFormatVertical, m.align, m.vAlign,
                        Color::White);
        const auto format = std::static_pointer_cast<StringFormatSkia>(s.getStringFormat());
        EXPECT_EQ(format->alignment(), m.wantAlign);
        EXPECT_EQ(format->lineAlignment(), m.wantLine);
        EXPECT_EQ(format->formatFlags(), kStringFormatVertical);
    }

    // Resizing, localized faces, style bits, clones.
    GaugeTextSettings point;
    point.SetToDefaults(false, -1, -1, "Arial", 12, true, true, true, 0, Near, Near, Color::White);
    point.Resize(2, 3, 0.5);
    EXPECT_EQ(point.getRectWidth(), -1);
    EXPECT_EQ(point.getFontSize(), 6);
    EXPECT_EQ(point.getFont(), nullptr);
    point.Configure(0.5f, "");
    EXPECT_EQ(point.getStyle(), 7);
    EXPECT_EQ(point.getResolvedFace(), "Arial");
    const auto doc =
        XMLTools::LoadXmlDocSafely("<X " + TextAttributes("") + " localizationFontFaceKey=\"face.title\"/>");
    GaugeTextSettings localized(pugi::xpath_node(doc->document_element()), true);
    localized.Resize(0, 0, 1);
    EXPECT_EQ(localized.getRectWidth(), 1e-6f);
    for (auto language : {std::pair<std::string, std::string>{"de", "DejaVu Sans"},
                          {"fr", "Liberation Sans"},
                          {"", "Liberation Sans"}}) {
        localized.Configure(1, language.first);
        EXPECT_EQ(localized.getResolvedFace(), language.second);
        EXPECT_NE(localized.getFont(), nullptr);
    }
    EXPECT_EQ(localized.getStyle(), 5);
    const auto copy = localized.Clone();
    EXPECT_EQ(copy->getFont(), nullptr);
    EXPECT_EQ(copy->getLocalizationFontFaceKey(), "face.title");
    EXPECT_NE(copy->getColorSettings(), localized.getColorSettings());
    EXPECT_TRUE(copy->getRectangleMode());
}

TEST(StaticGaugeText, LocalizedTextDrawnInItsRectangle) {
    XMLTools::Doc doc;
    const auto text = Read<StaticGaugeText>(
        "<Text x=\"4\" y=\"6\" text=\"Speed\" localizationKey=\" label.speed \" " + TextAttributes("") + "/>", doc);
    EXPECT_EQ(text->getLocalizationKey(), "label.speed");
    EXPECT_THROW(Read<StaticGaugeText>("<Text " + TextAttributes("") + "/>", doc), KTException);
    const auto english = std::static_pointer_cast<StaticGaugeText>(text->Clone());
    english->Configure(1, {}, {}, "en");
    EXPECT_EQ(english->getText(), "Speed");
    text->Configure(1, {}, {}, "de");
    EXPECT_EQ(text->getText(), "Tempo");
    EXPECT_EQ(text->getWidth(), 80);
    EXPECT_EQ(text->getHeight(), 20.5f);
    kt::TempDir dir;
    auto out = std::make_shared<pugi::xml_document>();
    text->Serialize("", out, *XMLTools::AddSubNode(out, *out, "Text"));
    ASSERT_TRUE(XMLTools::SaveDocSafely(out, dir.file("t.xml")));
    EXPECT_EQ(XPath(dir.file("t.xml"), "string(/Text/@text)"), "Tempo");
    EXPECT_EQ(XPath(dir.file("t.xml"), "concat(name(/Text/@*[3]),' ',name(/Text/@*[4]),' ',name(/Text/@*[5]))"),
              "text localizationKey fontRectWidth");

    // Left and bottom in the rectangle (4 + 1, 6 + 2, 80 x 20.5).
    Frame frame(100, 40);
    text->Draw(frame.g(), 1, 2, {}, true);
    frame.finish();
    const auto ink = frame.ink();
    ASSERT_FALSE(ink.empty);
    EXPECT_GE(ink.left, 5);
    EXPECT_LE(ink.left, 10);
    EXPECT_LE(ink.bottom, 29);
    EXPECT_GE(ink.bottom, 25);
    EXPECT_LT(ink.right, 85);

    const auto fresh = std::make_shared<StaticGaugeText>();
    fresh->SetDefaults();
    EXPECT_EQ(fresh->getText(), "text");
    EXPECT_EQ(fresh->getTextSettings()->getFontFace(), "Arial");
    EXPECT_EQ(fresh->getTextSettings()->getRectWidth(), 50);
    fresh->ResizeToRect(RectangleF{0, 0, 100, 50}, 2, 2, 1.5);
    EXPECT_EQ(fresh->getTextSettings()->getRectWidth(), 100);
    EXPECT_EQ(fresh->getTextSettings()->getFontSize(), 18);
}

std::shared_ptr<DynamicGaugeText> Live(const std::string& type, int precision, bool showPlus = false) {
    auto text = std::make_shared<DynamicGaugeText>();
    text->SetDefaults();
    text->setDisplayAs(type);
    text->setDecimalPrecision(precision);
    text->setShowPlus(showPlus);
    text->Configure(1, {}, {}, "en");
    return text;
}

TEST(DynamicGaugeText, NumbersAsPrintfWritesThem) {
    struct Case {
        const char* type;
        int precision;
        double value;
        const char* format;  // printf's format of the same value, or null
        std::string expected;
        bool showPlus = false;
        double reference = NAN;  // the value printf gets, when not the value
    } cases[] = {
        {"Decimal", 2, 3.14159, "%.2f", ""},
        {"Decimal", 0, -2.5, "%.0f", ""},
        {"Decimal", 5, 1e-3, "%.5f", ""},
        {"Decimal", 2, 7.125, "+%.2f", "", true},
        {"Unknown", 2, 7.125, "%.2f", ""},
        {"Degrees", 1, 270.25, "%.1f\xc2\xb0", ""},
        {"Running Time", 2, 75.5, "1:%05.2f", "", false, 15.5},
        {"Running Time", 2, -75.5, nullptr, "-1:15.50", true},
        {"Running Time", 0, 61, "1:%02.0f", "", false, 1},
        {"Running Time", 0, 59.7, nullptr, "0:60"},
        {"Running Time", -4, 61, "1:%02.0f", "", false, 1},
        {"Integer", 0, 0, nullptr, "+0", true},
        {"Integer", 0, -3.7, nullptr, "-3", true},
        {"Integer", 0, 1.9, nullptr, "1"},
        {"Degrees, Minutes, Seconds", 0, 12.5, nullptr,
         "12\xc2\xb0"
         "30' "},
        {"Degrees, Minutes, Seconds", 0, -12.5, nullptr,
         "-12\xc2\xb0"
         "30' "},
        {"Degrees, Minutes, Seconds", 0, -0.5, nullptr,
         "0\xc2\xb0"
         "30' "},
        {"Degrees, Minutes, Seconds", 0, 12.5125, nullptr,
         "12\xc2\xb0"
         "30' "},
        // Precisions from the file: negative is 0, huge is 17.
        {"Decimal", -3, 2.75, "%.0f", ""},
        {"Decimal", 1000000, 2.75, "%.17f", ""},
        {"Running Time", 1000000, 75.5, "1:%020.17f", "", false, 15.5},
        // Integer conversions saturate; NaN shows 0.
        {"Integer", 0, 1e20, nullptr, "2147483647"},
        {"Integer", 0, -1e20, nullptr, "-2147483648"},
        {"Integer", 0, NAN, nullptr, "0"},
        {"Degrees, Minutes, Seconds", 0, 3e9 + 0.25, nullptr,
         "2147483647\xc2\xb0"
         "15' "},
        {"Degrees, Minutes, Seconds", 0, -INFINITY, nullptr,
         "-2147483648\xc2\xb0"
         "0' "},
        {"Degrees, Minutes, Seconds", 0, NAN, nullptr,
         "0\xc2\xb0"
         "0' "},
        {"Running Time", 0, 1e12, nullptr, "2147483647:40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.precision) + " " + ToStringC(c.value));
        const auto text = Live(c.type, c.precision, c.showPlus);
        const std::string want =
            c.format ? Printf(c.format, std::isnan(c.reference) ? c.value : c.reference) : c.expected;
        EXPECT_EQ(text->FormatValue(c.value, {}), want);
    }
    // Restricted to 0..100: numbers, not degrees.
    for (auto shown : {std::pair<const char*, const char*>{"Integer", "100"},
                       {"Decimal", "100.00"},
                       {"Running Time", "1:40.00"},
                       {"Degrees", "120.00\xc2\xb0"}}) {
        const auto text = Live(shown.first, 2);
        text->setRestrictRange(true);
        text->setRestrictedMinValue(0);
        text->setRestrictedMaxValue(100);
        EXPECT_EQ(text->FormatValue(120, {}), shown.second);
        EXPECT_EQ(text->getEnableRestrictRangeValues(), std::string(shown.first) != "Degrees");
    }
    EXPECT_EQ(Live("Unknown", 2)->getDisplayTypeIndex(), 1);
    EXPECT_FALSE(Live("Unknown", 2)->getEnableRestrictRange());
    EXPECT_TRUE(Live("Date: Long", 2)->getEnableConvertTimezone());
    EXPECT_FALSE(Live("Decimal", 2)->getEnableConvertTimezone());
}

TEST(DynamicGaugeText, DatesAsDateWritesThem) {
    ASSERT_EQ(DynamicGaugeText::DisplayTypeStrings.size(), 20u);
    // Without data: 31 January 2000, midnight.
    const std::string when = "@949276800";
    struct Case {
        const char* type;
        const char* dateFormat;
    } cases[] = {
        {"Time: Short", "+%I:%M %p"},
        {"Time: Long", "+%I:%M:%S %p"},
        {"Time: HH:mm:ss", "+%H:%M:%S"},
        {"Time: HH:mm:ss.f", "+%H:%M:%S.%1N"},
        {"Time: HH:mm:ss.ff", "+%H:%M:%S.%2N"},
        {"Time: HH:mm:ss.fff", "+%H:%M:%S.%3N"},
        {"Time: hh:mm:ss tt", "+%I:%M:%S %p"},
        {"Time: hh:mm:ss.f tt", "+%I:%M:%S.%1N %p"},
        {"Time: hh:mm:ss.ff tt", "+%I:%M:%S.%2N %p"},
        {"Time: hh:mm:ss.fff tt", "+%I:%M:%S.%3N %p"},
        {"Date: Short", "+%m/%d/%Y"},
        {"Date: Long", "+%A, %B %d, %Y"},
        {"Date: yyyy/MM/dd", "+%Y/%m/%d"},
        {"Date: MM/dd/yyyy", "+%m/%d/%Y"},
        {"Date: dd/MM/yyyy", "+%d/%m/%Y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::string want = kt::run({"env", "LC_ALL=C", "TZ=UTC", "date", "-d", when, c.dateFormat}).out;
        want.pop_back();
        const auto text = Live(c.type, 2, true);
        EXPECT_EQ(text->FormatValue(-5, {}), want);
    }
    EXPECT_EQ(Live("Date: Long", 2)->FormatValue(0, {}), "Monday, January 31, 2000");
}

TEST(DynamicGaugeText, FileFormDefaultsAndDrawing) {
    XMLTools::Doc doc;
    const auto text =
        Read<DynamicGaugeText>("<DynamicText x=\"2\" y=\"3\" displayType=\"Time\" " + TextAttributes("") + "/>", doc);
    EXPECT_EQ(text->getDisplayAs(), "Running Time");
    EXPECT_EQ(text->getDecimalPrecision(), 3);
    EXPECT_TRUE(text->getConvertFromGMT());
    EXPECT_EQ(text->getRestrictedMaxValue(), Component::MaxDoubleDataValue);
    text->setTestValue("75.5");
    text->Configure(1, {}, {}, "en");
    EXPECT_EQ(text->getWidth(), 80);
    kt::TempDir dir;
    auto out = std::make_shared<pugi::xml_document>();
    text->Serialize("", out, *XMLTools::AddSubNode(out, *out, "DynamicText"));
    const std::string file = dir.file("d.xml");
    ASSERT_TRUE(XMLTools::SaveDocSafely(out, file));
    EXPECT_EQ(XPath(file, "string(/DynamicText/@displayType)"), "Running Time");
    EXPECT_EQ(XPath(file, "string(/DynamicText/@restrictedMinValue)"), ToStringC(Component::MinDoubleDataValue));
    EXPECT_EQ(XPath(file, "string(/DynamicText/@convertFromGMT)"), "True");
    EXPECT_EQ(XPath(file,
                    "concat(name(/DynamicText/@*[3]),' ',name(/DynamicText/@*[9]),' ',"
                    "name(/DynamicText/@*[10]))"),
              "displayType convertFromGMT fontRectWidth");
    EXPECT_EQ(XPath(file, "count(/DynamicText/Inputs/Input[@name='Value'])"), "1");

    // The test value is drawn; "Text" parses as 0.
    Frame frame(100, 40), zero(100, 40);
    text->Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    EXPECT_FALSE(frame.ink().empty);
    const auto copy = std::static_pointer_cast<DynamicGaugeText>(text->Clone());
    EXPECT_EQ(copy->getTestValue(), "75.5");
    EXPECT_EQ(copy->getDisplayTypeIndex(), 0);  // not configured yet
    const auto fresh = std::make_shared<DynamicGaugeText>();
    fresh->SetDefaults();
    EXPECT_EQ(fresh->getDecimalPrecision(), 2);
    EXPECT_EQ(fresh->getTestValue(), "Text");
    fresh->Configure(1, {}, {}, "en");
    fresh->Draw(zero.g(), 0, 0, {}, true);
    EXPECT_EQ(fresh->FormatValue(0, {}), "0.00");
}

}  // namespace
}  // namespace Kinetra
