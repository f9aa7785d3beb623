// A plain pair of doubles, x then y: longitude and latitude in degrees for a
// geographic position, GPS X and GPS Y in feet in the collection's frame.
#pragma once

namespace Kinetra {

struct Point {
    double x = 0;
    double y = 0;
};

}  // namespace Kinetra
