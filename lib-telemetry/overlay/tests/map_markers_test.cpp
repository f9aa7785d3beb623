// Position markers: the dot at its numbers and without data, the parent
// checks of Configure and CanBeChildOf; on a gpsbabel loop the dot's
// centroid against the position projected by cs2cs and fitted by Python
// with numpy, also for the fastest lap at the same position; a position
// picture made by ffmpeg turned by gpsbabel's course, and one at the
// numbers; the picture sizes the drawing layer refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Frame.h"
#include "GaugeFolders.h"
#include "MapFixtures.h"
#include "ShippedDataEnvironment.h"
#include "TestBox.h"
#include "WrittenXml.h"
#include "kavro/overlay/Gauge.h"
#include "kavro/overlay/MapMarkers.h"
#include "kavro/overlay/Maps.h"
#include "kavro/telemetry_data/KTException.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using map_test::Fresh;
using map_test::Loop;
using overlay_test::Frame;
using overlay_test::Pixel;

constexpr double kPi = 3.14159265358979323846;

std::string ConfigureError(Component& c, const CollectionList& collections = {}) {
    try {
        c.Configure(1, map_test::PositionInputs(), collections, "en");
    } catch (const KTException& e) {
        return e.what();
    }
    return "";
}

// A map of the size with no visible track (its margin is the pen's 2 px).
std::shared_ptr<MapComponent> HiddenTrackMap(float width, float height) {
    auto map = Fresh<MapComponent>();
    map->setWidth(width);
    map->setHeight(height);
    map->getEvenPenSettings()->SetToDefaults(2, Color::Transparent);
    return map;
}

std::unique_ptr<Frame> Drawn(Component& c, const CollectionList& collections, int width, int height) {
    auto frame = std::make_unique<Frame>(width, height);
    c.Draw(frame->g(), 0, 0, collections, false);
    frame->finish();
    return frame;
}

TEST(MapDot, AtTheNumbersAndWithoutData) {
    // x from 0 to 200, y from 0 to 100, the current position (200, 100):
    // map position (98, 74), so a dot of radius 2 fills (96, 24) to (100,
    // 28).
    const auto c = map_test::Table({0, 50, 100, 150, 200}, {0, 25, 50, 75, 100});
    c->setCurrentTime(4);
    auto map = HiddenTrackMap(100, 100);
    auto dot = Fresh<MapDot>();
    map->AddChild(dot);
    map->Configure(1, map_test::PositionInputs(), {c}, "en");
    EXPECT_EQ(dot->getWidth(), 100);
    EXPECT_EQ(dot->getHeight(), 100);
    const Frame::Box at = Drawn(*map, {c}, 110, 110)->ink(127);
    EXPECT_EQ(at.left, 96);
    EXPECT_EQ(at.top, 24);
    EXPECT_EQ(at.right, 100);
    EXPECT_EQ(at.bottom, 28);

    // Without data the dot sits at its centre: (48, 48), 4 x 4.
    map->Configure(1, {}, {}, "en");
    const Frame::Box centre = Drawn(*map, {}, 110, 110)->ink(127);
    EXPECT_EQ(centre.left, 48);
    EXPECT_EQ(centre.top, 48);
    EXPECT_EQ(centre.right, 52);
    EXPECT_EQ(centre.bottom, 52);

    // A data file index past the overlay's files is no data.
    auto elsewhere =
        std::make_shared<Input>("X", DataProfileManager::getSingleton().GetDataType("GPS", "GPS X (ft)"), false);
    elsewhere->Configure(std::make_shared<InputMapping>("X", 7, "", false));
    InputList inputs = map_test::PositionInputs();
    inputs[0] = elsewhere;
    auto far = Fresh<MapDot>();
    map->AddChild(far);
    map->Configure(1, inputs, {c}, "en");
    EXPECT_FALSE(Drawn(*map, {c}, 110, 110)->ink().empty);

    // Resizing scales the radius by the size factor.
    dot->ResizeToRect(RectangleF{0, 0, 10, 10}, 1, 1, 0.5);
    EXPECT_FLOAT_EQ(dot->getRadius(), 1);
}

