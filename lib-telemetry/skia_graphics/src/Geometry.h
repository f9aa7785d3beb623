// Elliptical arcs as cubic Bézier curves, for the surface's arcs, ellipses
// and pies and for paths: the arc's points are computed here rather than by
// scaling Cairo's circle, so an empty ellipse never gives Cairo a singular
// matrix (which would stop every later drawing call of the frame).
#pragma once

#include <algorithm>
#include <cmath>

namespace Kinetra {
namespace geometry {

constexpr double kPi = 3.14159265358979323846;

inline double Radians(double degrees) {
    return degrees * (kPi / 180.0);
}

inline bool Finite(double v) {
    return std::isfinite(v);
}
template <class... Rest>
bool Finite(double v, Rest... rest) {
    return std::isfinite(v) && Finite(rest...);
}

// The arc of the ellipse inscribed in (x, y, width, height) from startDeg
// over sweepDeg (degrees, clockwise on screen, a sweep beyond a full turn
// counting as one turn): begin(x, y) with its first point, then
// curve(x1, y1, x2, y2, x3, y3) for each piece of at most 45 degrees (within
// 0.01 px of the true ellipse up to radii of 2,000 px).
template <class Begin, class Curve>
void EmitArc(double x, double y, double width, double height, double startDeg, double sweepDeg, Begin begin,
             Curve curve) {
    const double rx = width / 2, ry = height / 2;
    const double cx = x + rx, cy = y + ry;
    sweepDeg = std::max(-360.0, std::min(360.0, sweepDeg));
    const int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweepDeg) / 45.0 - 1e-9)));
    const double step = Radians(sweepDeg) / pieces;
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    double a0 = Radians(startDeg);
    double c0 = std::cos(a0), s0 = std::sin(a0);
    begin(cx + rx * c0, cy + ry * s0);
    for (int i = 0; i < pieces; ++i) {
        const double a1 = Radians(startDeg) + step * (i + 1);
        const double c1 = std::cos(a1), s1 = std::sin(a1);
        curve(cx + rx * (c0 - k * s0), cy + ry * (s0 + k * c0), cx + rx * (c1 + k * s1), cy + ry * (s1 - k * c1),
              cx + rx * c1, cy + ry * s1);
        c0 = c1;
        s0 = s1;
    }
}

// A rectangle with a non-negative width and height covering the same area.
struct Box {
    double x, y, width, height;
};
inline Box Sorted(double x, double y, double width, double height) {
    if (width < 0) {
        x += width;
        width = -width;
    }
    if (height < 0) {
        y += height;
        height = -height;
    }
    return {x, y, width, height};
}

}  // namespace geometry
}  // namespace Kinetra
