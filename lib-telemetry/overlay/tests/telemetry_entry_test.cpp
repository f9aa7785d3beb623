// The overlay engine's front door and its telemetry entry on a data folder
// the tests assemble (the shipped data, templates of their own, a font and a
// localization table): start and stop, template and gauge lists (JSON read
// back by Python), bars bound to a gpsbabel GPX track drawn at clip times
// with sync offsets, placement for another resolution, user scaling, hit
// tests, copies, the XML form read back by xmllint and DeSerialize, the JSON
// form read back by Python, and drawing into an OpenGL framebuffer.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DataFiles.h"
#include "GaugeFolders.h"
#include "GpsbabelFiles.h"
#include "GpxTrack.h"
#include "Xmllint.h"
#include "kavro/compat/opengl/kgl_context.h"
#include "kavro/overlay/KinetraApi.h"
#include "kavro/overlay/TelemetryEntryImpl.h"
#include "kavro/quicktime/QuickTimeFileBuffer.h"
#include "kavro/telemetry_data/PVMFImporter.h"
#include "kavro/telemetry_data/ShippedData.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/testing/Support.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using overlay_test::FilledRect;
using overlay_test::WriteGauge;
using overlay_test::WriteSimpleGauge;

// A bar of 200 x 20 at the gauge's origin, filling left to right over 100 to
// 200 m of "Altitude (m)".
std::string AltitudeBar() {
    // The alias "Alt" joins the two halves: the bar's Value input names it and the gauge's Inputs
    // tie it to the telemetry column. Both gradient stops are the same red, so the colour does not
    // vary along the fill. The last piece uses the delimiter x because "Altitude (m)" followed by
    // a quote would end a plain raw string.
    return R"(<Components><Bar x="0" y="0" width="200" height="20" minValue="100" maxValue="200" )"
           R"(direction="LeftToRight" startTransparency="1" startRed="255" startGreen="0" startBlue="0" )"
           R"(endTransparency="1" endRed="255" endGreen="0" endBlue="0"><Inputs><Input name="Value">Alt</Input>)"
           R"x(</Inputs></Bar></Components><Inputs><Input category="GPS" name="Altitude (m)">Alt</Input></Inputs>)x";
}

std::string Placement(const std::string& name, float x, float y) {
    return overlay_test::TemplatePlacement(name, x, y);
}

// The data folder: written once, the engine started on it by the first test.
struct DataRoot {
    kt::TempDir dir;
    std::string gpx, gpx2;
    overlay_test::GpxElevation elevation;  // Python's reading of gpx
    // At 255 characters this is the longest file name Linux file systems commonly allow. It needs
    // a 256 byte buffer with its NUL, which the list test uses to probe the size limit, and it
    // sorts after the other templates.
    std::string longName = std::string(255, 'z');

    void Template(const std::string& name, const std::string& attributes, const std::string& placements) {
        overlay_test::WriteTemplate(dir.path(), name, attributes, placements);
    }

    DataRoot() {
        // The base folder comes first, since the table, templates and gauges below are written
        // into it.
        overlay_test::WriteDataFolder(dir.path(), ShippedDataDirectory());
        // Only two names have a German text, so the others show the fallback to the plain name.
        // The escaped quotes must survive being read from this table and being written again as
        // JSON.
        kt::writeFile(dir.file("Settings/KavroTelemetry.i18n.de_XX.json"),
                      R"({"template.places": "Orte-\"drei\"", "gauge.left": "Links"})");

        // Three gauges with box centres near 10 %, 50 % and 80 % of 1920.
        Template("Places", R"(localizationKey="template.places")",
                 Placement("Left", 172, 100) + Placement("Middle", 940, 525) + Placement("Right", 1516, 900));
        WriteGauge(dir.file("Templates/Places/Gauges/Left"), R"(width="40" height="30" localizationKey="gauge.left")",
                   "<Components>" + FilledRect(0, 0, 40, 30, 255, 0, 0) + "</Components>");
        for (const char* g : {"Middle", "Right"})
            WriteGauge(dir.file(std::string("Templates/Places/Gauges/") + g), R"(width="40" height="30")",
                       "<Components>" + FilledRect(0, 0, 40, 30, 0, 255, 0) + "</Components>");

        // This is the one template marked metric, so the template list has both a "true" and
        // "false" to show.
        Template("Altitude", R"(metric="True")", Placement("Alt", 0, 0));
        WriteGauge(dir.file("Templates/Altitude/Gauges/Alt"), R"(width="200" height="20")", AltitudeBar());

        // Two gauges of one name whose rectangles overlap at (15, 10).
        Template("Overlap", "", Placement("Same", 0, 0) + Placement("Same", 10, 5));
        WriteSimpleGauge(dir.file("Templates/Overlap/Gauges/Same"));

        Template(longName, "", Placement("Same", 0, 0));
        WriteSimpleGauge(dir.file("Templates/" + longName + "/Gauges/Same"));
        // Placed by dividing by its size: left out.
        Template("ZeroWidth", R"(width="0" height="1080")", Placement("Same", 0, 0));
        WriteSimpleGauge(dir.file("Templates/ZeroWidth/Gauges/Same"));

        // 61 points a second apart with heart rates, rising from 100 m by
        // 1.3, 1.3 and 0.1 m in turn.
        auto points = testing::WindingTrack(61);
        // Altitudes end at 100 + 0.9 x 60 = 154 m, inside the bar's 100 to 200 m, so the fill is
        // not cut off by the bar's range. The uneven steps make a value held from a neighbouring
        // point differ from an interpolated one.
        for (std::size_t i = 0; i < points.size(); ++i)
            points[i].altitude = 100 + 0.9 * static_cast<double>(i) + 0.4 * static_cast<double>(i % 3);
        gpx = dir.file("rising.gpx");
        EXPECT_TRUE(testing::MakeGpx(dir.path(), points, gpx, "gpx,gpxver=1.1"));
        // The expected fills come from this separate reading of the file, so they do not depend on
        // the importer being tested.
        EXPECT_TRUE(elevation.Read(gpx));
        // The same track under a second path, for the test that stores two data files.
        gpx2 = dir.file("again.gpx");
        kt::run({"cp", gpx, gpx2});
    }
};

// Set by RootEnvironment before the first test and null outside the run, so it must not be used
// from static initializers.
DataRoot* root = nullptr;

// Fixture for tests that need a running engine. The engine is process-wide and stays up between
// tests, as do loaded data files, so a test that changes shared settings has to put them back or
// set what it relies on.
class Started : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_NE(root, nullptr);
        // Usually the Api test has started the engine already. Starting it here as well lets these
        // tests run on their own under a filter.
        if (!KinetraApi::IsInitialized()) {
            ::testing::internal::CaptureStdout();
            ASSERT_EQ(KinetraApi::Initialize(root->dir.path().c_str(), false), 0);
            ::testing::internal::GetCapturedStdout();
        }
    }
    // An entry of the resolution with the track (when asked) and the
    // template applied.
    static std::unique_ptr<TelemetryEntry> Entry(const char* name, int width = 1920, int height = 1080,
                                                 bool track = false) {
        // The caller owns what CreateTelemetryEntry returns. The checks below are EXPECT because
        // gtest's ASSERT macros return without a value and so cannot be used in a function that
        // returns one.
        std::unique_ptr<TelemetryEntry> entry(KinetraApi::CreateTelemetryEntry());
        EXPECT_NE(entry, nullptr);
        if (track) {
            EXPECT_EQ(entry->AddDataFile(root->gpx.c_str(), nullptr), 0);
        }
        // The resolution is set before the template is applied, and the placement test relies on
        // the gauges coming out laid out for that size.
        EXPECT_EQ(entry->SetResolution(width, height), 0);
        EXPECT_EQ(entry->ApplyGaugeTemplate(name), 0);
        return entry;
    }
    static RectangleF Box(TelemetryEntry& entry, int index) {
        RectangleF b;
        EXPECT_EQ(entry.GetGaugeSelectionBox(index, &b.x, &b.y, &b.width, &b.height), 0);
        return b;
    }
};

