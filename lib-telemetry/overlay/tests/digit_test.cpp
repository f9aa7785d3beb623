// Digits: ten pictures made by ffmpeg's drawtext in Liberation Sans, one per
// digit; the drawn digit equals ffmpeg's decode of the picture the value
// picks (divisors, minutes and seconds, negative values), values and
// divisors that would make the integer conversion undefined, incomplete
// picture sets, scaling once in Configure, editing and the XML written back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <string>
#include <vector>

#include "Frame.h"
#include "GaugeFolders.h"
#include "Xmllint.h"
#include "kavro/overlay/Digit.h"
#include "kavro/overlay/Gauge.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::Frame;

constexpr int kW = 20, kH = 30;

// The folder's digit pictures d0.png to d9.png, white on transparent.
bool WriteDigits(const std::string& folder) {
    const std::string font = kt::run({"fc-match", "-f", "%{file}", "Liberation Sans"}).out;
    for (int d = 0; d < 10; ++d) {
        const std::string filter = "color=black@0:s=" + std::to_string(kW) + "x" + std::to_string(kH) +
                                   ",format=rgba,drawtext=fontfile=" + font + ":text=" + std::to_string(d) +
                                   ":fontsize=26:fontcolor=white:x=3:y=3";
        if (!kt::ffmpeg({"-f", "lavfi", "-i", filter, "-frames:v", "1", folder + "/d" + std::to_string(d) + ".png"})) {
            return false;
        }
    }
    return true;
}

std::string DigitXml(const std::string& attributes) {
    std::string xml = "<Digit " + attributes;
    for (int d = 0; d < 10; ++d) {
        xml += " src" + std::to_string(d) + "=\"d" + std::to_string(d) + ".png\"";
    }
    return xml + "/>";
}

// ffmpeg's decode of the picture as BGRA rows, premultiplied.
std::vector<int> Reference(const kt::TempDir& dir, const std::string& file) {
    const std::string raw = dir.file("reference.raw");
    EXPECT_TRUE(kt::ffmpeg({"-i", file, "-f", "rawvideo", "-pix_fmt", "bgra", raw}));
    const std::string bytes = kt::readFile(raw);
    std::vector<int> out(bytes.begin(), bytes.end());
    for (auto& b : out) {
        b &= 0xff;
    }
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            out[i + c] = (out[i + c] * out[i + 3] + 127) / 255;
        }
    }
    return out;
}

int WorstDifference(const Frame& frame, const std::vector<int>& reference) {
    int worst = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const auto p = frame.at(x, y);
            const int got[] = {p.b, p.g, p.r, p.a};
            for (int c = 0; c < 4; ++c) {
                worst = std::max(worst, std::abs(got[c] - reference[(size_t(y) * kW + x) * 4 + c]));
            }
        }
    }
    return worst;
}

std::shared_ptr<Gauge> DigitGauge(const std::string& folder, const std::string& digit) {
    overlay_test::WriteGauge(folder, "width=\"100\" height=\"100\"", "<Components>" + digit + "</Components>");
    auto gauge = std::make_shared<Gauge>();
    gauge->Load(folder);
    gauge->Configure(std::make_shared<GaugeSettings>("G"), {}, "en");
    return gauge;
}

Digit& TheDigit(const std::shared_ptr<Gauge>& gauge) {
    return dynamic_cast<Digit&>(*gauge->getChildren().at(0));
}

TEST(Digit, DrawsThePictureTheValuePicks) {
    GraphicsFactory::Initialize(false);
    kt::TempDir dir;
    const std::string folder = dir.file("G");
    mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(WriteDigits(folder));
    std::vector<std::vector<int>> references;
    for (int d = 0; d < 10; ++d) {
        references.push_back(Reference(dir, folder + "/d" + std::to_string(d) + ".png"));
    }
    struct Case {
        const char* type;
        double divisor, value;
        int digit;
    } cases[] = {
        {"Number", 10, 1234.5, 3},
        {"Seconds", 1, 125.9, 5},
        {"Seconds", 10, 125.9, 0},
        {"Minutes", 1, 125, 2},
        {"Number", 1, -1, 5},
        {"Number", 100, 98765, 7},
        // Quotients that are not finite show 0; others saturate at 64 bits.
        {"Number", 0, 7, 0},
        {"Number", 0, 0, 0},
        {"Number", 1, NAN, 0},
        {"Number", 1, 1e30, 5},
        {"Number", 1, -1e30, 0},
        {"Number", 1e-300, 1e300, 0},  // overflows to infinity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " / " + std::to_string(c.divisor) + " " + std::to_string(c.value));
        auto gauge = DigitGauge(folder, DigitXml("transparency=\"1\" divisor=\"1\" valueType=\"" + std::string(c.type) +
                                                 "\" width=\"20\" height=\"30\""));
        Digit& digit = TheDigit(gauge);
        ASSERT_TRUE(digit.getHasAllImages());
        digit.setDivisor(c.divisor);
        digit.setTestValue(c.value);
        EXPECT_EQ(digit.DigitFor(c.value), c.digit);
        Frame frame(kW, kH);
        gauge->Draw(frame.g(), 0, 0, {}, true);
        frame.finish();
        EXPECT_LE(WorstDifference(frame, references[c.digit]), 1);
        EXPECT_GT(WorstDifference(frame, references[(c.digit + 1) % 10]), 100);
    }
}

