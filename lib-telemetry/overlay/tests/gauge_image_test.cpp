// Image components: pictures made by ffmpeg drawn at their own size (against
// ffmpeg's BGRA decode, premultiplied) and scaled (against ffmpeg's bicubic
// scaler, by PSNR), the opacity product, boxes without a picture, rounded-up
// bitmaps, boxes the drawing layer refuses, resizing, the editing operation
// and the XML written back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Frame.h"
#include "GaugeFolders.h"
#include "Xmllint.h"
#include "kavro/overlay/Gauge.h"
#include "kavro/overlay/GaugeImage.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::Frame;
using overlay_test::WriteGauge;

// A picture with a horizontal alpha ramp over testsrc2's colours.
const char* const kAlphaSource = "testsrc2=s=37x23,format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='X*7'";

// ffmpeg's decode of the file, optionally through a filter, as BGRA rows,
// premultiplied.
std::vector<uint8_t> FfmpegBgra(const kt::TempDir& dir, const std::string& file, const std::string& filter = "") {
    const std::string raw = dir.file("reference.raw");
    std::vector<std::string> args{"-i", file, "-frames:v", "1"};
    if (!filter.empty()) {
        args.insert(args.end(), {"-vf", filter});
    }
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", "bgra", raw});
    EXPECT_TRUE(kt::ffmpeg(args));
    const std::string bytes = kt::readFile(raw);
    std::vector<uint8_t> out(bytes.begin(), bytes.end());
    for (size_t i = 0; i + 3 < out.size(); i += 4) {
        for (int c = 0; c < 3; ++c) {
            out[i + c] = static_cast<uint8_t>((out[i + c] * out[i + 3] + 127) / 255);
        }
    }
    return out;
}

// The frame's rows of the rectangle, BGRA.
std::vector<uint8_t> Region(const Frame& frame, int x0, int y0, int w, int h) {
    std::vector<uint8_t> out;
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            const auto p = frame.at(x, y);
            out.insert(out.end(), {uint8_t(p.b), uint8_t(p.g), uint8_t(p.r), uint8_t(p.a)});
        }
    }
    return out;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    double sum = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A gauge of 400 by 300 in the folder holding the components, loaded and
// configured at (0, 0) with the placement's alpha.
std::shared_ptr<Gauge> ImageGauge(const std::string& folder, const std::string& components, float alpha = 1) {
    WriteGauge(folder, "width=\"400\" height=\"300\"", "<Components>" + components + "</Components>");
    auto gauge = std::make_shared<Gauge>();
    gauge->Load(folder);
    auto settings = std::make_shared<GaugeSettings>("G");
    settings->setAlpha(alpha);
    gauge->Configure(settings, {}, "en");
    return gauge;
}

std::string ImageXml(const std::string& attributes) {
    return "<Image " + attributes + "/>";
}

GaugeImage& FirstImage(const std::shared_ptr<Gauge>& gauge) {
    return dynamic_cast<GaugeImage&>(*gauge->getChildren().at(0));
}

TEST(GaugeImage, OwnSizeEqualsFfmpegsDecode) {
    GraphicsFactory::Initialize(false);
    kt::TempDir dir;
    const std::string folder = dir.file("G");
    mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(
        kt::ffmpeg({"-f", "lavfi", "-i", kAlphaSource, "-frames:v", "1", "-pix_fmt", "rgba", folder + "/ramp.png"}));
    const auto gauge =
        ImageGauge(folder, ImageXml(R"(x="5" y="4" transparency="1" src="ramp.png" width="37" height="23")"));
    Frame frame(64, 48);
    gauge->Draw(frame.g(), 2, 1, {}, true);
    frame.finish();
    const auto drawn = Region(frame, 7, 5, 37, 23);
    const auto reference = FfmpegBgra(dir, folder + "/ramp.png");
    ASSERT_EQ(drawn.size(), reference.size());
    int worst = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        worst = std::max(worst, std::abs(int(drawn[i]) - int(reference[i])));
    }
    EXPECT_LE(worst, 1);
    EXPECT_EQ(frame.ink().left, 7 + 1);  // column 0 of the ramp has alpha 0
    EXPECT_EQ(frame.ink().bottom, 28);
}

