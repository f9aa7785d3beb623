// Shapes, strokes, paths and gradients against geometry computed here: the
// covered area (sum of alpha) and its centroid within 1 %, and gradient
// colours at given points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Frame.h"

using namespace Kinetra;
using overlay_test::Frame;

namespace {

const double kPi = 3.14159265358979323846;

double Radians(double deg) {
    return deg * kPi / 180;
}

void ExpectArea(const Frame& frame, double area) {
    EXPECT_NEAR(frame.area(), area, area * 0.01);
}

void ExpectCentroid(const Frame& frame, double cx, double cy, double scale) {
    double x = 0, y = 0;
    frame.centroid(&x, &y);
    EXPECT_NEAR(x, cx, scale * 0.01);
    EXPECT_NEAR(y, cy, scale * 0.01);
}

// An annular sector of a circle about (cx, cy) from radius r0 to r1 and from
// angle a over sweep (degrees, clockwise on screen): its area and centroid.
struct Sector {
    double area, cx, cy;
};
Sector AnnularSector(double cx, double cy, double r0, double r1, double start, double sweep) {
    const double half = Radians(std::fabs(sweep)) / 2;
    const double mid = Radians(start + sweep / 2);
    const double area = half * (r1 * r1 - r0 * r0);
    const double d = 2 * std::sin(half) / (3 * half) * (r1 * r1 * r1 - r0 * r0 * r0) / (r1 * r1 - r0 * r0);
    return {area, cx + d * std::cos(mid), cy + d * std::sin(mid)};
}

TEST(Shapes, FilledEllipse) {
    Frame frame(120, 100);
    frame.g().FillEllipse(GraphicsFactory::CreateSolidBrush(Color::White), 20.3f, 30.7f, 60, 40);
    frame.finish();
    ExpectArea(frame, kPi * 30 * 20);
    ExpectCentroid(frame, 50.3, 50.7, 60);
}

TEST(Shapes, PiesAndArcsAgainstSectors) {
    struct Case {
        float start, sweep;
    } cases[] = {{0, 90}, {-45, 270}, {135, 30}, {200, -120}, {0, 360}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + " over " + std::to_string(c.sweep));
        {
            Frame frame(120, 120);
            frame.g().FillPie(GraphicsFactory::CreateSolidBrush(Color::White), 10, 10, 100, 100, c.start, c.sweep);
            frame.finish();
            const Sector s = AnnularSector(60, 60, 0, 50, c.start, c.sweep);
            ExpectArea(frame, s.area);
            ExpectCentroid(frame, s.cx, s.cy, 100);
        }
        {
            // A stroke of width 6 along radius 40: the sector from 37 to 43.
            Frame frame(120, 120);
            frame.g().DrawArc(GraphicsFactory::CreatePen(Color::White, 6), RectangleF{20, 20, 80, 80}, c.start,
                              c.sweep);
            frame.finish();
            const Sector s = AnnularSector(60, 60, 37, 43, c.start, c.sweep);
            ExpectArea(frame, s.area);
            ExpectCentroid(frame, s.cx, s.cy, 100);
        }
    }
}

TEST(Shapes, StrokedEllipseAndRectangle) {
    {
        Frame frame(100, 100);
        frame.g().DrawEllipse(GraphicsFactory::CreatePen(Color::White, 4), 20, 20, 60, 60);
        frame.finish();
        ExpectArea(frame, kPi * (32 * 32 - 28 * 28));
        ExpectCentroid(frame, 50, 50, 60);
    }
    {
        // Mitred corners: the outer 22 x 12 less the inner 18 x 8.
        Frame frame(60, 40);
        frame.g().DrawRectangle(GraphicsFactory::CreatePen(Color::White, 2), 10, 10, 20, 10);
        frame.finish();
        ExpectArea(frame, 22 * 12 - 18 * 8);
        EXPECT_EQ(frame.at(9, 9).a, 255) << "a mitred corner";
    }
}

TEST(Lines, PolylinesDrawOneLinePerPair) {
    auto pen = GraphicsFactory::CreatePen(Color(128, 255, 255, 255), 4);
    const std::vector<PointF> three{{10, 10}, {50, 10}, {50, 50}};
    const std::vector<PointI32> threeInts{{10, 10}, {50, 10}, {50, 50}};
    for (size_t count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        Frame frame(60, 60), ints(60, 60);
        frame.g().DrawLines(pen, std::vector<PointF>(three.begin(), three.begin() + count));
        ints.g().DrawLines(pen, std::vector<PointI32>(threeInts.begin(), threeInts.begin() + count));
        frame.finish();
        ints.finish();
        EXPECT_EQ(frame.bytes(), ints.bytes());
        if (count < 2) {
            EXPECT_EQ(frame.area(), 0);
            continue;
        }
        // Two butt-capped strokes of 40 x 4, each blended on its own: their
        // 2 x 2 overlap at the corner is covered twice.
        const double half = 128 / 255.0;
        ExpectArea(frame, (2 * 160 - 2 * 4) * half + 4 * (half + half * (1 - half)));
        EXPECT_GT(frame.at(49, 10).a, frame.at(30, 10).a) << "the joint blends twice";
    }
}

