// A geoid grid in the GTX form PROJ reads (Debian's proj-data ships EGM96 as
// "egm96_15.gtx"): a 40-byte big-endian header (latitude and longitude of
// the south-west node, the latitude and longitude steps in degrees, the
// numbers of rows and columns), then the undulation of every node in metres
// as big-endian 32-bit floats, row by row from the south, each row from the
// west. Undulations between the nodes are interpolated bilinearly as PROJ's
// vertical grid shift does (a grid that spans every longitude wraps round;
// the node value -88.8888 marks no data).
//
// A grid is filled once by Load and only read afterwards: any number of
// threads may ask for undulations at the same time.
#pragma once

#include <string>
#include <vector>

namespace Kinetra {

class GeoidGrid {
public:
    // The grid's file name in a data folder.
    static const std::string FILE_NAME;

    // Reads the grid file at path. The header is checked (finite origin,
    // positive steps, at most 100,000 rows and columns) and the file's size
    // must be the header's and the nodes' before anything is allocated.
    // Returns: true when the grid was read; false with the reason in failure
    // (IsLoaded() stays false).
    bool Load(const std::string& path, std::string& failure);
    bool IsLoaded() const { return !nodes_.empty(); }

    // Returns: the geoid undulation N in metres at the longitude and
    // latitude (degrees); 0 when the grid is not loaded, the point lies
    // outside it or no node around it has data.
    double Undulation(double longitudeDegrees, double latitudeDegrees) const;

private:
    double south_ = 0, west_ = 0, latitudeStep_ = 0, longitudeStep_ = 0;
    int rows_ = 0, columns_ = 0;
    std::vector<float> nodes_;
};

}  // namespace Kinetra