// Python's reading of the JSON text: an error line, or one line per member
// path with its Python type and value, in document order.
std::string ReadJson(const std::string& json) {
    kt::TempDir dir;
    kt::writeFile(dir.file("in.json"), json);
    // Passing tuple as the pairs hook keeps members in document order and keeps repeated names,
    // and it lets walk tell objects from arrays. For example {"a":[1,"x"]} gives the lines "/a[0]
    // int 1" and "/a[1] str x". Because the type is printed, a string "true" cannot pass for a
    // boolean.
    kt::writeFile(dir.file("read.py"), R"(import json, sys
def walk(v, path, out):
    if isinstance(v, list):
        for i, e in enumerate(v): walk(e, path + "[%d]" % i, out)
    elif isinstance(v, tuple):
        for k, e in v: walk(e, path + "/" + k, out)
    else:
        out.append("%s %s %s" % (path, type(v).__name__, v))
out = []
walk(json.load(open(sys.argv[1]), object_pairs_hook=tuple), "", out)
print("\n".join(out))
)");
    return kt::run({"python3", dir.file("read.py"), dir.file("in.json")}).out;
}

// This has to run while the engine is still down, which holds because gtest runs suites in the
// order they are defined unless told to shuffle. The status codes seen in this file are 0 for
// success, 2 for a refused argument or state, and 1 for an exception that was caught and logged.
TEST(Api, RefusesEntriesBeforeStartAndStartsOnce) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(KinetraApi::CreateTelemetryEntry(), nullptr);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find(
                  "KinetraApi::CreateTelemetryEntry() -- KinetraApi not initialized!"),
              std::string::npos);
    // An entry can be built directly, and cloned through the API, before the engine starts. Only
    // CreateTelemetryEntry is held back until then.
    TelemetryEntryImpl source;
    source.SetLanguage("fr");
    std::unique_ptr<TelemetryEntry> copy(KinetraApi::CloneTelemetryEntry(&source, true));
    ASSERT_NE(copy, nullptr);
    std::string language;
    copy->GetLanguage(language);
    EXPECT_EQ(language, "fr");
    EXPECT_EQ(KinetraApi::CloneTelemetryEntry(nullptr, false), nullptr);
    // Shutting down an engine that was not started is refused, not ignored.
    EXPECT_EQ(KinetraApi::Shutdown(), 2);

    ::testing::internal::CaptureStdout();
    // A template that fails to load is logged and left out, and the start as a whole still reports
    // 0. The log check proves that ZeroWidth was tried and not just overlooked.
    EXPECT_EQ(KinetraApi::Initialize(root->dir.path().c_str(), false), 0);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("Error loading template '" + root->dir.file("Templates/ZeroWidth")), std::string::npos) << log;
    ::testing::internal::CaptureStdout();
    // The second start reports 2, and the exact match on the output shows that nothing is loaded
    // or logged again.
    EXPECT_EQ(KinetraApi::Initialize(root->dir.path().c_str(), false), 2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "KinetraApi::Initialize() KinetraApi already initialized \n");
}

TEST_F(Started, ListsTemplatesIntoBuffersWithinCapacityAndNameSize) {
    // In folder order: Altitude, Overlap, Places, zzz…; ZeroWidth is left out.
    unsigned count = 0;
    ASSERT_EQ(KinetraApi::GetGaugeTemplateListCount(&count), 0);
    EXPECT_EQ(count, 4u);
    // The buffers hold a marker character so that a later check can tell an untouched buffer from
    // one that was written.
    std::vector<std::vector<char>> storage(4, std::vector<char>(256, '#'));
    std::vector<char*> names;
    for (auto& s : storage)
        names.push_back(s.data());
    EXPECT_EQ(KinetraApi::GetGaugeTemplateList(names.data(), 4, &count, 256), 0);
    EXPECT_EQ(count, 4u);
    EXPECT_STREQ(names[0], "Altitude");
    EXPECT_EQ(std::string(names[3]), root->longName);
    // With room for two names the call still fills those two, sets count to the number written and
    // reports 2 to say the list is cut.
    EXPECT_EQ(KinetraApi::GetGaugeTemplateList(names.data(), 2, &count, 256), 2);
    EXPECT_EQ(count, 2u);
    storage[3].assign(256, '#');
    // The name size includes the NUL. The first three names fit in 255 bytes and are counted; the
    // 255 letter name does not, and its buffer keeps the marker instead of receiving a shortened
    // name.
    EXPECT_EQ(KinetraApi::GetGaugeTemplateList(names.data(), 4, &count, 255), 2);  // 255 letters need 256
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(storage[3][0], '#');
    EXPECT_EQ(KinetraApi::GetGaugeTemplateList(nullptr, 4, &count, 256), 2);
}

TEST_F(Started, ListsTemplatesAndGaugesAsCompactJson) {
    std::string json;
    ASSERT_EQ(KinetraApi::GetGaugeTemplateListJSON("de", json), 0);
    // None of the template names contains a space, so a space could come only from formatting.
    EXPECT_EQ(json.find(' '), std::string::npos);
    EXPECT_EQ(ReadJson(json),
              "[0]/template_name str Altitude\n[0]/template_localized_name str Altitude\n"
              "[0]/template_metric str true\n"
              "[1]/template_name str Overlap\n[1]/template_localized_name str Overlap\n"
              "[1]/template_metric str false\n"
              "[2]/template_name str Places\n[2]/template_localized_name str Orte-\"drei\"\n"
              "[2]/template_metric str false\n"
              "[3]/template_name str " +
                  root->longName + "\n[3]/template_localized_name str " + root->longName +
                  "\n[3]/template_metric str false\n");
    // The text is compared as a whole here, which fixes member order and compactness. Middle and
    // Right have no translation and repeat their plain names.
    ASSERT_EQ(KinetraApi::GetGaugeNamesFromTemplateJSON("de", "Places", json), 0);
    EXPECT_EQ(json, R"([{"gauge_name":"Left","gauge_localized_name":"Links"},)"
                    R"({"gauge_name":"Middle","gauge_localized_name":"Middle"},)"
                    R"({"gauge_name":"Right","gauge_localized_name":"Right"}])");
    std::vector<std::string> names{"old"}, localized;
    EXPECT_EQ(KinetraApi::GetGaugeNamesFromTemplate("de", "Places", names, localized), 0);
    EXPECT_EQ(localized, (std::vector<std::string>{"Links", "Middle", "Right"}));
    // On failure the two forms differ: the vector form empties both outputs, even one that held
    // "old", while the JSON form leaves the caller's string as it was.
    EXPECT_EQ(KinetraApi::GetGaugeNamesFromTemplate("de", "ZeroWidth", names, localized), 2);
    EXPECT_TRUE(names.empty() && localized.empty());
    json = "kept";
    EXPECT_EQ(KinetraApi::GetGaugeNamesFromTemplateJSON("en", "ZeroWidth", json), 2);
    EXPECT_EQ(json, "kept");
}

