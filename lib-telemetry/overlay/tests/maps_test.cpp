// Track maps: the fit's numbers on a small table, margins that leave no
// room, a single point, the closing line of a selected lap; a gpsbabel loop
// of three laps drawn as a map and as a growing path against the same
// positions projected by cs2cs and fitted by Python with numpy; the geo
// map's picture, spans (against numpy's latitude and longitude ranges) and
// the inner size its synced map takes; pictures the drawing layer refuses;
// the kinds registered and written back as read.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArrayImporter.h"
#include "Frame.h"
#include "GaugeFolders.h"
#include "MapFixtures.h"
#include "ShippedDataEnvironment.h"
#include "WrittenXml.h"
#include "kavro/overlay/Gauge.h"
#include "kavro/overlay/GaugeManager.h"
#include "kavro/overlay/MapMarkers.h"
#include "kavro/overlay/Maps.h"
#include "kavro/telemetry_data/KTException.h"

namespace Kinetra {
namespace {

namespace kt = kavro::testing;
using map_test::Loop;
using overlay_test::Frame;
using H = MapImage::HorizontalAlignment;
using V = MapImage::VerticalAlignment;

// Returns: the component's ink in a frame of the size, drawn at (0, 0).
std::unique_ptr<Frame> Drawn(Component& c, const CollectionList& collections, int width = 100, int height = 100) {
    auto frame = std::make_unique<Frame>(width, height);
    c.Draw(frame->g(), 0, 0, collections, false);
    frame->finish();
    return frame;
}

// Every inked pixel lies within `tolerance` of the polyline, and every
// vertex of it has ink within 1.5 px.
void ExpectTrackOf(const Frame& frame, const std::vector<PointF>& line, double tolerance) {
    double worst = 0;
    int inked = 0;
    for (int y = 0; y < frame.height(); ++y) {
        for (int x = 0; x < frame.width(); ++x) {
            if (frame.at(x, y).g > 0) {
                ++inked;
                worst = std::max(worst, map_test::DistanceToPolyline(line, x + 0.5, y + 0.5));
            }
        }
    }
    EXPECT_GT(inked, 0);
    EXPECT_LE(worst, tolerance);
    for (const PointF& p : line) {
        bool near = false;
        for (int y = static_cast<int>(p.y) - 2; y <= static_cast<int>(p.y) + 2; ++y) {
            for (int x = static_cast<int>(p.x) - 2; x <= static_cast<int>(p.x) + 2; ++x) {
                near = near || (x >= 0 && y >= 0 && x < frame.width() && y < frame.height() && frame.at(x, y).g > 0 &&
                                std::hypot(x + 0.5 - p.x, y + 0.5 - p.y) <= 1.5);
            }
        }
        EXPECT_TRUE(near) << p.x << ", " << p.y;
    }
}

TEST(MapImage, FitsWithMarginAndAlignment) {
    // x from 0 to 200 and y from 0 to 100 (a diagonal) in 100 x 100.
    const auto c = map_test::Table({0, 50, 100, 150, 200}, {0, 25, 50, 75, 100});
    const int x = c->getGpsXColumnIndex(), y = c->getGpsYColumnIndex();
    ASSERT_GE(x, 0);
    struct Case {
        const char* name;
        float pen;
        H align;
        V vAlign;
        double margin, scale, xPad, yPad;
        PointF topRight;  // the map position of (200, 100)
    } cases[] = {
        {"centre", 2, H::Center, V::Center, 2, 0.48, 0, 24, {98, 74}},
        {"bottom", 2, H::Center, V::Bottom, 2, 0.48, 0, 0, {98, 50}},
        {"top", 2, H::Center, V::Top, 2, 0.48, 0, 48, {98, 98}},
        {"right ignored when wide", 2, H::Right, V::Center, 2, 0.48, 0, 24, {98, 74}},
        // A margin that leaves no room fits into one pixel.
        {"margin of half the width", 50, H::Center, V::Center, 50, 1.0 / 200, 0, 0.25, {51, 50.75}},
        {"margin wider than the map", 80, H::Left, V::Bottom, 80, 1.0 / 200, 0, 0, {81, 80.5}},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        const auto pen = GraphicsFactory::CreatePen(Color::White, t.pen);
        const MapImage image(100, 100, t.align, t.vAlign, pen, pen, *c, x, y, true);
        EXPECT_DOUBLE_EQ(image.getMargin(), t.margin);
        EXPECT_NEAR(image.getXScale(), t.scale, 1e-7);
        EXPECT_EQ(image.getXScale(), image.getYScale());
        EXPECT_NEAR(image.getXPad(), t.xPad, 1e-5);
        EXPECT_NEAR(image.getYPad(), t.yPad, 1e-5);
        const PointF p = image.TranslateWorldToPixelCoords(*c, 200, 100);
        EXPECT_NEAR(p.x, t.topRight.x, 1e-4);
        EXPECT_NEAR(p.y, t.topRight.y, 1e-4);
        EXPECT_GT(image.WorldToPixelDistance(10), 0);
    }

    // Drawn: the track from screen (2, 74) to (98, 26); with Bottom the
    // lowest point 2 px above the bottom edge, with Top the highest 2 px
    // below the top edge.
    for (const auto& [vAlign, top, bottom] :
         {std::tuple<V, int, int>{V::Center, 26, 74}, {V::Bottom, 50, 98}, {V::Top, 2, 50}}) {
        auto map = map_test::Fresh<MapComponent>();
        map->getEvenPenSettings()->setWidth(2);
        map->setVAlign(vAlign);
        map->Configure(1, map_test::PositionInputs(), {c}, "en");
        const auto frame = Drawn(*map, {c});
        const Frame::Box ink = frame->ink(127);
        EXPECT_NEAR(ink.left, 2, 1);
        EXPECT_NEAR(ink.right, 98, 1);
        EXPECT_NEAR(ink.top, top, 1);
        EXPECT_NEAR(ink.bottom, bottom, 1);
    }
}

TEST(MapImage, SinglePointDrawsNoLine) {
    // One position only: both ranges are NEAR_ZERO and no line is drawn.
    const auto still = map_test::Table({5, 5, 5}, {7, 7, 7});
    auto map = map_test::Fresh<MapComponent>();
    map->Configure(1, map_test::PositionInputs(), {still}, "en");
    ASSERT_TRUE(map->getMapImage());
    EXPECT_TRUE(std::isfinite(map->getMapImage()->getXScale()));
    EXPECT_TRUE(Drawn(*map, {still})->ink().empty);
}

TEST(MapImage, SelectedLapOfAClosedCourseIsClosed) {
    // Two laps by a lap indicator, a U from (0, 0) up, across and down,
    // the second ending half-way down: only closing that lap draws the line
    // from (100, 50) back to (0, 0).
    const std::vector<double> xs = {0, 0, 100, 100, 0, 0, 100, 100};
    const std::vector<double> ys = {0, 100, 100, 0, 0, 100, 100, 50};
    const auto c = map_test::Table(xs, ys, {{"Lap", "Lap", "Lap Indicator", {1, 1, 1, 1, 2, 2, 2, 2}}});
    ASSERT_TRUE(c->getClosedCourse());
    ASSERT_EQ(c->getLapCount(), 2);
    for (const int lap : {0, 2}) {
        SCOPED_TRACE(lap);
        c->setLapToDraw(lap);
        auto map = map_test::Fresh<MapComponent>();
        map->Configure(1, map_test::PositionInputs(), {c}, "en");
        const auto frame = Drawn(*map, {c});
        EXPECT_GT(frame->at(1, 50).a, 0);   // the left edge
        EXPECT_GT(frame->at(50, 1).a, 0);   // the top edge
        EXPECT_GT(frame->at(98, 30).a, 0);  // the right edge
        // (50, 25) of the data, at screen (50, 74.5).
        EXPECT_EQ(frame->at(50, 74).a > 0, lap == 2);
    }
    c->setLapToDraw(0);
}

TEST(MapComponent, GpsbabelLoopAgainstProjAndNumpy) {
    const map_test::LoopTrack& loop = Loop();
    ASSERT_TRUE(loop.collection) << "gpsbabel or cs2cs failed";
    TelemetryCollectionImpl& c = *loop.collection;
    ASSERT_TRUE(c.getHasGpsXYData());
    ASSERT_EQ(c.getLapCount(), 3);
    const CollectionList collections{loop.collection};
    for (const int lap : {0, 1, 2, 3}) {
        SCOPED_TRACE(lap);
        c.setLapToDraw(lap);
        auto map = map_test::Fresh<MapComponent>();
        map->setX(10);
        map->setY(12);
        map->setWidth(200);
        map->setHeight(150);
        map->getEvenPenSettings()->SetToDefaults(2, Color(255, 0, 255, 0));
        map->Configure(1, map_test::PositionInputs(), collections, "en");
        const auto frame = Drawn(*map, collections, 220, 180);
        const int first = c.GetLapOffset(lap ? lap - 1 : 0);
        const int end = c.GetLapOffset(lap ? lap : c.getLapCount());
        std::vector<Point> line = loop.Polyline(first, end);
        if (lap != 0) {
            line.push_back(line.front());  // the closing line
        }
        ExpectTrackOf(*frame, map_test::FitInPython(map_test::LoopFit(200, 150, 2, 10, 12), line), 2);
    }
    c.setLapToDraw(0);
}

TEST(PathMapComponent, GrowsWithTheCurrentRow) {
    const map_test::LoopTrack& loop = Loop();
    ASSERT_TRUE(loop.collection) << "gpsbabel or cs2cs failed";
    TelemetryCollectionImpl& c = *loop.collection;
    c.setLapToDraw(0);
    const CollectionList collections{loop.collection};
    auto path = map_test::Fresh<PathMapComponent>();
    path->setWidth(200);
    path->setHeight(150);
    path->getPenSettings()->SetToDefaults(2, Color(255, 0, 255, 0));
    path->Configure(1, map_test::PositionInputs(), collections, "en");
    ASSERT_TRUE(path->getMapImage());
    const int first = c.GetLapOffset(0);
    // Nothing at the lap's first row and the one after it; then at most one
    // segment.
    for (const int row : {first, first + 1}) {
        c.setCurrentRow(row);
        EXPECT_TRUE(Drawn(*path, collections, 220, 180)->ink().empty) << row;
    }
    c.setCurrentRow(first + 2);
    const Frame::Box one = Drawn(*path, collections, 220, 180)->ink();
    EXPECT_LE(std::max(one.right - one.left, one.bottom - one.top), 2 + 4);

    // Half-way round the first lap, after a draw to its end (a seek back):
    // the rows drawn so far, nothing of the half to come.
    c.setCurrentRow(c.GetLapOffset(1));
    EXPECT_FALSE(Drawn(*path, collections, 220, 180)->ink().empty);
    const int half = (c.GetLapOffset(0) + c.GetLapOffset(1)) / 2;
    c.setCurrentRow(half);
    const auto frame = Drawn(*path, collections, 220, 180);
    ExpectTrackOf(*frame, map_test::FitInPython(map_test::LoopFit(200, 150, 2, 0, 0), loop.Polyline(first, half)), 2);
    const auto ahead =
        map_test::FitInPython(map_test::LoopFit(200, 150, 2, 0, 0), loop.Polyline(half + 60, c.GetLapOffset(1) - 60));
    for (const PointF& p : ahead) {
        EXPECT_EQ(frame->at(static_cast<int>(p.x), static_cast<int>(p.y)).a, 0) << p.x << ", " << p.y;
    }

    // The second lap selected without a new Configure: its path starts at
    // its own first row and is closed back to it.
    c.setLapToDraw(2);
    const int second = c.GetLapOffset(1), middle = (c.GetLapOffset(1) + c.GetLapOffset(2)) / 2;
    c.setCurrentRow(middle);
    std::vector<Point> drawnSoFar = loop.Polyline(second, middle);
    drawnSoFar.push_back(drawnSoFar.front());
    ExpectTrackOf(*Drawn(*path, collections, 220, 180),
                  map_test::FitInPython(map_test::LoopFit(200, 150, 2, 0, 0), drawnSoFar), 2);
    c.setLapToDraw(0);

    // Without data: "No Data" in the pen's colour.
    path->Configure(1, {}, {}, "en");
    const auto empty = Drawn(*path, {}, 100, 100);
    EXPECT_FALSE(empty->ink().empty);
}

TEST(MapComponent, NoDataAndPicturesTheDrawingLayerRefuses) {
    auto map = map_test::Fresh<MapComponent>();
    map->getEvenPenSettings()->SetToDefaults(1, Color::Red);
    map->Configure(1, {}, {}, "en");
    EXPECT_FALSE(map->getMapImage());
    const auto frame = Drawn(*map, {});
    const Frame::Box ink = frame->ink(127);
    ASSERT_FALSE(ink.empty);
    // Centred text in the even pen's colour.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 50, 3);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 50, 3);
    for (int y = ink.top; y < ink.bottom; ++y) {
        for (int x = ink.left; x < ink.right; ++x) {
            EXPECT_EQ(frame->at(x, y).g, 0);
        }
    }

    // Sizes from files that are no bitmap: no picture, nothing drawn, the
    // map image still made for the children.
    const auto c = map_test::Table({0, 10}, {0, 10});
    for (const float side : {1e30f, -5.0f, NAN, INFINITY}) {
        SCOPED_TRACE(side);
        map->setWidth(side);
        map->setHeight(40);
        map->Configure(1, map_test::PositionInputs(), {c}, "en");
        EXPECT_FALSE(map->getTrackPicture());
        EXPECT_TRUE(map->getMapImage());
        EXPECT_TRUE(Drawn(*map, {c})->ink().empty);
    }
}

TEST(GeoMapComponent, PictureSpansAndTheSyncedMap) {
    const map_test::LoopTrack& loop = Loop();
    ASSERT_TRUE(loop.collection) << "gpsbabel or cs2cs failed";
    const CollectionList collections{loop.collection};
    kt::TempDir dir;
    ASSERT_TRUE(overlay_test::WriteTestPicture(dir.file("street.png"), 160, 120));
    // numpy's ranges of gpsbabel's latitudes and longitudes.
    const auto r = kt::run({"/usr/bin/python3", "-c",
                            "import numpy as np, sys\n"
                            "d = np.genfromtxt(sys.argv[1], delimiter=',', names=True)\n"
                            "print('%.12f %.12f' % (np.ptp(d['Longitude']), np.ptp(d['Latitude'])))",
                            loop.dir.file("listing.csv")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    double lonRange = 0, latRange = 0;
    std::istringstream(r.out) >> lonRange >> latRange;
    ASSERT_GT(lonRange, 0);

    struct Case {
        const char* name;
        double xMargin, yMargin;
        double innerWidth, innerHeight;
    } cases[] = {
        {"margins", 10, 20, 140, 80},
        // Margins that leave no room: 50 x 50 for the children, and the
        // spans fitted over the same.
        {"no room", 80, 70, 50, 50},
    };
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        auto gauge = std::make_shared<Gauge>();
        gauge->setGaugeDir(dir.path());
        auto geo = std::make_shared<GeoMapComponent>();
        geo->SetDefaults();
        geo->setX(5);
        geo->setY(6);
        geo->setXMargin(t.xMargin);
        geo->setYMargin(t.yMargin);
        gauge->AddChild(geo);
        geo->setImageFile("street.png");
        ASSERT_TRUE(geo->getHasImage());
        EXPECT_EQ(geo->getWidth(), 160);
        auto map = map_test::Fresh<MapComponent>();
        map->setSyncDimensionWithParent(true);
        map->getEvenPenSettings()->SetToDefaults(4, Color(255, 0, 255, 0));
        geo->AddChild(map);
        geo->Configure(1, map_test::PositionInputs(), collections, "en");
        ASSERT_TRUE(geo->getHasValidSettings());
        EXPECT_EQ(geo->getInnerWidth(), t.innerWidth);
        EXPECT_EQ(geo->getInnerHeight(), t.innerHeight);
        // The spans of the whole picture: the data's ranges fitted into the
        // inner size, then stretched over the box.
        const double aw = t.innerWidth, ah = t.innerHeight;
        const bool wide = lonRange / latRange > aw / ah;
        const double fittedWidth = wide ? aw : ah * lonRange / latRange;
        const double fittedHeight = wide ? latRange * aw / lonRange : ah;
        EXPECT_NEAR(geo->getLongitudeSpan(), lonRange * 160 / fittedWidth, 1e-9);
        EXPECT_NEAR(geo->getLatitudeSpan(), latRange * 120 / fittedHeight, 1e-9);
        EXPECT_TRUE(std::isfinite(geo->WorldToPixelDistance(100)));

        // The synced map: the margins as its position, the inner size as
        // its size, fitted without a pen margin.
        EXPECT_EQ(map->getX(), static_cast<float>(t.xMargin));
        EXPECT_EQ(map->getY(), static_cast<float>(t.yMargin));
        EXPECT_EQ(map->getWidth(), static_cast<float>(t.innerWidth));
        EXPECT_EQ(map->getHeight(), static_cast<float>(t.innerHeight));
        ASSERT_TRUE(map->getMapImage());
        EXPECT_EQ(map->getMapImage()->getMargin(), 0);

        // Drawn: the picture at the geo map's place, the track inside it.
        Frame frame(200, 160);
        geo->Draw(frame.g(), 0, 0, collections, false);
        frame.finish();
        const Frame::Box picture = frame.ink();
        EXPECT_EQ(picture.left, 5);
        EXPECT_EQ(picture.top, 6);
        EXPECT_EQ(picture.right, 165);
        EXPECT_EQ(picture.bottom, 126);
    }

    // A picture the drawing layer refuses clears the file name; without a
    // file a negative box becomes 50 x 50.
    auto gauge = std::make_shared<Gauge>();
    gauge->setGaugeDir(dir.path());
    const auto geo = std::dynamic_pointer_cast<GeoMapComponent>(overlay_test::ReadBack(
        GeoMapComponent(),
        "<GeoMap transparency=\"1\" src=\"street.png\" width=\"1e30\" height=\"-3\" xMargin=\"0\" "
        "yMargin=\"0\"/>"));
    ASSERT_TRUE(geo);
    gauge->AddChild(geo);
    geo->Configure(1, {}, collections, "en");
    EXPECT_FALSE(geo->getHasImage());
    EXPECT_EQ(geo->getImageFile(), "");
    EXPECT_EQ(geo->getHeight(), 50);
    EXPECT_GT(geo->getLatitudeSpan(), 0);
}

TEST(MapKinds, RegisteredAndWrittenBackAsRead) {
    GraphicsFactory::Initialize(false);
    struct Kind {
        const char* element;
        const char* friendly;
        std::vector<std::string> inputs;
        std::string xml;
    } kinds[] = {
        {"Map",
         "Map",
         {"X", "Y"},
         "<Map x=\"1.5\" y=\"2\" width=\"120\" height=\"80.25\" align=\"Left\" vAlign=\"Bottom\" "
         "syncDimensionWithParent=\"True\" EvenPenWidth=\"3\" EvenTransparency=\"0.5\" EvenRed=\"1\" EvenGreen=\"2\" "
         "EvenBlue=\"3\" OddPenWidth=\"1\" OddTransparency=\"1\" OddRed=\"4\" OddGreen=\"5\" OddBlue=\"6\">"
         "<Inputs><Input name=\"X\">GX</Input><Input name=\"Y\">GY</Input></Inputs></Map>"},
        {"PathMap",
         "Path Map",
         {"X", "Y"},
         "<PathMap width=\"50\" height=\"60\" align=\"Right\" vAlign=\"Top\" penWidth=\"2\" transparency=\"1\" "
         "red=\"255\" green=\"0\" blue=\"0\"/>"},
        {"GeoMap",
         "Image",
         {"X", "Y"},
         "<GeoMap x=\"3\" transparency=\"0.8\" src=\"m.png\" width=\"64\" height=\"48\" xMargin=\"4\" "
         "yMargin=\"5.5\"/>"},
        {"MapDot",
         "Map Position Dot",
         {"X", "Y"},
         "<MapDot radius=\"3.5\" transparency=\"1\" red=\"255\" green=\"0\" blue=\"0\"><Inputs><Input "
         "name=\"X\">GX</Input></Inputs></MapDot>"},
        {"MapPositionImage",
         "Map Position Image",
         {"X", "Y", "Heading"},
         "<MapPositionImage transparency=\"0.9\" width=\"20\" height=\"10\" src=\"arrow.png\"/>"},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.element);
        const auto prototype = GaugeManager::getSingleton().GetComponent(kind.element);
        ASSERT_TRUE(prototype);
        EXPECT_EQ(prototype->getXmlNodeName(), kind.element);
        EXPECT_EQ(prototype->getFriendlyName(), kind.friendly);
        EXPECT_FALSE(prototype->getDescription().empty());
        EXPECT_EQ(dynamic_cast<ComponentWithInputs&>(*prototype).getInputNames(), kind.inputs);
        const auto read = overlay_test::ReadBack(*prototype, kind.xml);
        const std::string written = overlay_test::WrittenXml(*read);
        EXPECT_EQ(overlay_test::WrittenXml(*overlay_test::ReadBack(*prototype, written)), written);
        EXPECT_EQ(overlay_test::WrittenXml(*read->Clone()), written);
        // The geo map has no inputs in its files.
        EXPECT_EQ(written.find("<Inputs") != std::string::npos, std::string(kind.element) != "GeoMap");
    }
    // An alignment name not in the list reads as Center and is written so.
    const auto odd =
        overlay_test::ReadBack(MapComponent(),
                               "<Map width=\"10\" height=\"10\" align=\"Sideways\" vAlign=\"\" EvenPenWidth=\"1\" "
                               "EvenTransparency=\"1\" EvenRed=\"0\" EvenGreen=\"0\" EvenBlue=\"0\" OddPenWidth=\"1\" "
                               "OddTransparency=\"1\" OddRed=\"0\" OddGreen=\"0\" OddBlue=\"0\"/>");
    const std::string written = overlay_test::WrittenXml(*odd);
    EXPECT_NE(written.find("align=\"Center\""), std::string::npos);
    EXPECT_NE(written.find("vAlign=\"Center\""), std::string::npos);
    // Required attributes.
    EXPECT_THROW(overlay_test::ReadBack(MapComponent(), "<Map height=\"10\"/>"), KTException);
    EXPECT_THROW(overlay_test::ReadBack(GeoMapComponent(), "<GeoMap transparency=\"1\" src=\"\" xMargin=\"0\"/>"),
                 KTException);
    EXPECT_THROW(overlay_test::ReadBack(MapDot(), "<MapDot transparency=\"1\" red=\"1\" green=\"1\" blue=\"1\"/>"),
                 KTException);

    // Resizing scales the pens by the horizontal factor.
    auto map = map_test::Fresh<MapComponent>();
    map->ResizeToRect(RectangleF{0, 0, 50, 20}, 0.5, 0.2, 0.3);
    EXPECT_FLOAT_EQ(map->getEvenPenSettings()->getWidth(), 0.5f);
    EXPECT_FLOAT_EQ(map->getOddPenSettings()->getWidth(), 0.5f);
    EXPECT_EQ(map->getWidth(), 50);
}

}  // namespace
}  // namespace Kinetra
