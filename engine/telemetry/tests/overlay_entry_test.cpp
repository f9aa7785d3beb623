// The engine's overlay handle over a started overlay engine: the forwarded
// operations against the overlay engine's own entry, the change stamp,
// copies, choosing a dial by the track's top speed, the stored form of an
// overlay naming data files on long paths (read back by xmllint and by a
// fresh entry), the JSON form read by Python, drawing formats, and the video
// entries' overlays made through the maker the telemetry module installs.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "OverlayFixtures.h"
#include "kavro/entries/SXMediaPlayerPlayListEntryVisualVideo.h"
#include "kavro/playlist/SXMediaPlayerSerializationObject.h"
#include "kavro/render/SXMediaPlayerImage.h"

namespace {

using namespace SXMediaPlayerError;
using namespace overlaytest;
using Entry = SXMediaPlayerTelemetryEntry;
using Node = SXMediaPlayerSerializationObject;
using Status = SXMediaPlayerError::Type;
namespace E = SXMediaPlayerEnums;

TEST(OverlayEntry, ForwardsAndRenewsTheStampOnChanges) {
    std::unique_ptr<Entry> e = RideOverlay();
    ASSERT_TRUE(e);
    unsigned int count = 0;
    EXPECT_EQ(e->GetNumberOfTelemetryEntryFiles(&count), ERROR_OKAY);
    EXPECT_EQ(count, 1u);
    std::string text;
    EXPECT_EQ(e->GetTelemetryEntryFileName(0, &text), ERROR_OKAY);
    EXPECT_EQ(text, StartedOverlayEngine().gpx);
    EXPECT_EQ(e->GetTelemetryEntryFileName(1, &text), ERROR_INVALID_OP);
    EXPECT_EQ(e->GetTelemetryEntryTemplate(&text), ERROR_OKAY);
    EXPECT_EQ(text, "Ride");
    double seconds = 0;
    EXPECT_EQ(e->GetTelemetryEntryDuration(0, &seconds), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(seconds, kTrackPoints - 1);
    int readout = -1;
    EXPECT_EQ(e->GetTelemetryEntryGaugeIndexByName("Readout", &readout), ERROR_OKAY);
    EXPECT_EQ(readout, 2);

    // Changes of the overlay's data, language, resolution and template give
    // a new stamp; gauge edits and reads keep it.
    struct Change {
        const char* what;
        std::function<Status()> run;
        bool renews;
    };
    const Change changes[] = {
        {"offset", [&] { return e->SetTelemetryEntryFileOffset(0, 2.5); }, true},
        {"language", [&] { return e->SetTelemetryEntryLanguage("de"); }, true},
        {"resolution", [&] { return e->SetTelemetryEntryResolution(1280, 720); }, true},
        {"scaled", [&] { return e->SetTelemetryEntryResolution(1280, 720, 1920, 1080); }, true},
        {"template", [&] { return e->ApplyTelemetryEntryTemplate("Ride"); }, true},
        {"position", [&] { return e->SetTelemetryEntryGaugePosition(readout, 700, 50); }, false},
        {"scale", [&] { return e->SetTelemetryEntryGaugeScale(readout, 2, true); }, false},
        {"visible", [&] { return e->SetTelemetryEntryGaugeVisible(readout, false); }, false},
        {"alpha", [&] { return e->SetTelemetryEntryGaugeAlpha(readout, 0.25); }, false},
        {"selected",
         [&] { return e->SetTelemetryEntryGaugeSelected(readout, E::TELEMETRYGAUGESELECTION_SCALABLE_FRAME); }, false},
        {"configured", [&] { return e->ConfigureTelemetryEntry(); }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const std::string before = e->GUIDString();
        EXPECT_EQ(c.run(), ERROR_OKAY);
        EXPECT_EQ(e->GUIDString() != before, c.renews);
    }
    double offset = 0;
    EXPECT_EQ(e->GetTelemetryEntryFileOffset(0, &offset), ERROR_OKAY);
    EXPECT_EQ(offset, 2.5);
    std::string language;
    EXPECT_EQ(e->GetTelemetryEntryLanguage(language), ERROR_OKAY);
    EXPECT_EQ(language, "de");
    float x = 0, y = 0;
    EXPECT_EQ(e->GetTelemetryEntryGaugePosition(readout, &x, &y), ERROR_OKAY);
    EXPECT_EQ(x, 700);
    EXPECT_EQ(y, 50);
    double alpha = 0;
    EXPECT_EQ(e->GetTelemetryEntryGaugeAlpha(readout, &alpha), ERROR_OKAY);
    EXPECT_DOUBLE_EQ(alpha, 0.25);
    // A refused index reads -1 with 4.
    EXPECT_EQ(e->GetTelemetryEntryGaugeAlpha(17, &alpha), ERROR_INVALID_OP);
    EXPECT_EQ(alpha, -1);
    EXPECT_EQ(e->GetTelemetryEntryGaugeAlpha(0, nullptr), ERROR_INVALID_OBJECT);
    EXPECT_EQ(e->SetTelemetryEntryGaugeScale(17, 2, false), ERROR_INVALID_OP);
    // Selection styles other than 0 to 2 clear the selection.
    EXPECT_EQ(e->SetTelemetryEntryGaugeSelected(readout, E::TelemetryEntryGaugeSelectionStyle(5)), ERROR_OKAY);

    const std::string before = e->GUIDString();
    EXPECT_EQ(e->DeleteFileFromTelemetryEntry(0), ERROR_OKAY);
    EXPECT_NE(e->GUIDString(), before);
    EXPECT_EQ(e->GetNumberOfTelemetryEntryFiles(&count), ERROR_OKAY);
    EXPECT_EQ(count, 0u);
    // A file that does not load still renews the stamp.
    const std::string loaded = e->GUIDString();
    unsigned int index = 0;
    EXPECT_EQ(e->AddFileToTelemetryEntry(StartedOverlayEngine().dir.file("missing.gpx"), &index), ERROR_INVALID_OP);
    EXPECT_NE(e->GUIDString(), loaded);
}

TEST(OverlayEntry, CopiesCarryTheStampAndShareGaugesWhenShallow) {
    std::unique_ptr<Entry> e = RideOverlay();
    int readout = -1;
    ASSERT_EQ(e->GetTelemetryEntryGaugeIndexByName("Readout", &readout), ERROR_OKAY);
    std::unique_ptr<Entry> shallow(Entry::Copy(e.get(), false, false)), deep(Entry::Copy(e.get(), true, true));
    ASSERT_TRUE(shallow);
    ASSERT_TRUE(deep);
    EXPECT_EQ(shallow->GUIDString(), e->GUIDString());
    EXPECT_EQ(deep->GUIDString(), e->GUIDString());
    ASSERT_EQ(e->SetTelemetryEntryGaugePosition(readout, 333, 44), ERROR_OKAY);
    float x = 0, y = 0;
    EXPECT_EQ(shallow->GetTelemetryEntryGaugePosition(readout, &x, &y), ERROR_OKAY);
    EXPECT_EQ(x, 333);
    EXPECT_EQ(deep->GetTelemetryEntryGaugePosition(readout, &x, &y), ERROR_OKAY);
    EXPECT_EQ(x, 800);
    std::unique_ptr<Entry> empty(Entry::Create());
    EXPECT_EQ(Entry::Copy(empty.get(), false, false), nullptr);
}

// The track's top speed is 129.6 km/h (80.5 mph). Among several dials of
// the units the one whose range (its number plus 15 %) is the smallest above
// the top speed is applied; without one, the largest range.
TEST(OverlayEntry, ChoosesTheDialThatReachesTheTopSpeed) {
    std::unique_ptr<Entry> e = RideOverlay();
    double minimum = 0, maximum = 0, average = 0;
    ASSERT_EQ(e->GetTelemetryEntryMinMaxAvgSpeed(&minimum, &maximum, &average), ERROR_OKAY);
    // Between the ranges of 100 (115) and 150 (172) km/h, above both
    // imperial dials (34 and 57 mph).
    ASSERT_GT(maximum * 3.6, 115);
    ASSERT_LT(maximum * 3.6, 172);
    EXPECT_EQ(e->GetTelemetryEntryMinMaxAvgSpeed(nullptr, &maximum, &average), ERROR_INVALID_OBJECT);
    const struct {
        const char* name;
        const char* units;
        bool bySpeed;
        Status result;
        const char* applied;
    } cases[] = {
        // 100 (115) is nearest, but only 150 (172) reaches the top speed.
        {"Race", "metric", true, ERROR_OKAY, "Race_Metric_150"},
        {"Race", "METRIC", false, ERROR_OKAY, "Race_Metric_100"},
        {"Race", "imperial", true, ERROR_OKAY, "Race_Imperial_50"},
        {"Race_Imperial_30", "metric", true, ERROR_OKAY, "Race_Imperial_30"},
        {"Ride", "metric", true, ERROR_OKAY, "Ride"},
        {"Rally", "metric", true, ERROR_INVALID_OP, "Ride"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.units);
        ASSERT_EQ(e->ApplyTelemetryEntryTemplate("Ride"), ERROR_OKAY);
        const std::string stamp = e->GUIDString();
        EXPECT_EQ(e->ApplyTelemetryEntryTemplate(c.name, c.units, c.bySpeed), c.result);
        EXPECT_EQ(e->GUIDString(), stamp);
        std::string applied;
        EXPECT_EQ(e->GetTelemetryEntryTemplate(&applied), ERROR_OKAY);
        EXPECT_EQ(applied, c.applied);
    }
    // Without speed data the first dial of the units is applied.
    std::unique_ptr<Entry> still(Entry::Create());
    EXPECT_EQ(still->ApplyTelemetryEntryTemplate("Race", "metric", true), ERROR_INVALID_OBJECT);
}

// An overlay naming data files on long paths is stored whole: xmllint reads
// back every file name, and a fresh entry reads the same overlay.
TEST(OverlayEntry, StoredFormKeepsLongPathsAndReadsBack) {
    DataFolder& data = StartedOverlayEngine();
    std::unique_ptr<Entry> e(Entry::Create());
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        std::string folder = data.dir.path();
        for (int level = 0; level < 3; ++level) {
            folder += "/" + std::string(200, char('a' + i)) + std::to_string(level);
            mkdir(folder.c_str(), 0755);
        }
        paths.push_back(folder + "/ride.gpx");
        kt::run({"cp", data.gpx, paths.back()});
        unsigned int index = 0;
        ASSERT_EQ(e->AddFileToTelemetryEntry(paths.back(), &index), ERROR_OKAY);
        EXPECT_EQ(index, unsigned(i));
    }
    ASSERT_EQ(e->ApplyTelemetryEntryTemplate("Ride"), ERROR_OKAY);
    std::string name;
    EXPECT_EQ(e->GetTelemetryEntryFileName(3, &name), ERROR_OKAY);
    EXPECT_EQ(name, paths[3]);

    std::unique_ptr<Node> node(Node::Create());
    ASSERT_EQ(e->Serialize(node.get()), ERROR_OKAY);
    EXPECT_EQ(node->GetSerializedClassName(), "SXMediaPlayerTelemetryEntry");
    Node::PropertyMap map;
    ASSERT_EQ(node->GetMap(&map), ERROR_OKAY);
    ASSERT_EQ(map.count("XMLString"), 1u);
    std::string xml;
    ASSERT_EQ(map["XMLString"]->GetString(&xml), ERROR_OKAY);
    EXPECT_GT(xml.size(), 2500u);
    const std::string file = data.dir.file("stored.xml");
    kt::writeFile(file, xml);
    const auto listed = kt::run({"xmllint", "--xpath", "//@*", file});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    for (const std::string& path : paths)
        EXPECT_NE(listed.out.find(path), std::string::npos) << path;

    std::unique_ptr<Entry> back(Entry::Create(node.get()));
    ASSERT_TRUE(back);
    unsigned int count = 0;
    EXPECT_EQ(back->GetNumberOfTelemetryEntryFiles(&count), ERROR_OKAY);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(back->GetTelemetryEntryTemplate(&name), ERROR_OKAY);
    EXPECT_EQ(name, "Ride");
    std::string json, backJson;
    EXPECT_EQ(e->GetTelemetryEntryJSON(json), ERROR_OKAY);
    EXPECT_EQ(back->GetTelemetryEntryJSON(backJson), ERROR_OKAY);
    EXPECT_EQ(backJson, json);

    // The JSON form is whole too, past the old 8192-byte limit.
    for (int i = 0; i < 8; ++i)
        ASSERT_EQ(e->AddFileToTelemetryEntry(paths[size_t(i) % paths.size()], nullptr), ERROR_OKAY);
    ASSERT_EQ(e->GetTelemetryEntryJSON(json), ERROR_OKAY);
    EXPECT_GT(json.size(), 8192u);
    const std::string jsonFile = data.dir.file("overlay.json");
    kt::writeFile(jsonFile, json);
    const auto parsed = kt::run({"python3", "-c",
                                 "import json,sys; d=json.load(open(sys.argv[1]))['telemetry_entry']; "
                                 "print(len(d['files']), d['template_name'])",
                                 jsonFile});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    EXPECT_EQ(parsed.out, "12 Ride\n");

    // A stored overlay that is not text, and one under a node of another
    // kind, are refused.
    std::unique_ptr<Node> empty(Node::Create());
    EXPECT_EQ(back->Deserialize(empty.get()), ERROR_OP_FAILED);
    EXPECT_EQ(e->Serialize(nullptr), ERROR_INVALID_ARG);
}

// Only four 8-bit channels in the order blue, green, red, alpha are drawn;
// every draw of an image, drawn or refused, prints its time.
TEST(OverlayEntry, DrawsOnlyEightBitBGRAAndPrintsEachDrawsTime) {
    std::unique_ptr<Entry> e = RideOverlay();
    SXMediaPlayerImage rgba, bgra;
    ASSERT_EQ(rgba.Alloc(64, 32, E::COLORSPACE_RGBA, E::BITDEPTH_8, 1), ERROR_OKAY);
    ASSERT_EQ(bgra.Alloc(kWidth, kHeight, E::COLORSPACE_BGRA, E::BITDEPTH_8, 1), ERROR_OKAY);
    ASSERT_EQ(bgra.FillWithNormalizedRGB(0, 0, 0, 0), ERROR_OKAY);
    testing::internal::CaptureStdout();
    EXPECT_EQ(e->RenderTelemetryEntry(&rgba, 0, 0, 0), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(e->RenderTelemetryEntry(&rgba, 40, 0, 0), ERROR_UNIMPLEMENTED);
    EXPECT_EQ(e->RenderTelemetryEntry(nullptr, 0, 0, 0), ERROR_INVALID_ARG);
    EXPECT_EQ(e->RenderTelemetryEntry(&bgra, 30000, 0, 0), ERROR_OKAY);
    std::unique_ptr<Entry> none(Entry::Create());
    EXPECT_EQ(none->RenderTelemetryEntry(&bgra, 0, 0, 0), ERROR_INVALID_OBJECT);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(DrawsIn(printed), 3) << printed;
    // The panel's translucent fill, premultiplied: blue 200 at half opacity.
    const uint8_t* pixel = bgra.Buffer() + (size_t(120) * kWidth + 150) * 4;
    EXPECT_NEAR(pixel[0], 100, 1);
    EXPECT_NEAR(pixel[3], 127, 1);
}

// The video entries' overlays are made only by the maker the telemetry module
// installs before main: installed, a clip's data file makes an overlay of the
// module's entries, which is stored with the clip and read back; uninstalled,
// a clip takes no data file and reads its stored overlay back as none, while
// an overlay already held still answers and copies; installed again, the
// stored overlay reads back whole.
TEST(OverlayEntry, VideoEntriesMakeTheirOverlaysThroughTheInstalledMaker) {
    using Video = SXMediaPlayerPlayListEntryVisualVideo;
    DataFolder& data = StartedOverlayEngine();
    const auto clip = [] { return std::unique_ptr<Video>(Video::Create("clip.mp4", 300, 30000, 1001)); };
    const auto files = [](Video* video) {
        unsigned int count = 0;
        std::string name;
        const Status status = video->GetNumberOfTelemetryEntryFiles(&count);
        if (status == ERROR_OKAY && count > 0)
            video->GetTelemetryEntryFileName(0, &name);
        return std::make_tuple(status, count, name);
    };
    const auto noOverlay = std::make_tuple(ERROR_INVALID_OBJECT, 0u, std::string());
    const auto oneFile = std::make_tuple(ERROR_OKAY, 1u, data.gpx);

    std::unique_ptr<Video> held = clip();
    unsigned int index = 9;
    ASSERT_EQ(held->AddFileToTelemetryEntry(data.gpx, &index), ERROR_OKAY);
    EXPECT_EQ(index, 0u);
    EXPECT_EQ(files(held.get()), oneFile);
    ASSERT_EQ(held->ApplyTelemetryEntryTemplate("Ride"), ERROR_OKAY);
    std::unique_ptr<SXMediaPlayerTelemetryOverlay> copy(held->TelemetryEntryDeepCopy(true, false));
    EXPECT_NE(dynamic_cast<Entry*>(copy.get()), nullptr);
    std::unique_ptr<Node> stored(Node::Create());
    ASSERT_EQ(held->Serialize(stored.get()), ERROR_OKAY);

    struct Reinstall {
        ~Reinstall() { Entry::InstallTelemetryOverlayMaker(); }
    } reinstall;
    SXMediaPlayerTelemetryOverlay::InstallMaker(nullptr);
    EXPECT_EQ(SXMediaPlayerTelemetryOverlay::Make(), nullptr);
    EXPECT_EQ(SXMediaPlayerTelemetryOverlay::Make(stored.get()), nullptr);
    std::unique_ptr<Video> bare = clip();
    EXPECT_EQ(bare->AddFileToTelemetryEntry(data.gpx, &index), ERROR_INVALID_OP);
    EXPECT_EQ(files(bare.get()), noOverlay);
    EXPECT_FALSE(bare->TelemetryRenderingIsEnabled());
    EXPECT_EQ(bare->TelemetryEntryDeepCopy(false, false), nullptr);
    std::string text;
    EXPECT_EQ(bare->GetTelemetryEntryJSON(text), ERROR_INVALID_OBJECT);
    EXPECT_EQ(bare->DeleteFileFromTelemetryEntry(0), ERROR_OKAY);
    std::unique_ptr<Video> readBare = clip();
    EXPECT_EQ(readBare->Deserialize(stored.get()), ERROR_OKAY);
    EXPECT_EQ(files(readBare.get()), noOverlay);
    EXPECT_FALSE(readBare->TelemetryRenderingIsEnabled());
    // What is held needs no maker: its edits, copies and stored form.
    EXPECT_EQ(files(held.get()), oneFile);
    EXPECT_TRUE(held->TelemetryRenderingIsEnabled());
    std::unique_ptr<Video> heldCopy(new Video(*held));
    EXPECT_EQ(files(heldCopy.get()), oneFile);

    Entry::InstallTelemetryOverlayMaker();
    std::unique_ptr<Video> read = clip();
    ASSERT_EQ(read->Deserialize(stored.get()), ERROR_OKAY);
    EXPECT_EQ(files(read.get()), oneFile);
    std::string name;
    EXPECT_EQ(read->GetTelemetryEntryTemplate(&name), ERROR_OKAY);
    EXPECT_EQ(name, "Ride");
    EXPECT_TRUE(read->TelemetryRenderingIsEnabled());
}

}  // namespace