TEST_F(Started, PlacesGaugesByTheNearestEdgeForAnotherResolution) {
    auto design = Entry("Places");
    auto small = Entry("Places", 1280, 720);
    // Both axes shrink by the same ratio, 1280 / 1920 = 720 / 1080, so gauge sizes have one
    // expected factor.
    const double s = 2.0 / 3.0;
    // Gauge indexes follow the placement order of the template: Left, Middle, Right.
    const RectangleF left = Box(*design, 0), middle = Box(*design, 1), right = Box(*design, 2);
    const RectangleF l = Box(*small, 0), m = Box(*small, 1), r = Box(*small, 2);
    // Near 10 %: the left margin scaled; 50 %: centred; 80 %: the right margin scaled.
    EXPECT_NEAR(l.x, left.x * s, 0.01);
    EXPECT_NEAR(l.y, left.y * s, 0.01);
    // The middle gauge is checked by its centre: 940 + 20 = 960 becomes 640 and 525 + 15 = 540
    // becomes 360. Scaling a margin as well would count the gauge's size twice.
    EXPECT_NEAR(m.x + m.width / 2, 1280 * (middle.x + middle.width / 2) / 1920, 0.01);
    EXPECT_NEAR(m.y + m.height / 2, 720 * (middle.y + middle.height / 2) / 1080, 0.01);
    // Right ends at 1516 + 40 = 1556, leaving 364 px to the right edge, which become 242.67 at
    // 1280. Vertically 1080 - 930 = 150 becomes 100.
    EXPECT_NEAR(1280 - (r.x + r.width), (1920 - (right.x + right.width)) * s, 0.01);
    EXPECT_NEAR(720 - (r.y + r.height), (1080 - (right.y + right.height)) * s, 0.01);
    for (const RectangleF* b : {&l, &m, &r}) {
        EXPECT_NEAR(b->width, 40 * s, 0.01);
        EXPECT_NEAR(b->height, 30 * s, 0.01);
    }
    float x = 0, y = 0;
    // The reported position is in the entry's own resolution, not the template's: 172 x 2 / 3 =
    // 114.67.
    ASSERT_EQ(small->GetGaugePosition(0, &x, &y), 0);
    EXPECT_NEAR(x, 172 * s, 0.01);

    // Sizes that are not positive are refused and move nothing.
    for (auto sizes :
         std::vector<std::vector<int>>{{0, 1080, 1280, 720}, {1920, -1, 1280, 720}, {1920, 1080, 0, 720}}) {
        // The cases spoil an old width, an old height and a new width in turn. The last gauge's
        // position is compared exactly, because a refused call must not shift it even by rounding.
        EXPECT_EQ(small->ScaleGauges(sizes[0], sizes[1], sizes[2], sizes[3]), 2);
        EXPECT_EQ(Box(*small, 2).x, r.x);
    }
    int w = 0, h = 0;
    small->GetResolution(&w, &h);
    EXPECT_EQ(w, 1280);
    // Neither a refused resolution nor a template that was not loaded disturbs the entry: the
    // three gauges already applied are still there.
    EXPECT_EQ(small->SetResolution(0, 5), 2);
    EXPECT_EQ(small->ApplyGaugeTemplate("ZeroWidth"), 2);
    int count = 0;
    small->GetGaugeCount(&count);
    EXPECT_EQ(count, 3);
}

TEST_F(Started, ScalesAGaugeAboutItsTopLeftCornerAndRefusesUnusableScales) {
    auto entry = Entry("Places");
    const RectangleF before = Box(*entry, 1);
    float scale = 0;
    // SetGaugeScale multiplies into the stored scale, so two calls with 2 give 4.
    // SetAbsoluteGaugeScale below replaces it, so two calls with 2 leave 2.
    EXPECT_EQ(entry->SetGaugeScale(1, 2), 0);
    EXPECT_EQ(entry->SetGaugeScale(1, 2), 0);
    entry->GetGaugeScale(1, &scale);
    EXPECT_EQ(scale, 4);
    RectangleF after = Box(*entry, 1);
    EXPECT_EQ(after.x, before.x);
    EXPECT_EQ(after.y, before.y);
    EXPECT_NEAR(after.width, before.width * 4, 0.01);
    EXPECT_EQ(entry->SetAbsoluteGaugeScale(1, 2), 0);
    EXPECT_EQ(entry->SetAbsoluteGaugeScale(1, 2), 0);
    entry->GetGaugeScale(1, &scale);
    EXPECT_EQ(scale, 2);
    EXPECT_NEAR(Box(*entry, 1).width, before.width * 2, 0.01);

    const float inf = std::numeric_limits<float>::infinity(), nan = std::nanf("");
    // Zero, negative, infinite and NaN factors are refused by both calls. NaN needs its own
    // attention in such a check, since comparing it with 0 is false either way.
    for (float bad : {0.0f, -1.0f, inf, nan}) {
        EXPECT_EQ(entry->SetGaugeScale(1, bad), 2) << bad;
        EXPECT_EQ(entry->SetAbsoluteGaugeScale(1, bad), 2) << bad;
    }
    // The template has gauges 0 to 2, so 3 is the first index out of range.
    EXPECT_EQ(entry->SetGaugeScale(3, 2), 2);
    EXPECT_EQ(entry->SetAbsoluteGaugeScale(1, 1), 0);
    EXPECT_NEAR(Box(*entry, 1).width, before.width, 0.01);
    // So are factors whose product the stored scale cannot hold, and an
    // absolute scale that would apply such a factor.
    for (float factor : {1e30f, 1e-30f}) {
        // Back to 1 first, so that the first use of the factor lands on the factor itself. The
        // second would give 1e60 or 1e-60, which a float turns into infinity or 0; it is refused
        // and the stored scale stays.
        EXPECT_EQ(entry->SetAbsoluteGaugeScale(1, 1), 0);
        EXPECT_EQ(entry->SetGaugeScale(1, factor), 0) << factor;
        EXPECT_EQ(entry->SetGaugeScale(1, factor), 2) << factor;
        entry->GetGaugeScale(1, &scale);
        EXPECT_EQ(scale, factor);
    }
    // The stored scale is 1e-30 at this point, so reaching 1e30 would take a factor of 1e60. The
    // absolute target is representable, but the step to it is not.
    EXPECT_EQ(entry->SetAbsoluteGaugeScale(1, 1e30f), 2);
    entry->GetGaugeScale(1, &scale);
    EXPECT_EQ(scale, 1e-30f);
    std::vector<char> json(4096);
    // Had an infinite scale been stored, the JSON text could not hold it; that it can still be
    // written shows the stored scale stayed finite.
    EXPECT_EQ(entry->SerializeJSON(json.data(), 4096), 0);
}

TEST_F(Started, HitsTheTopmostVisibleGauge) {
    auto entry = Entry("Overlap");
    int index = 7;
    // The point lies in both rectangles. Index 1 wins because later gauges are on top of earlier
    // ones.
    EXPECT_EQ(entry->GetGaugeIndexAtPoint(15, 10, &index), 0);
    EXPECT_EQ(index, 1);
    entry->GetGaugeIndexAtPoint(2, 3, &index);  // the corner, edges included
    EXPECT_EQ(index, 0);
    // Both gauges are called Same, and the lookup by name gives the later one too.
    EXPECT_EQ(entry->GetGaugeIndexByName("Same", &index), 0);
    EXPECT_EQ(index, 1);
    // Hiding the upper gauge exposes the one below, so hidden gauges are skipped in the search and
    // do not block it.
    entry->SetGaugeVisible(1, false);
    entry->GetGaugeIndexAtPoint(15, 10, &index);
    EXPECT_EQ(index, 0);
    entry->GetGaugeIndexAtPoint(55, 45, &index);
    // A miss is reported through the index, overwriting the value it held before.
    EXPECT_EQ(index, -1);
    char name[5];
    EXPECT_EQ(entry->GetGaugeName(0, name, 4), 2);  // "Same" needs 5
    EXPECT_EQ(entry->GetGaugeName(0, name, 5), 0);
    EXPECT_EQ(entry->GetGaugeName(2, name, 5), 2);
}