TEST(Digit, IncompleteSetsScalingEditingAndXml) {
    kt::TempDir dir;
    const std::string folder = dir.file("G");
    mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(WriteDigits(folder));
    // Without a box no bitmap is made: nothing drawn, 25 by 50.
    auto unsized = DigitGauge(folder, DigitXml("transparency=\"1\" divisor=\"1\""));
    Digit& digit = TheDigit(unsized);
    EXPECT_FALSE(digit.getHasAllImages());
    EXPECT_FALSE(digit.getHasValidSettings());
    EXPECT_EQ(digit.getWidth(), 25);
    EXPECT_EQ(digit.getHeight(), 50);
    // Configured again with that box, it draws.
    unsized->Configure(std::make_shared<GaugeSettings>("G"), {}, "en");
    EXPECT_TRUE(digit.getHasAllImages());
    EXPECT_EQ(digit.getImage(4)->getWidth(), 25);  // scaled once, to the box
    Frame frame(40, 60);
    unsized->Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    EXPECT_FALSE(frame.ink().empty);
    // A box the drawing layer refuses fills no slot.
    auto refused = DigitGauge(folder, DigitXml("transparency=\"1\" divisor=\"1\" width=\"nan\" height=\"30\""));
    EXPECT_FALSE(TheDigit(refused).getHasAllImages());
    // One name empty: nothing of its own is drawn.
    std::string xml = DigitXml("transparency=\"0.5\" divisor=\"1\" width=\"20\" height=\"30\"");
    xml.replace(xml.find("d7.png"), 6, "");
    auto partial = DigitGauge(folder, xml);
    EXPECT_FALSE(TheDigit(partial).getHasAllImages());
    Frame none(40, 60);
    partial->Draw(none.g(), 0, 0, {}, true);
    none.finish();
    EXPECT_TRUE(none.ink().empty);
    // Editing fills the slot unscaled and asks for a new box.
    TheDigit(partial).OpenImageN(7, "d7.png");
    EXPECT_EQ(TheDigit(partial).getImageFile(7), "d7.png");
    EXPECT_EQ(TheDigit(partial).getImage(7)->getWidth(), kW);
    EXPECT_EQ(TheDigit(partial).getWidth(), -1);

    XMLTools::Doc doc = XMLTools::LoadXmlDocSafely(DigitXml("transparency=\"1\" divisor=\"1\" valueType=\"minutes\""));
    Digit bad;
    EXPECT_THROW(bad.DeSerialize("", pugi::xpath_node(doc->document_element())), KTException);
    auto gauge = DigitGauge(folder, DigitXml("transparency=\"0.5\" divisor=\"10\" valueType=\"Seconds\" width=\"20\" "
                                             "height=\"30\""));
    gauge->Save();
    const std::string file = folder + "/gauge.xml";
    EXPECT_EQ(testing::XPath(file,
                             "concat(name(//Digit/@*[3]),' ',name(//Digit/@*[4]),' ',name(//Digit/@*[5]),' ',"
                             "name(//Digit/@*[8]),' ',name(//Digit/@*[17]))"),
              "transparency valueType divisor src0 src9");
    EXPECT_EQ(testing::XPath(file, "string(//Digit/@divisor)"), "10.000000");
    EXPECT_EQ(testing::XPath(file, "string(//Digit/@valueType)"), "Seconds");
    const auto copy = std::static_pointer_cast<Gauge>(gauge->Clone());
    EXPECT_FALSE(TheDigit(copy).getHasAllImages());
    EXPECT_EQ(TheDigit(copy).getValueType(), Digit::Seconds);
    copy->Configure(std::make_shared<GaugeSettings>("G"), {}, "en");
    EXPECT_TRUE(TheDigit(copy).getHasAllImages());
}

}  // namespace
}  // namespace Kinetra