TEST(Lines, ZeroWidthIsAOnePixelHairline) {
    Frame frame(60, 20);
    frame.g().DrawLine(GraphicsFactory::CreatePen(Color::White, 0), 5, 10.5f, 45, 10.5f);
    frame.finish();
    ExpectArea(frame, 40);
    EXPECT_EQ(frame.at(20, 10).a, 255);
    EXPECT_EQ(frame.at(20, 9).a, 0);
}

TEST(Paths, LinesJoinAndArcsStartTheFigure) {
    {
        // The second line starts with a line from the end of the first.
        auto path = GraphicsFactory::CreateGraphicsPath();
        path->AddLine(10, 10, 50, 10);
        path->AddLine(50, 30, 90, 30);
        Frame frame(100, 40);
        frame.g().DrawPath(GraphicsFactory::CreatePen(Color::White, 2), path);
        frame.finish();
        EXPECT_EQ(frame.at(50, 20).a, 255) << "the joining line";
        ExpectArea(frame, 40 * 2 + 20 * 2 + 40 * 2);
    }
    {
        // An arc on a new path begins the figure at its start point: the
        // closed figure is the lower half disc.
        auto path = GraphicsFactory::CreateGraphicsPath();
        path->AddArc(10, 10, 80, 80, 0, 180);
        path->CloseAllFigures();
        Frame frame(100, 100);
        frame.g().FillPath(GraphicsFactory::CreateSolidBrush(Color::White), path);
        frame.finish();
        ExpectArea(frame, kPi * 40 * 40 / 2);
        ExpectCentroid(frame, 50, 50 + 4 * 40 / (3 * kPi), 80);
    }
    {
        // Winding fill: a square inside a square of the same direction fills
        // the whole outer square.
        auto path = GraphicsFactory::CreateGraphicsPath();
        for (float inset : {10.0f, 30.0f}) {
            const float a = inset, b = 100 - inset;
            path->AddLine(a, a, b, a);
            path->AddLine(b, a, b, b);
            path->AddLine(b, b, a, b);
            path->CloseAllFigures();
        }
        Frame frame(100, 100);
        frame.g().FillPath(GraphicsFactory::CreateSolidBrush(Color::White), path);
        frame.finish();
        ExpectArea(frame, 80 * 80);
        EXPECT_EQ(frame.at(50, 50).a, 255);
    }
}

// The colour of a two-stop red-to-blue gradient at parameter t.
void ExpectGradient(const overlay_test::Pixel& p, double t) {
    EXPECT_NEAR(p.r, 255 * (1 - t), 2);
    EXPECT_NEAR(p.b, 255 * t, 2);
    EXPECT_EQ(p.a, 255);
}

TEST(Gradients, BrushClampsPenRepeats) {
    {
        // The brush from (0, 0) to (100, 0) after a translation of 50: pure
        // red left of it, pure blue right of it, linear between.
        Frame frame(200, 10);
        frame.g().TranslateTransform(50, 0);
        frame.g().FillRectangle(
            GraphicsFactory::CreateLinearGradientBrush(PointF{0, 0}, PointF{100, 0}, Color::Red, Color::Blue), -50, 0,
            200, 10);
        frame.finish();
        for (int x : {0, 30, 49}) {
            ExpectGradient(frame.at(x, 5), 0);
        }
        for (int x : {150, 170, 199}) {
            ExpectGradient(frame.at(x, 5), 1);
        }
        for (int x : {55, 75, 100, 140}) {
            SCOPED_TRACE(x);
            ExpectGradient(frame.at(x, 5), (x - 50 + 0.5) / 100);
        }
    }
    {
        // The pen through the same points repeats red to blue every 100 px.
        Frame frame(300, 10);
        frame.g().DrawLine(
            GraphicsFactory::CreateLinearGradientPen(PointF{0, 0}, PointF{100, 0}, {Color::Red, Color::Blue}, 10), 0,
            5, 300, 5);
        frame.finish();
        for (int x : {10, 50, 90}) {
            SCOPED_TRACE(x);
            ExpectGradient(frame.at(x, 5), (x + 0.5) / 100);
            ExpectGradient(frame.at(x + 100, 5), (x + 0.5) / 100);
            ExpectGradient(frame.at(x + 200, 5), (x + 0.5) / 100);
        }
    }
    {
        // Three colours evenly spaced; an empty list reports Transparent and
        // strokes nothing.
        Frame frame(100, 20);
        frame.g().DrawLine(GraphicsFactory::CreateLinearGradientPen(PointF{0, 0}, PointF{100, 0},
                                                                   {Color::Red, Color::Green, Color::Blue}, 4),
                           0, 5, 100, 5);
        auto empty = GraphicsFactory::CreateLinearGradientPen(PointF{0, 0}, PointF{100, 0}, {}, 4);
        EXPECT_EQ(empty->GetColor(), Color::Transparent);
        frame.g().DrawLine(empty, 0, 15, 100, 15);
        frame.finish();
        EXPECT_NEAR(frame.at(50, 5).g, 255, 3);
        EXPECT_NEAR(frame.at(50, 5).r, 0, 3);
        EXPECT_EQ(frame.at(50, 15).a, 0);
    }
}

}  // namespace