TEST(GaugeImage, ScaledCloseToFfmpegsBicubic) {
    kt::TempDir dir;
    const std::string folder = dir.file("G");
    mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(overlay_test::WriteTestPicture(folder + "/pattern.png", 160, 120));
    for (auto size : {std::pair<int, int>{240, 180}, {100, 75}, {200, 90}}) {
        const std::string w = std::to_string(size.first), h = std::to_string(size.second);
        SCOPED_TRACE(w + "x" + h);
        const auto gauge = ImageGauge(
            folder, ImageXml("transparency=\"1\" src=\"pattern.png\" width=\"" + w + "\" height=\"" + h + "\""));
        EXPECT_EQ(FirstImage(gauge).getImage()->getWidth(), size.first);
        Frame frame(size.first, size.second);
        gauge->Draw(frame.g(), 0, 0, {}, true);
        frame.finish();
        const auto reference = FfmpegBgra(dir, folder + "/pattern.png", "scale=" + w + ":" + h + ":flags=bicubic");
        EXPECT_GE(Psnr(Region(frame, 0, 0, size.first, size.second), reference), 45.0);
    }
}

TEST(GaugeImage, OpacityIsTheProductOfTransparencyAndFactor) {
    kt::TempDir dir;
    const std::string folder = dir.file("G");
    mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "color=c=white:s=8x8", "-frames:v", "1", folder + "/white.png"}));
    const auto gauge =
        ImageGauge(folder, ImageXml(R"(x="1" y="1" transparency="0.8" src="white.png" width="8" height="8")"), 0.5f);
    Frame frame(16, 16);
    gauge->Draw(frame.g(), 0, 0, {}, true);
    frame.finish();
    EXPECT_NEAR(frame.at(4, 4).a, 0.4 * 255, 1);
    EXPECT_EQ(frame.at(4, 4).r, frame.at(4, 4).a);
    EXPECT_EQ(frame.at(0, 0).a, 0);
}