TEST(MapMarkers, ParentChecks) {
    GraphicsFactory::Initialize(false);
    const std::string dotReason = "A Map Position Dot component can only exist as a child of a Map component.";
    const std::string imageReason = "A Map Position Image component can only exist as a child of a Map component.";
    const auto c = map_test::Table({0, 10, 20}, {0, 20, 10});
    c->setCurrentTime(1);
    auto box = overlay_test::Box(0, 0, 100, 100);
    auto map = Fresh<MapComponent>();
    auto path = Fresh<PathMapComponent>();
    auto geo = std::make_shared<GeoMapComponent>();
    geo->SetDefaults();
    geo->setWidth(80);
    geo->setHeight(60);
    std::string reason = "stale";

    // A dot belongs under a map of the track, a map or a path map (the
    // library's track map draws it where the ride is).
    auto pathDot = Fresh<MapDot>();
    path->AddChild(pathDot);
    EXPECT_EQ(ConfigureError(*path, {c}), "");
    EXPECT_TRUE(pathDot->CanBeChildOf(path.get(), reason));
    EXPECT_EQ(reason, "");
    // Under a geo map it may sit, but it is drawn as without data.
    for (const std::shared_ptr<Component>& parent : std::vector<std::shared_ptr<Component>>{geo}) {
        auto dot = Fresh<MapDot>();
        parent->AddChild(dot);
        EXPECT_EQ(ConfigureError(*parent, {c}), "");
        EXPECT_FALSE(dot->CanBeChildOf(map.get(), reason));
        EXPECT_EQ(reason, dotReason);
        // Drawn as without data: at its own centre.
        Frame frame(120, 120);
        dot->Draw(frame.g(), 0, 0, {c}, false);
        frame.finish();
        const Frame::Box ink = frame.ink(127);
        EXPECT_EQ(ink.left, dot->getWidth() / 2 - 2);
        EXPECT_EQ(ink.top, dot->getHeight() / 2 - 2);
    }
    auto strayDot = Fresh<MapDot>();
    box->AddChild(strayDot);
    EXPECT_EQ(ConfigureError(*box), "A Map Dot may only exist as a child of a MapGauge.");

    // A position picture only under a map.
    for (const std::shared_ptr<Component>& parent :
         std::vector<std::shared_ptr<Component>>{Fresh<PathMapComponent>(), overlay_test::Box(0, 0, 9, 9)}) {
        auto image = Fresh<MapPositionImage>();
        parent->AddChild(image);
        EXPECT_EQ(ConfigureError(*parent), "A Map Position Image may only exist as a child of a MapGauge.");
        EXPECT_FALSE(image->CanBeChildOf(map.get(), reason));
        EXPECT_EQ(reason, imageReason);
    }
    auto image = Fresh<MapPositionImage>();
    auto dot = Fresh<MapDot>();
    map->AddChild(image);
    map->AddChild(dot);
    EXPECT_EQ(ConfigureError(*map, {c}), "");
    // The present parent counts, not the one asked about: moving out of a
    // map is not refused while the marker is still in it.
    reason = "stale";
    EXPECT_TRUE(dot->CanBeChildOf(box.get(), reason));
    EXPECT_EQ(reason, "");
    EXPECT_TRUE(image->CanBeChildOf(nullptr, reason));
    EXPECT_EQ(reason, "");
}

// The projected screen position at t of a map of 200 x 150 at (0, 0).
PointF Projected(double t) {
    return map_test::FitInPython(map_test::LoopFit(200, 150, 2, 0, 0), {Loop().At(t)}).at(0);
}

TEST(MapDot, FollowsTheGpsbabelLoop) {
    const map_test::LoopTrack& loop = Loop();
    ASSERT_TRUE(loop.collection) << "gpsbabel or cs2cs failed";
    TelemetryCollectionImpl& c = *loop.collection;
    c.setLapToDraw(0);
    const CollectionList collections{loop.collection};
    auto map = Fresh<MapComponent>();
    map->setWidth(200);
    map->setHeight(150);
    map->getEvenPenSettings()->SetToDefaults(2, Color(255, 0, 255, 0));
    auto dot = Fresh<MapDot>();
    dot->setRadius(3);
    map->AddChild(dot);
    const auto red = [](const Pixel& p) { return p.r; };
    for (const bool fastest : {false, true}) {
        SCOPED_TRACE(fastest ? "fastest lap at the same position" : "current position");
        map->Configure(1, map_test::PositionInputs(fastest), collections, "en");
        for (const double t : {12.3, 47.0, 101.7, 170.25}) {
            SCOPED_TRACE(t);
            c.setCurrentTime(t);
            const PointF centre = map_test::InkCentre(*Drawn(*map, collections, 220, 170), red);
            const PointF expected = Projected(t);
            // The fastest lap passes the same place within a row's travel.
            EXPECT_LE(std::hypot(centre.x - expected.x, centre.y - expected.y), fastest ? 1.5 : 1.0);
        }
    }
}

// Writes a picture of an arrow pointing up, by ffmpeg's drawbox: a head of
// 24 x 12 on a shaft of 8 x 36, red on transparent (24 x 48; drawbox
// leaves alpha alone, so geq makes the red opaque). Its ink lies
// 6 px from the centre towards the head.
bool WriteArrow(const std::string& path) {
    return kt::ffmpeg({"-f", "lavfi", "-i",
                       "color=c=black:s=24x48,format=rgba,drawbox=x=0:y=0:w=24:h=12:color=red:t=fill,"
                       "drawbox=x=8:y=12:w=8:h=36:color=red:t=fill,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='r(X,Y)'",
                       "-frames:v", "1", "-pix_fmt", "rgba", path});
}

