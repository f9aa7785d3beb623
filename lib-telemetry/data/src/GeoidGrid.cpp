/*
 * Loads a grid of geoid undulations into memory and interpolates between its nodes. Load decodes
 * the file through the big-endian helpers into local variables and hands them to the members only
 * after the last check, so Undulation finds either a complete grid or none. An empty nodes_ is the
 * sign of no grid, and Undulation tests it before using the steps or counts.
 */
#include "src/GeoidGrid.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace Kinetra {

const std::string GeoidGrid::FILE_NAME = "egm96_15.gtx";

namespace {

// Four 8-byte doubles and two 4-byte integers: 4 * 8 + 2 * 4 = 40.
constexpr std::size_t kHeaderBytes = 40;
constexpr int kMaxNodesPerSide = 100000;
constexpr float kNoData = -88.8888f;

// The first byte ends up highest whatever the machine's byte order: 01 02 gives 0x0102. bytes may
// be at most 8, the width of the result.
uint64_t BigEndian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

double DoubleAt(const unsigned char* p) {
    const uint64_t bits = BigEndian(p, 8);
    double v;
    // Copies the bit pattern; a plain cast would convert the integer's value instead.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float FloatAt(const unsigned char* p) {
    const uint32_t bits = static_cast<uint32_t>(BigEndian(p, 4));
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

int32_t IntAt(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(BigEndian(p, 4)));
}

}  // namespace

bool GeoidGrid::Load(const std::string& path, std::string& failure) {
    // Emptied before anything can fail, so a failed reload drops the old grid too.
    nodes_.clear();
    std::ifstream file(path, std::ios::binary);
    unsigned char header[kHeaderBytes];
    if (!file || !file.read(reinterpret_cast<char*>(header), sizeof header)) {
        failure = "cannot read '" + path + "'";
        return false;
    }
    const double south = DoubleAt(header), west = DoubleAt(header + 8);
    const double latitudeStep = DoubleAt(header + 16), longitudeStep = DoubleAt(header + 24);
    const int32_t rows = IntAt(header + 32), columns = IntAt(header + 36);
    // Written as !(step > 0) so that NaN is turned down along with zero and negative steps.
    if (!std::isfinite(south) || !std::isfinite(west) || !(latitudeStep > 0) || !(longitudeStep > 0) ||
        !std::isfinite(latitudeStep) || !std::isfinite(longitudeStep) || rows < 2 || columns < 2 ||
        rows > kMaxNodesPerSide || columns > kMaxNodesPerSide) {
        failure = "'" + path + "' has no grid header";
        return false;
    }
    const std::size_t count = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    file.seekg(0, std::ios::end);
    const std::streamoff size = file.tellg();
    if (size < 0 || static_cast<uint64_t>(size) != kHeaderBytes + 4 * static_cast<uint64_t>(count)) {
        failure = "'" + path + "' is not as long as its grid";
        return false;
    }
    std::vector<unsigned char> bytes(4 * count);
    file.seekg(static_cast<std::streamoff>(kHeaderBytes));
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        failure = "cannot read '" + path + "'";
        return false;
    }
    std::vector<float> nodes(count);
    for (std::size_t i = 0; i < count; ++i) {
        nodes[i] = FloatAt(&bytes[4 * i]);
    }
    south_ = south;
    west_ = west;
    latitudeStep_ = latitudeStep;
    longitudeStep_ = longitudeStep;
    rows_ = rows;
    columns_ = columns;
    nodes_.swap(nodes);
    return true;
}

double GeoidGrid::Undulation(double longitudeDegrees, double latitudeDegrees) const {
    if (nodes_.empty() || !std::isfinite(longitudeDegrees) || !std::isfinite(latitudeDegrees)) {
        return 0;
    }
    // 1440 columns of 0.25 degrees span 360 and wrap. With west at 0, longitude -10 gives x = -40,
    // which becomes 1400.
    const bool wraps = columns_ * longitudeStep_ >= 360 - 1e-9;
    double x = (longitudeDegrees - west_) / longitudeStep_;
    if (wraps) {
        x = std::fmod(x, static_cast<double>(columns_));
        if (x < 0) {
            x += columns_;
        }
    }
    const double y = (latitudeDegrees - south_) / latitudeStep_;
    if (!(x >= 0 && x <= columns_ - 1 + (wraps ? 1 : 0)) || !(y >= 0 && y <= rows_ - 1)) {
        return 0;
    }
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    // Adding columns_ to a tiny negative x can round to columns_ itself. The last column is then
    // used with fx = 1, which puts the whole weight on column 0.
    ix = ix >= columns_ ? columns_ - 1 : ix;
    const double fx = x - ix, fy = y - iy;
    const int ix2 = ix + 1 < columns_ ? ix + 1 : (wraps ? 0 : columns_ - 1);
    const int iy2 = iy + 1 < rows_ ? iy + 1 : rows_ - 1;
    const auto at = [this](int column, int row) {
        return nodes_[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                      static_cast<std::size_t>(column)];
    };
    const struct {
        float value;
        double weight;
    } corners[] = {{at(ix, iy), (1 - fx) * (1 - fy)},
                   {at(ix2, iy), fx * (1 - fy)},
                   {at(ix, iy2), (1 - fx) * fy},
                   {at(ix2, iy2), fx * fy}};
    double value = 0, weights = 0;
    int used = 0;
    for (const auto& corner : corners) {
        if (std::fabs(corner.value - kNoData) < 1e-4f) {
            continue;
        }
        value += corner.value * corner.weight;
        weights += corner.weight;
        ++used;
    }
    if (used == 0) {
        return 0;
    }
    // With four corners the weights already sum to 1. With three at 0.25 each, dividing by 0.75
    // restores their mean. Zero weight means the point sits on a node without data, and the test
    // avoids 0 / 0.
    return used == 4 || !(weights > 0) ? value : value / weights;
}

}  // namespace Kinetra