TEST(GaugeImage, BoxesWithoutAPictureAndRefusedBoxes) {
    kt::TempDir dir;
    const std::string folder = dir.file("G");
    mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=8x8", "-frames:v", "1", folder + "/red.png"}));
    const std::string child = "<Components>" + overlay_test::FilledRect(1, 1, 4, 4, 0, 0, 255) + "</Components>";
    struct Case {
        const char* name;
        std::string attributes;
        float width, height;  // after Configure; NaN: not a number
    } cases[] = {
        {"no size", R"(transparency="1" src="red.png")", 50, 50},
        {"empty src", R"(transparency="1" src="")", 50, 50},
        {"empty src, sized", R"(transparency="1" src="" width="12" height="-3")", 12, 50},
        {"negative", R"(transparency="1" src="red.png" width="-2" height="8")", 50, 8},
        {"not a number", R"(transparency="1" src="red.png" width="nan" height="8")", NAN, 8},
        {"huge", R"(transparency="1" src="red.png" width="1e30" height="8")", 1e30f, 8},
        {"above the bound", R"(transparency="1" src="red.png" width="20000" height="8")", 20000, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto gauge = ImageGauge(folder, "<Image x=\"10\" y=\"10\" " + c.attributes + ">" + child + "</Image>");
        GaugeImage& image = FirstImage(gauge);
        EXPECT_FALSE(image.getHasImage());
        EXPECT_FALSE(image.getHasValidSettings());
        EXPECT_EQ(image.getImageFile(), "");
        if (std::isnan(c.width)) {
            EXPECT_TRUE(std::isnan(image.getWidth()));
        } else {
            EXPECT_EQ(image.getWidth(), c.width);
        }
        EXPECT_EQ(image.getHeight(), c.height);
        // Nothing of the picture; the child still draws.
        Frame frame(32, 32);
        gauge->Draw(frame.g(), 0, 0, {}, true);
        frame.finish();
        const auto ink = frame.ink();
        EXPECT_EQ(ink.left, 11);
        EXPECT_EQ(ink.right, 15);
        EXPECT_EQ(frame.at(12, 12).b, 255);
        // The emptied name is written back.
        gauge->Save();
        EXPECT_EQ(testing::XPath(folder + "/gauge.xml", "string(/Gauge/Components/Image/@src)"), "");
        EXPECT_EQ(testing::XPath(folder + "/gauge.xml", "count(/Gauge/Components/Image/@src)"), "1");
    }
    // A file that cannot be decoded keeps its name: a transparent box.
    kt::writeFile(folder + "/bad.png", "not a picture");
    const auto gauge = ImageGauge(folder, ImageXml(R"(transparency="1" src="bad.png" width="9.5" height="4")"));
    EXPECT_EQ(FirstImage(gauge).getImageFile(), "bad.png");
    ASSERT_TRUE(FirstImage(gauge).getHasImage());
    EXPECT_EQ(FirstImage(gauge).getImage()->getWidth(), 10);
    // Outside a gauge there is no folder to open from.
    GaugeImage loose;
    loose.setTransparency(1);
    XMLTools::Doc doc = XMLTools::LoadXmlDocSafely(ImageXml(R"(transparency="1" src="red.png")"));
    loose.DeSerialize("", pugi::xpath_node(doc->document_element()));
    loose.Configure(1, {}, {}, "en");
    EXPECT_EQ(loose.getImageFile(), "");
    EXPECT_THROW(
        loose.DeSerialize("", pugi::xpath_node(XMLTools::LoadXmlDocSafely(ImageXml("src=\"a\""))->document_element())),
        KTException);
}

TEST(GaugeImage, RoundedUpBitmapsResizingAndEditing) {
    kt::TempDir dir;
    const std::string folder = dir.file("G");
    mkdir(folder.c_str(), 0755);
    ASSERT_TRUE(overlay_test::WriteTestPicture(folder + "/pattern.png", 32, 24));
    ASSERT_TRUE(kt::ffmpeg({"-f", "lavfi", "-i", "color=c=blue:s=6x4", "-frames:v", "1", folder + "/blue.png"}));
    const auto gauge =
        ImageGauge(folder, ImageXml(R"(x="2" y="3" transparency="0.5" src="pattern.png" width="100.5" height="40.2")"));
    GaugeImage& image = FirstImage(gauge);
    EXPECT_EQ(image.getImage()->getWidth(), 101);
    EXPECT_EQ(image.getImage()->getHeight(), 41);
    // The picture fills 100.5 of the 101 columns (at 2 to 102.5): the last
    // one is half covered.
    Frame full(110, 50);
    gauge->Draw(full.g(), 0, 0, {}, true);
    full.finish();
    EXPECT_NEAR(full.at(101, 20).a, 0.5 * 255, 1);
    EXPECT_NEAR(full.at(102, 20).a, 0.5 * 0.5 * 255, 3);
    EXPECT_EQ(full.at(103, 20).a, 0);

    // A resize changes the box at once, the picture at the next Configure.
    const auto before = image.getImage();
    image.ResizeToRect(RectangleF{2, 3, 20, 10}, 1, 1, 1);
    EXPECT_EQ(image.getWidth(), 20);
    EXPECT_EQ(image.getImage(), before);
    gauge->Configure(std::make_shared<GaugeSettings>("G"), {}, "en");
    EXPECT_EQ(image.getImage()->getWidth(), 20);

    // Editing: the picture's own size becomes the box.
    image.setImageFile("blue.png");
    EXPECT_EQ(image.getImageFile(), "blue.png");
    EXPECT_EQ(image.getWidth(), 6);
    EXPECT_EQ(image.getHeight(), 4);
    EXPECT_EQ(image.getImage()->getWidth(), 6);
    image.setWidth(30);
    image.setImageFile("blue.png");  // the same name changes nothing
    EXPECT_EQ(image.getWidth(), 30);
    image.setImageFile("");
    EXPECT_EQ(image.getImageFile(), "");
    EXPECT_EQ(image.getWidth(), -1);
    EXPECT_FALSE(image.getHasImage());
    GaugeImage loose;
    ::testing::internal::CaptureStdout();
    loose.setImageFile("blue.png");
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Unable to determine gauge directory."), std::string::npos);
    EXPECT_EQ(loose.getImageFile(), "");

    // Written back in order, with six decimals; a clone has no picture
    // until configured.
    image.setImageFile("pattern.png");
    image.setWidth(100.5f);
    gauge->Save();
    const std::string file = folder + "/gauge.xml";
    EXPECT_EQ(testing::XPath(file,
                             "concat(name(//Image/@*[3]),' ',name(//Image/@*[4]),' ',name(//Image/@*[5]),' ',"
                             "name(//Image/@*[6]))"),
              "transparency src width height");
    EXPECT_EQ(testing::XPath(file, "string(//Image/@width)"), "100.500000");
    EXPECT_EQ(testing::XPath(file, "string(//Image/@transparency)"), "0.500000");
    const auto copy = std::static_pointer_cast<Gauge>(gauge->Clone());
    GaugeImage& copied = FirstImage(copy);
    EXPECT_EQ(copied.getImageFile(), "pattern.png");
    EXPECT_EQ(copied.getTransparency(), 0.5f);
    EXPECT_FALSE(copied.getHasImage());
    copy->Configure(std::make_shared<GaugeSettings>("G"), {}, "en");
    EXPECT_TRUE(copied.getHasImage());
    EXPECT_EQ(copied.getImage()->getWidth(), 101);
}

}  // namespace
}  // namespace Kinetra