// The direction (degrees, clockwise from +x) of the principal axis of the
// red-weighted pixels, pointing from `pivot` towards their centroid.
double Pointing(const Frame& frame, const PointF& pivot, PointF& centroid) {
    const auto red = [](const Pixel& p) { return p.r; };
    centroid = map_test::InkCentre(frame, red);
    double cxx = 0, cyy = 0, cxy = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            const double w = red(frame.at(x, y));
            const double dx = x + 0.5 - centroid.x, dy = y + 0.5 - centroid.y;
            cxx += w * dx * dx;
            cyy += w * dy * dy;
            cxy += w * dx * dy;
        }
    }
    double a = 0.5 * std::atan2(2 * cxy, cxx - cyy);
    if (std::cos(a) * (centroid.x - pivot.x) + std::sin(a) * (centroid.y - pivot.y) < 0) {
        a += kPi;
    }
    return a * 180 / kPi;
}

TEST(MapPositionImage, TurnedByTheGpsbabelCourse) {
    const map_test::LoopTrack& loop = Loop();
    ASSERT_TRUE(loop.collection) << "gpsbabel or cs2cs failed";
    TelemetryCollectionImpl& c = *loop.collection;
    const CollectionList collections{loop.collection};
    kt::TempDir dir;
    ASSERT_TRUE(WriteArrow(dir.file("arrow.png")));
    auto gauge = std::make_shared<Gauge>();
    gauge->setGaugeDir(dir.path());
    auto map = Fresh<MapComponent>();
    map->setWidth(200);
    map->setHeight(150);
    map->getEvenPenSettings()->SetToDefaults(2, Color(255, 0, 0, 255));
    // Room round the map: the arrow reaches past its edges.
    map->setX(30);
    map->setY(30);
    gauge->AddChild(map);
    auto arrow = Fresh<MapPositionImage>();
    arrow->RestoreGaugeInput("Heading", 2);
    map->AddChild(arrow);
    arrow->setImageFile("arrow.png");
    ASSERT_TRUE(arrow->getHasImage());
    EXPECT_EQ(arrow->getImageWidth(), 24);
    EXPECT_EQ(arrow->getImageHeight(), 48);
    map->Configure(1, map_test::PositionInputs(), collections, "en");
    ASSERT_TRUE(arrow->getHasValidSettings());
    for (const std::size_t i : {17u, 50u, 83u, 121u, 160u}) {
        SCOPED_TRACE(i);
        c.setCurrentTime(loop.times[i]);
        const PointF pivot = map_test::FitInPython(map_test::LoopFit(200, 150, 2, 30, 30), {loop.feet[i]}).at(0);
        PointF centroid;
        const double angle = Pointing(*Drawn(*map, collections, 260, 210), pivot, centroid);
        // gpsbabel's course: degrees clockwise from north, north up.
        const double course = loop.listing.Number(i, "Course");
        EXPECT_LE(std::fabs(std::remainder(angle - (course - 90), 360.0)), 2.0) << angle << " vs " << course;
        const double a = (course - 90) * kPi / 180;
        EXPECT_NEAR(centroid.x, pivot.x + 6 * std::cos(a), 1);
        EXPECT_NEAR(centroid.y, pivot.y + 6 * std::sin(a), 1);
    }
}

TEST(MapPositionImage, AtTheNumbersAndRefusedSizes) {
    // A 20 x 10 picture turned by 90 at map position (50, 50) of a 100 x 100
    // map: centred at (50, 50), standing 10 wide and 20 high.
    kt::TempDir dir;
    ASSERT_TRUE(overlay_test::WriteTestPicture(dir.file("car.png"), 20, 10));
    const auto c = map_test::Table({0, 96, 48}, {0, 96, 48}, {{"Heading", "GPS", "Heading", {90, 90, 90}}});
    c->setCurrentTime(2);
    auto gauge = std::make_shared<Gauge>();
    gauge->setGaugeDir(dir.path());
    auto map = HiddenTrackMap(100, 100);
    gauge->AddChild(map);
    auto car = Fresh<MapPositionImage>();
    car->RestoreGaugeInput("Heading", 2);
    map->AddChild(car);
    car->setImageFile("car.png");
    map->Configure(1, map_test::PositionInputs(), {c}, "en");
    const Frame::Box turned = Drawn(*map, {c}, 110, 110)->ink(127);
    EXPECT_EQ(turned.left, 45);
    EXPECT_EQ(turned.right, 55);
    EXPECT_EQ(turned.top, 40);
    EXPECT_EQ(turned.bottom, 60);

    // Without "width" and "height", sizes the drawing layer refuses, or a
    // picture that is not there: no picture, nothing drawn.
    for (const auto& [width, height, file] : {std::tuple<float, float, const char*>{-1, -1, "car.png"},
                                              {1e30f, 10, "car.png"},
                                              {NAN, 10, "car.png"},
                                              {20, 10, "missing.png"}}) {
        SCOPED_TRACE(std::to_string(width) + " " + file);
        const auto read = std::dynamic_pointer_cast<MapPositionImage>(overlay_test::ReadBack(
            MapPositionImage(), "<MapPositionImage transparency=\"1\" src=\"" + std::string(file) + "\"/>"));
        ASSERT_TRUE(read);
        read->setImageWidth(width);
        read->setImageHeight(height);
        map->AddChild(read);
        map->Configure(1, map_test::PositionInputs(), {c}, "en");
        EXPECT_FALSE(read->getHasImage());
        EXPECT_EQ(read->getImageFile(), "");
    }
}

}  // namespace
}  // namespace Kinetra