// The filled width of the bar's first row.
int Fill(const std::vector<unsigned char>& pixels, int stride) {
    int n = 0;
    // Byte 3 of a pixel is its alpha, so this counts pixels from the left until the first
    // transparent one. The limit of 256 is the row width these tests draw with, and it stops a row
    // that is filled throughout from running into the next.
    while (n < 256 && pixels[static_cast<std::size_t>(4 * n + 3)] != 0 && stride > 0)
        ++n;
    return n;
}

TEST_F(Started, DrawsTheBarAtTheTrackValueOfTheClipTime) {
    auto entry = Entry("Altitude", 1920, 1080, true);
    unsigned index = 9;
    // Adding the same path again gives a second entry with its own index. It is removed at once,
    // so that file 0 alone feeds the bar.
    ASSERT_EQ(entry->AddDataFile(root->gpx.c_str(), &index), 0);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(entry->RemoveDataFileAt(1), 0);
    std::vector<unsigned char> pixels(256 * 32 * 4);
    // 2 px per metre above 100 m of the file's <ele> at the clip time plus
    // the sync offset, between points, held before the first and after the
    // last.
    const struct {
        // At time 10.5 the track lies between 109.4 m and 110.7 m, so 110.05 m fills about 20 px.
        // Offset -2.5 at time 1 asks for -1.5 s and gives the first point, an empty bar. Time 100,
        // and 59 with offset 2.5, lie past the end and give the last point, 154 m or 108 px.
        double offset, time;
    } cases[] = {{0, 0},       {0, 10},    {0, 10.5}, {0, 30.25}, {0, 44.7}, {2.5, 10},
                 {2.5, 30.25}, {-2.5, 10}, {-2.5, 1}, {0, 100},   {2.5, 59}};
    for (const auto& c : cases) {
        // The offset is added to the clip time, so 10 s with an offset of 2.5 reads the track at
        // 12.5 s.
        entry->SetDataFileSyncOffset(0, c.offset);
        ASSERT_EQ(entry->DrawGauges(pixels.data(), 256, 32, 256 * 4, c.time, 0, 0, true), 0);
        EXPECT_NEAR(Fill(pixels, 1), 2 * (root->elevation.At(c.time + c.offset) - 100), 1)
            << c.time << " s, offset " << c.offset;
    }

    // Rows lie at the stride; a stride below width × 4 or not a whole number
    // of pixels (which the drawing cannot address), or an empty size, is
    // refused.
    const int wide = (256 + 8) * 4;
    // Eight extra pixels per row are filled with a marker. The rows must match the tightly packed
    // drawing, and the first padding byte after each row must still hold the marker, even though
    // the call clears the buffer first.
    std::vector<unsigned char> padded(static_cast<std::size_t>(wide) * 32, 0x55);
    ASSERT_EQ(entry->DrawGauges(pixels.data(), 256, 32, 256 * 4, 10, 0, 0, true), 0);
    ASSERT_EQ(entry->DrawGauges(padded.data(), 256, 32, wide, 10, 0, 0, true), 0);
    for (int y = 0; y < 32; ++y) {
        EXPECT_EQ(std::vector<unsigned char>(padded.begin() + y * wide, padded.begin() + y * wide + 256 * 4),
                  std::vector<unsigned char>(pixels.begin() + y * 1024, pixels.begin() + y * 1024 + 1024))
            << y;
        EXPECT_EQ(padded[static_cast<std::size_t>(y * wide + 1024)], 0x55);
    }
    // 1020 is one pixel short of the 1024 bytes a row needs. 1025 and 1027 are long enough but not
    // multiples of 4, and a smaller height does not make them acceptable.
    for (auto bad : std::vector<std::vector<int>>{
             {0, 32, 1024}, {256, 0, 1024}, {256, 32, 1020}, {-1, 32, 1024}, {256, 32, 1025}, {256, 16, 1027}})
        EXPECT_EQ(entry->DrawGauges(padded.data(), bad[0], bad[1], bad[2], 0, 0, 0, true), 2) << bad[2];
    // DrawGauge takes its arguments in another order, with the stride before the size, and applies
    // the same two stride rules. Index 1 is out of range here because the template has one gauge.
    EXPECT_EQ(entry->DrawGauge(0, pixels.data(), 1020, 256, 32, 0, true), 2);
    EXPECT_EQ(entry->DrawGauge(0, padded.data(), 1026, 256, 32, 0, true), 2);
    EXPECT_EQ(entry->DrawGauge(1, pixels.data(), 1024, 256, 32, 0, true), 2);
    EXPECT_EQ(entry->DrawGauges(nullptr, 256, 32, 1024, 0, 0, 0, true), 2);

    // One gauge lands at the buffer's origin.
    entry->SetDataFileSyncOffset(0, 0);
    // The whole part of the position is dropped when a gauge is drawn alone, but the fraction
    // stays. The bar therefore starts at 0.7, which is why 0.7 is added to the expected width.
    entry->SetGaugePosition(0, 40.7f, 10.2f);
    std::vector<unsigned char> one(256 * 32 * 4, 0x55);
    // The buffer starts with nonzero alpha throughout, so without the clearing asked for by the
    // last argument Fill would count the whole row.
    ASSERT_EQ(entry->DrawGauge(0, one.data(), 1024, 256, 32, 10, true), 0);
    EXPECT_NEAR(Fill(one, 1), 2 * (root->elevation.At(10) - 100) + 0.7, 1);
    one.assign(one.size(), 0x55);

    // A new entry without gauges clears, or leaves the buffer alone.
    std::unique_ptr<TelemetryEntry> empty(KinetraApi::CreateTelemetryEntry());
    // With the last argument false and no gauges to draw, the call succeeds and must not write.
    // The same call with true zeroes the buffer, including alpha.
    EXPECT_EQ(empty->DrawGauges(one.data(), 256, 32, 1024, 0, 0, 0, false), 0);
    EXPECT_EQ(one[5], 0x55);
    EXPECT_EQ(empty->DrawGauges(one.data(), 256, 32, 1024, 0, 0, 0, true), 0);
    EXPECT_EQ(one, std::vector<unsigned char>(one.size(), 0));
}

TEST_F(Started, LoadsCameraMoviesByPathAndHandle) {
    testing::Circuit circuit;
    ASSERT_TRUE(circuit.Build());
    kt::TempDir dir;
    const std::string movie = dir.file("clip.MOV");
    // The movie carries five seconds of samples, which the duration check below relies on.
    ASSERT_FALSE(
        testing::MakeTelemetryFile(testing::Producer::Writer, movie, testing::CircuitSamples(circuit, 5)).path.empty());
    std::unique_ptr<TelemetryEntry> entry(KinetraApi::CreateTelemetryEntry());
    unsigned index = 9;
    ASSERT_EQ(entry->AddDataFile(movie.c_str(), &index), 0);
    FileIO io;
    ASSERT_EQ(io.openRead(movie.c_str()), 0u);
    // The same movie is added again through an already open file. It gets its own index, 1, and is
    // not merged with the first.
    ASSERT_EQ(entry->AddDataFileIO(&io, &index), 0);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(entry->AddDataFile(root->gpx.c_str(), &index), 0);
    double ratio = -1, start = -1, end = -1;
    EXPECT_EQ(entry->GetDataFileGPSQualityRatio(0, &ratio), 0);
    EXPECT_GE(ratio, 0);
    // On failure the output is set to 0 instead of keeping the earlier ratio, so callers must look
    // at the status before trusting the value. Index 3 is past the last file and is refused with
    // the same status.
    EXPECT_EQ(entry->GetDataFileGPSQualityRatio(2, &ratio), 2);  // not a camera file
    EXPECT_EQ(ratio, 0);
    EXPECT_EQ(entry->GetDataFileGPSQualityRatio(3, &ratio), 2);
    ASSERT_EQ(entry->GetDataFileDuration(0, &start, &end), 0);
    EXPECT_NEAR(end - start, 5, 0.1);
    // The samples' 2D speed: 1500 over the scale of 100.
    double min = 7, max = 7, avg = 7;
    ASSERT_EQ(entry->GetMinMaxAvgSpeedMetersPerSecond(&min, &max, &avg), 0);
    EXPECT_NEAR(max, 15, 0.01);
    // Only the maximum is worked out. The other two outputs are set to -1, which replaces the 7
    // they held, so they must not be read as speeds.
    EXPECT_EQ(min, -1);
    EXPECT_EQ(avg, -1);
    std::vector<char> name(movie.size() + 1);
    // The size must leave room for the NUL: a buffer of exactly the path's length is refused, and
    // one byte more is enough.
    EXPECT_EQ(entry->GetDataFileAt(0, name.data(), static_cast<unsigned>(movie.size())), 2);
    ASSERT_EQ(entry->GetDataFileAt(0, name.data(), static_cast<unsigned>(name.size())), 0);
    EXPECT_EQ(std::string(name.data()), movie);

    // A file no profile takes leaves the index at -1.
    kt::writeFile(dir.file("notes.txt"), "nothing\n");
    ::testing::internal::CaptureStdout();
    // A file that cannot be imported is reported as 1, the caught exception, and not as 2. The
    // index is unsigned, so its -1 arrives as the largest unsigned value and has to be compared
    // with a cast.
    EXPECT_EQ(entry->AddDataFile(dir.file("notes.txt").c_str(), &index), 1);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("TelemetryEntryImpl::AddDataFile() caught exception: "),
              std::string::npos);
    EXPECT_EQ(index, static_cast<unsigned>(-1));
    EXPECT_EQ(entry->ClearDataFiles(), 0);
    unsigned count = 9;
    entry->GetDataFileCount(&count);
    EXPECT_EQ(count, 0u);
}

// A device reads without end and a FIFO nobody writes to blocks its open:
// both are refused before they are opened, as are folders and text files
// beyond the size limit, by path and from a stored overlay naming them.
TEST_F(Started, RefusesDataFilesThatAreNotRegularOrTooLarge) {
    // The folder holds one example of each refused kind except the device. Their extensions are
    // those of telemetry files, so a name alone would not rule them out.
    kt::TempDir dir;
    const std::string fifo = dir.file("track.csv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string big = dir.file("big.csv");
    ASSERT_TRUE(kt::writeFile(big, "Time,Speed\n"));
    // This sets the length to one byte past 512 MiB, 536870913 bytes, without writing them, so the
    // file crosses the limit at almost no cost in disk space.
    ASSERT_EQ(truncate(big.c_str(), (off_t{512} << 20) + 1), 0);  // sparse
    ASSERT_EQ(mkdir(dir.file("folder.gpx").c_str(), 0700), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo, big, dir.file("folder.gpx")}) {
        SCOPED_TRACE(path);
        std::unique_ptr<TelemetryEntry> entry(KinetraApi::CreateTelemetryEntry());
        unsigned index = 9;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(entry->AddDataFile(path.c_str(), &index), 1);
        const std::string log = ::testing::internal::GetCapturedStdout();
        // Matching the start of the message ties the failure to the check on the file itself, not
        // to an importer that gave up later. The count below shows that the refused file was not
        // kept.
        EXPECT_NE(log.find("TelemetryEntryImpl::AddDataFile() caught exception: Data file"), std::string::npos) << log;
        EXPECT_EQ(index, static_cast<unsigned>(-1));
        unsigned count = 9;
        entry->GetDataFileCount(&count);
        EXPECT_EQ(count, 0u);

        // The same path now arrives through a stored overlay. The rest of the document is valid,
        // so the status of 1 can be put down to the data file.
        const std::string xml = "<TelemetryEntry version=\"1\"><DataFiles><DataFiles filename=\"" + path +
                                "\" offset=\"0\" syncset=\"True\"/></DataFiles><Templates><Template "
                                "name=\"Altitude\"/></Templates></TelemetryEntry>";
        std::unique_ptr<TelemetryEntry> stored(KinetraApi::CreateTelemetryEntry());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(stored->DeSerialize(xml.c_str()), 1);
        ::testing::internal::GetCapturedStdout();
    }
    // A regular file of the same name is read as before.
    ASSERT_EQ(unlink(fifo.c_str()), 0);
    ASSERT_EQ(kt::run({"cp", root->gpx, dir.file("track.gpx")}).exitCode, 0);
    std::unique_ptr<TelemetryEntry> entry(KinetraApi::CreateTelemetryEntry());
    EXPECT_EQ(entry->AddDataFile(dir.file("track.gpx").c_str(), nullptr), 0);
}

TEST_F(Started, CopiesShareOrOwnTheirGauges) {
    auto entry = Entry("Altitude", 1920, 1080, true);
    // The last argument chooses the kind of copy: false shares the gauge objects with the source,
    // true gives the copy its own.
    std::unique_ptr<TelemetryEntry> shallow(KinetraApi::CloneTelemetryEntry(entry.get(), false));
    std::unique_ptr<TelemetryEntry> deep(KinetraApi::CloneTelemetryEntry(entry.get(), true));
    std::vector<unsigned char> pixels(256 * 32 * 4);
    // Drawn before the source changes, to show that the copied gauge is still bound to the track's
    // altitude and does not merely look the same.
    ASSERT_EQ(deep->DrawGauges(pixels.data(), 256, 32, 1024, 10, 0, 0, true), 0);
    EXPECT_NEAR(Fill(pixels, 1), 2 * (root->elevation.At(10) - 100), 1);
    // Moving the source's gauge must show in the shallow copy, which holds the same object, and
    // leave the deep copy at 0.
    entry->SetGaugePosition(0, 5, 6);
    float x = 0, y = 0;
    shallow->GetGaugePosition(0, &x, &y);
    EXPECT_EQ(x, 5);
    deep->GetGaugePosition(0, &x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(shallow->GetGauges(), entry->GetGauges());
    EXPECT_NE(deep->GetGauges()[0], entry->GetGauges()[0]);
    // Drawn again after the move: if the deep copy shared the gauge, its bar would start at row 6
    // and Fill, which looks at row 0, would count nothing.
    ASSERT_EQ(deep->DrawGauges(pixels.data(), 256, 32, 1024, 10, 0, 0, true), 0);
    EXPECT_NEAR(Fill(pixels, 1), 2 * (root->elevation.At(10) - 100), 1);
}

TEST_F(Started, NamesAlphaAndSelectionOfGauges) {
    auto places = Entry("Places");
    // The language belongs to the entry and decides what the localized getters return. It is set
    // after the template is applied and still takes effect.
    places->SetLanguage("de");
    char text[32];
    ASSERT_EQ(places->GetLocalizedGaugeTemplate(text, 32), 0);
    EXPECT_STREQ(text, "Orte-\"drei\"");
    EXPECT_EQ(places->GetLocalizedGaugeTemplate(text, 11), 2);  // 11 bytes and its NUL
    ASSERT_EQ(places->GetLocalizedGaugeName(0, text, 32), 0);
    EXPECT_STREQ(text, "Links");
    ASSERT_EQ(places->GetLocalizedGaugeName(1, text, 32), 0);
    EXPECT_STREQ(text, "Middle");
    std::unique_ptr<TelemetryEntry> none(KinetraApi::CreateTelemetryEntry());
    // Without a template there is no name to localize, and the call is refused.
    EXPECT_EQ(none->GetLocalizedGaugeTemplate(text, 32), 2);

    // A drawn colour's alpha is 255 x transparency x the gauge's alpha,
    // truncated; alpha 0 draws nothing.
    auto entry = Entry("Altitude", 1920, 1080, true);
    // The loaded file is shared between entries, so an offset left by an earlier test would change
    // which altitude is drawn at 30 s.
    entry->SetDataFileSyncOffset(0, 0);
    std::vector<unsigned char> plain(256 * 32 * 4), pixels(plain.size());
    ASSERT_EQ(entry->DrawGauges(plain.data(), 256, 32, 1024, 30, 0, 0, true), 0);
    EXPECT_EQ(plain[3], 255);
    const struct {
        float alpha;
        // 255 x 0.5 = 127.5 is cut to 127, and 255 x 0.2 gives 51. The check allows one step for
        // float error.
        int drawn;
    } alphas[] = {{0.5f, 127}, {0.2f, 51}, {0, 0}};
    for (const auto& a : alphas) {
        ASSERT_EQ(entry->SetGaugeAlpha(0, a.alpha), 0);
        float back = -1;
        entry->GetGaugeAlpha(0, &back);
        EXPECT_EQ(back, a.alpha);
        ASSERT_EQ(entry->DrawGauges(pixels.data(), 256, 32, 1024, 30, 0, 0, true), 0);
        EXPECT_NEAR(pixels[3], a.drawn, 1) << a.alpha;
    }
    // The loop ends with alpha 0, so this looks at that last drawing: the whole buffer is zero,
    // not just the first pixel.
    EXPECT_EQ(pixels, std::vector<unsigned char>(pixels.size(), 0));
    // Alpha goes back to 1 because the selection checks below compare whole buffers with the
    // opaque drawing.
    entry->SetGaugeAlpha(0, 1);

    // The selection frame draws around the gauge, and goes again.
    ASSERT_EQ(entry->SetGaugeSelected(0, GaugeSelectionStyle::Rectangle), 0);
    ASSERT_EQ(entry->DrawGauges(pixels.data(), 256, 32, 1024, 30, 0, 0, true), 0);
    EXPECT_NE(pixels, plain);
    ASSERT_EQ(entry->SetGaugeSelected(0, GaugeSelectionStyle::None), 0);
    ASSERT_EQ(entry->DrawGauges(pixels.data(), 256, 32, 1024, 30, 0, 0, true), 0);
    // Byte equality shows that a deselected gauge is drawn exactly as before, with no trace of the
    // frame.
    EXPECT_EQ(pixels, plain);
    EXPECT_EQ(entry->SetGaugeSelected(1, GaugeSelectionStyle::Rectangle), 2);
    EXPECT_EQ(entry->SetGaugeAlpha(-1, 1), 2);
}

TEST_F(Started, StatisticsFileTimesAndTheProcessWideGpsFilter) {
    auto entry = Entry("Altitude", 1920, 1080, true);
    entry->SetDataFileSyncOffset(0, 0);
    // The track gives no speeds: they come from its positions and times,
    // the fastest as gpsbabel's track filter gives it.
    const std::vector<double> speeds = testing::GpsbabelSpeeds(root->gpx, root->dir.path());
    // Without this guard max_element below would dereference the end of an empty vector.
    ASSERT_FALSE(speeds.empty());
    double min = 7, max = 7, avg = 7;
    EXPECT_EQ(entry->GetMinMaxAvgSpeedMetersPerSecond(&min, &max, &avg), 0);
    EXPECT_NEAR(max, *std::max_element(speeds.begin(), speeds.end()), 0.002);
    EXPECT_EQ(min, -1);
    EXPECT_EQ(avg, -1);
    std::unique_ptr<TelemetryEntry> empty(KinetraApi::CreateTelemetryEntry());
    double distance = 7;
    EXPECT_EQ(entry->GetDistanceTravelled(&distance), 0);
    // With no data files the call reports success yet leaves the output alone, so a caller must
    // initialise the distance itself.
    EXPECT_EQ(distance, 7);
    // Without laps both ends are the time of the last row.
    double start = -1, end = -1;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(entry->FindFastestLap(0, &start, &end), 0);
    ::testing::internal::GetCapturedStdout();
    // 61 points a second apart put the last row at 60 s, and both outputs get that same time.
    EXPECT_NEAR(start, 60, 0.5);
    EXPECT_EQ(start, end);

    double time = -1;
    ASSERT_EQ(entry->SetDataFileTime(0, 12.5), 0);
    ASSERT_EQ(entry->GetDataFileTime(0, &time), 0);
    EXPECT_EQ(time, 12.5);
    // The entry has one file, so index 1 is refused. The getter also sets its output to 0, which
    // is why the earlier 12.5 is gone.
    EXPECT_EQ(entry->SetDataFileTime(1, 1), 2);
    EXPECT_EQ(entry->GetDataFileTime(1, &time), 2);
    EXPECT_EQ(time, 0);

    // The filter is the camera importer's, shared by every entry.
    bool on = false;
    double threshold = 0;
    entry->GetGPSPrecisionFiltering(&on);
    entry->GetGPSPrecisionThreshold(&threshold);
    // The new values are derived from the current ones, so they differ from them whatever the
    // defaults are. Reading them back through another entry proves the sharing.
    ASSERT_EQ(entry->SetGPSPrecisionFiltering(!on), 0);
    ASSERT_EQ(entry->SetGPSPrecisionThreshold(threshold + 1.5), 0);
    bool otherOn = on;
    double otherThreshold = 0;
    ASSERT_EQ(empty->GetGPSPrecisionFiltering(&otherOn), 0);
    ASSERT_EQ(empty->GetGPSPrecisionThreshold(&otherThreshold), 0);
    EXPECT_EQ(otherOn, !on);
    EXPECT_EQ(otherThreshold, threshold + 1.5);
    EXPECT_EQ(PVMFImporter::GetGPSPrecisionFiltering(), !on);
    // The filter outlives this entry and would affect every later import in the process, so the
    // original values are restored.
    entry->SetGPSPrecisionFiltering(on);
    entry->SetGPSPrecisionThreshold(threshold);
    EXPECT_EQ(entry->GetGPSPrecisionFiltering(nullptr), 2);

    // A collection that is not synchronised keeps the row it had.
    std::shared_ptr<TelemetryCollection> collection;
    // What comes back is the entry's live collection, not a snapshot: clearing its synced flag
    // below changes what the entry draws.
    ASSERT_EQ(entry->GetTelemetryCollection(collection), 0);
    std::vector<unsigned char> pixels(256 * 32 * 4);
    ASSERT_EQ(entry->DrawGauges(pixels.data(), 256, 32, 1024, 10, 0, 0, true), 0);
    collection->setSynced(false);
    // At 40 s the track is at 136.4 m, which would fill about 73 px. The expected width is that of
    // 10 s, 109.4 m or about 19 px, because the row is not moved on.
    ASSERT_EQ(entry->DrawGauges(pixels.data(), 256, 32, 1024, 40, 0, 0, true), 0);
    // Switched back before the check, since the loaded file is shared with other entries and would
    // stay frozen for them.
    collection->setSynced(true);
    EXPECT_NEAR(Fill(pixels, 1), 2 * (root->elevation.At(10) - 100), 1);
}

TEST_F(Started, WritesXmlThatReadsBack) {
    std::unique_ptr<TelemetryEntry> blank(KinetraApi::CreateTelemetryEntry());
    std::vector<char> text(4096);
    ::testing::internal::CaptureStdout();
    // Serialize also prints the XML to standard output, so the text is looked for in the captured
    // output as well as in the buffer.
    ASSERT_EQ(blank->Serialize(text.data(), 4096), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("<TelemetryEntry version=\"1.000000\">"),
              std::string::npos);
    kt::TempDir dir;
    kt::writeFile(dir.file("blank.xml"), text.data());
    EXPECT_EQ(testing::XPath(dir.file("blank.xml"), "string(/TelemetryEntry/@version)"), "1.000000");
    EXPECT_EQ(testing::XPath(dir.file("blank.xml"), "count(/TelemetryEntry/DataFiles/*)"), "0");
    // An entry without a template still writes a Template element, so a reader can count on
    // finding one.
    EXPECT_EQ(testing::XPath(dir.file("blank.xml"), "string(/TelemetryEntry/Templates/Template/@enabled)"), "False");

    auto entry = Entry("Altitude", 1920, 1080, true);
    ASSERT_EQ(entry->AddDataFile(root->gpx2.c_str(), nullptr), 0);
    entry->SetDataFileSyncOffset(0, -2.5);
    // Offsets are written with six decimals, so 0.0000004 becomes 0.000000 and reads back as
    // exactly 0. The offset -2.5 survives unchanged.
    entry->SetDataFileSyncOffset(1, 0.0000004);
    entry->SetDataFileSync(1, false);
    entry->SetEnabled(true);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(entry->Serialize(text.data(), 4096), 0);
    ::testing::internal::GetCapturedStdout();
    const std::string xml = text.data();
    // The length without the NUL is one byte too small and is refused.
    EXPECT_EQ(entry->Serialize(text.data(), static_cast<unsigned>(xml.size())), 2);
    kt::writeFile(dir.file("entry.xml"), xml);
    const auto at = [&](const std::string& path) { return testing::XPath(dir.file("entry.xml"), path); };
    EXPECT_EQ(at("string(/TelemetryEntry/DataFiles/DataFiles[1]/@filename)"), root->gpx);
    EXPECT_EQ(at("string(/TelemetryEntry/DataFiles/DataFiles[1]/@offset)"), "-2.500000");
    EXPECT_EQ(at("string(/TelemetryEntry/DataFiles/DataFiles[1]/@syncset)"), "True");
    EXPECT_EQ(at("string(/TelemetryEntry/DataFiles/DataFiles[2]/@offset)"), "0.000000");
    EXPECT_EQ(at("string(/TelemetryEntry/DataFiles/DataFiles[2]/@syncset)"), "False");
    EXPECT_EQ(at("string(/TelemetryEntry/Templates/Template/@name)"), "Altitude");
    EXPECT_EQ(at("string(/TelemetryEntry/Templates/Template/@enabled)"), "True");

    std::unique_ptr<TelemetryEntry> back(KinetraApi::CreateTelemetryEntry());
    ::testing::internal::CaptureStdout();
    // Reading back adds the files by path, in stored order, and applies the template by name. It
    // therefore needs the files in place and the engine started with that template.
    ASSERT_EQ(back->DeSerialize(xml.c_str()), 0);
    ::testing::internal::GetCapturedStdout();
    unsigned count = 0;
    back->GetDataFileCount(&count);
    EXPECT_EQ(count, 2u);
    double offset = 1;
    bool synced = true;
    back->GetDataFileSyncOffset(0, &offset);
    EXPECT_EQ(offset, -2.5);
    back->GetDataFileSyncOffset(1, &offset);
    EXPECT_EQ(offset, 0);
    back->GetDataFileSync(1, &synced);
    EXPECT_FALSE(synced);
    char name[16];
    ASSERT_EQ(back->GetGaugeTemplate(name, 16), 0);
    EXPECT_STREQ(name, "Altitude");
}

TEST_F(Started, DeSerializeRefusesOtherVersionsAndMissingParts) {
    const struct {
        const char* xml;
        int status;
        // Text that must appear in the output. Where it is empty the search matches at position 0,
        // so those cases check just the status and the gauge count.
        const char* log;
    } cases[] = {
        {R"(<TelemetryEntry version="1"><DataFiles/><Templates><Template name=""/></Templates></TelemetryEntry>)", 0,
         ""},
        {R"(<TelemetryEntry version="2"><DataFiles/><Templates><Template name=""/></Templates></TelemetryEntry>)", 1,
         ""},
        {R"(<Other/>)", 1,
         "TelemetryEntryImpl::DeSerialize() caught exception: Missing required node 'TelemetryEntry'"},
        {R"(<TelemetryEntry><DataFiles/></TelemetryEntry>)", 1, "Missing required attribute 'version'"},
        {"<TelemetryEntry version=\"1\"><DataFiles><DataFiles filename=\"/nowhere.gpx\" offset=\"0\" "
         "syncset=\"True\"/></DataFiles><Templates><Template name=\"Altitude\"/></Templates></TelemetryEntry>",
         1, "TelemetryEntryImpl::AddDataFile() caught exception: "},
        {"<TelemetryEntry version=\"1\"><DataFiles/><Templates><Template name=\"Altitude\"/></Templates>"
         "<DataFiles filename=\"/nowhere.gpx\"/></TelemetryEntry>",
         0, ""},
    };
    // Version 1 is the accepted one, and a missing version is an error, not a default. In the last
    // case the DataFiles element with a missing file stands outside the container, so it is
    // ignored and the call succeeds.
    for (const auto& c : cases) {
        std::unique_ptr<TelemetryEntry> entry(KinetraApi::CreateTelemetryEntry());
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(entry->DeSerialize(c.xml), c.status) << c.xml;
        const std::string log = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
        int gauges = -1;
        entry->GetGaugeCount(&gauges);
        // A template counts as applied only when the whole document was accepted. The case with
        // the missing data file names Altitude too, yet must end with no gauges.
        EXPECT_EQ(gauges, c.status == 0 && std::string(c.xml).find("Altitude") != std::string::npos ? 1 : 0) << c.xml;
    }
}

TEST_F(Started, WritesTheJsonObjectOfThePlaylist) {
    auto entry = Entry("Places", 1280, 720);
    ASSERT_EQ(entry->AddDataFile(root->gpx.c_str(), nullptr), 0);
    // 1.25 is exact in binary, so its text is the same in C++ and Python.
    entry->SetDataFileSyncOffset(0, 1.25);
    entry->SetGaugeVisible(2, false);
    entry->SetLanguage("de");
    std::vector<char> text(4096);
    ASSERT_EQ(entry->SerializeJSON(text.data(), 4096), 0);
    const std::string json = text.data();
    EXPECT_EQ(json.find(' '), std::string::npos);
    // As with the XML form, the buffer needs room for the NUL. The second size is shorter than the
    // track's path alone, so the text cannot fit by a wide margin.
    EXPECT_EQ(entry->SerializeJSON(text.data(), static_cast<unsigned>(json.size())), 2);
    EXPECT_EQ(entry->SerializeJSON(text.data(), static_cast<unsigned>(root->gpx.size())), 2);
    // Positions are taken from the entry and not worked out again, so this test checks how they
    // are written and leaves their placement to the other test.
    float x[3], y[3];
    for (int i = 0; i < 3; ++i)
        entry->GetGaugePosition(i, &x[i], &y[i]);
    // The expected lines also fix the types: version is a number, while enabled is the string
    // "false" and a gauge's visible below is a real boolean.
    std::string expected =
        "/telemetry_entry/version int 1\n/telemetry_entry/template_name str Places\n"
        "/telemetry_entry/language str de\n/telemetry_entry/files[0]/version int 1\n"
        "/telemetry_entry/files[0]/file_name str " +
        root->gpx +
        "\n"
        "/telemetry_entry/files[0]/file_offset_seconds float 1.25\n/telemetry_entry/enabled str false\n";
    const char* names[] = {"Left", "Middle", "Right"};
    // Python's shortest text of the double.
    const auto number = [](float v) {
        std::ostringstream text;
        text.precision(17);
        text << static_cast<double>(v);
        return kt::run({"python3", "-c", "print(float('" + text.str() + "'))"}).out;
    };
    for (int i = 0; i < 3; ++i) {
        const std::string at = "/telemetry_entry/gauges[" + std::to_string(i) + "]/";
        expected += at + "gauge_name str " + names[i] + "\n" + at + "pos_x float " + number(x[i]);
        expected += at + "pos_y float " + number(y[i]);
        expected += at + "scale float 1.0\n" + at + "visible bool " + (i == 2 ? "False" : "True") + "\n";
    }
    EXPECT_EQ(ReadJson(json), expected);

    // A position JSON cannot hold fails the whole text: RapidJSON's writer
    // refuses the number but not the rest, which would leave ,"pos_x":, in
    // a text reported as written.
    entry->SetGaugePosition(1, std::nanf(""), 0);
    text.assign(text.size(), '#');
    ::testing::internal::CaptureStdout();
    const int status = entry->SerializeJSON(text.data(), 4096);
    const std::string log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_NE(log.find("TelemetryEntryImpl::SerializeJson() caught exception: "), std::string::npos) << log;
    // The marker must still be there: the caller's buffer is filled only once the text is
    // complete, and a failure leaves no fragment behind.
    EXPECT_EQ(text[0], '#') << text.data();
}

TEST_F(Started, DrawsIntoAFramebufferAsIntoABuffer) {
    // An alpha channel is asked for because the comparison below covers all four bytes of a pixel.
    const int attributes[] = {KGL_PFA_OPENGL_PROFILE, KGL_PROFILE_3_2_CORE, KGL_PFA_ALPHA_SIZE, 8, KGL_PFA_END};
    kgl_pixel_format* format = nullptr;
    ASSERT_EQ(kgl_choose_pixel_format(attributes, &format), KGL_OK);
    kgl_context* context = nullptr;
    ASSERT_EQ(kgl_context_create(format, nullptr, &context), KGL_OK);
    kgl_pixel_format_destroy(format);
    // OpenGL calls act on the thread's current context, so this has to come before the first gl
    // call.
    ASSERT_EQ(kgl_set_current_context(context), KGL_OK);
    GLuint texture = 0, fbo = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // The texture has the size of the buffer drawn for comparison. It is allocated without
    // contents, so the drawing has to clear it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 256, 32, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

    auto entry = Entry("Altitude", 1920, 1080, true);
    entry->SetDataFileSyncOffset(0, 0);  // the loaded file is shared with the other tests' entries
    // A negative framebuffer name is refused before drawing. The context is current and the other
    // arguments are valid, so nothing else explains the 2.
    EXPECT_EQ(entry->DrawGauges(-1, 256, 32, 10, 0, 0, true), 2);
    ASSERT_EQ(entry->DrawGauges(static_cast<int>(fbo), 256, 32, 10, 0, 0, true), 0);
    std::vector<unsigned char> gl(256 * 32 * 4), buffer(256 * 32 * 4);
    // Bound again for reading, so the result does not depend on which framebuffer the drawing left
    // bound.
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    // BGRA matches the byte order of the buffer form. Reading starts at GL row 0, and comparing
    // index by index therefore also requires that row to be the picture's top row.
    glReadPixels(0, 0, 256, 32, GL_BGRA, GL_UNSIGNED_BYTE, gl.data());
    ASSERT_EQ(entry->DrawGauges(buffer.data(), 256, 32, 1024, 10, 0, 0, true), 0);
    int worst = 0;
    for (std::size_t i = 0; i < gl.size(); ++i)
        worst = std::max(worst, std::abs(int(gl[i]) - int(buffer[i])));
    EXPECT_LE(worst, 1);
    EXPECT_NEAR(Fill(gl, 1), 2 * (root->elevation.At(10) - 100), 1);

    // The GL objects go while their context is still current; afterwards the context is detached
    // from the thread and then released.
    glDeleteFramebuffers(1, &fbo);
    glDeleteTextures(1, &texture);
    kgl_set_current_context(nullptr);
    kgl_context_release(context);
}

TEST_F(Started, ShutsDownOnce) {
    // The first shutdown succeeds. The second finds the engine down and reports 2, the same answer
    // as before the first start.
    EXPECT_EQ(KinetraApi::Shutdown(), 0);
    EXPECT_EQ(KinetraApi::Shutdown(), 2);
    std::string json;
    // After shutdown the template list still answers with 0 but is empty, whereas creating an
    // entry fails. An empty list alone therefore does not tell a caller that the engine is down.
    EXPECT_EQ(KinetraApi::GetGaugeTemplateListJSON("en", json), 0);
    EXPECT_EQ(json, "[]");
    EXPECT_EQ(KinetraApi::CreateTelemetryEntry(), nullptr);

    // And starts again with everything loaded once more.
    ::testing::internal::CaptureStdout();
    // The suite's set-up runs once before its first test, so the engine has to be started again
    // here for this test and for whatever runs after it.
    ASSERT_EQ(KinetraApi::Initialize(root->dir.path().c_str(), false), 0);
    ::testing::internal::GetCapturedStdout();
    unsigned count = 0;
    KinetraApi::GetGaugeTemplateListCount(&count);
    EXPECT_EQ(count, 4u);
    auto entry = Entry("Altitude", 1920, 1080, true);
    std::vector<unsigned char> pixels(256 * 32 * 4);
    // Drawing a bar bound to the track shows that templates, gauges and data import work after the
    // restart, not just the template count.
    ASSERT_EQ(entry->DrawGauges(pixels.data(), 256, 32, 1024, 10, 0, 0, true), 0);
    EXPECT_NEAR(Fill(pixels, 1), 2 * (root->elevation.At(10) - 100), 1);
}

// Registered by the global below, whose initializer runs before main. gtest takes ownership of the
// object, so nothing here deletes it.
class RootEnvironment : public ::testing::Environment {
public:
    // The folder is built here and not during static initialization, because building it writes
    // files, runs other programs and uses EXPECT, which need gtest to be running.
    void SetUp() override { root = new DataRoot(); }
    void TearDown() override {
        delete root;
        // Back to null, so the check in SetUpTestSuite would catch use of the folder after it is
        // gone.
        root = nullptr;
    }
};
::testing::Environment* const kRoot = ::testing::AddGlobalTestEnvironment(new RootEnvironment());

}  // namespace
}  // namespace Kinetra
