/*
 * Derives a heading and a travelled distance from a pair of position columns. Both calculators do
 * their work in Initialize, which walks the rows once and caches one result per row, and
 * GetValueAtRowIndex reads that cache. Headings are stored ready for use, whereas distances are
 * stored as a running total in a working unit and converted whenever a value or statistic is asked
 * for.
 */
#include "kavro/telemetry_data/HeadingCalculators.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

// ---- heading

HeadingCalculator::HeadingCalculator()
    : CatalogueCalculator({Resources::s_HeadingCalculator_XmlNodeName, Resources::s_HeadingCalculator_FriendlyName,
                           Resources::s_HeadingCalculator_Description},
                          {{"Input GPS Longitude / X", "InputGPSLongitudeColumnName"},
                           {"Input GPS Latitude / Y", "InputGPSLatitudeColumnName"}},
                          {{"Output Heading", "OutputHeadingColumnName"}}) {}

// Gives a compass heading on a flat plane, with x to the east and y to the north: 0 is north and
// 90 east. NaN means that a coordinate is missing or that the two points coincide, so there is no
// direction to tell.
double HeadingCalculator::ComputeAngle(double x1, double y1, double x2, double y2) {
    const double dx = x2 - x1;
    const double dy = y2 - y1;
    if (std::isnan(dx) || std::isnan(dy) || (dx == 0 && dy == 0)) {
        return kNaN;
    }
    // A step along one axis has its heading too.
    if (dx == 0) {
        return dy > 0 ? 0 : 180;
    }
    if (dy == 0) {
        return dx > 0 ? 90 : 270;
    }
    // The arctangent only tells the slope of the line, so the sign of dx picks the eastern or
    // western half. A step of (1, -1) gives 90 + 45 = 135, and (-1, -1) gives 270 - 45 = 225.
    return (dx > 0 ? 90 : 270) - std::atan(dy / dx) * 57.29577951308232;
}

void HeadingCalculator::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    const int xColumn = inputColumnIndices_[0];
    const int yColumn = inputColumnIndices_[1];
    if (xColumn < 0) {
        return;
    }
    ResetStatistics();
    headings_.clear();
    const int n = holder->getRowCount();
    if (n <= 0) {
        return;
    }
    headings_.assign(static_cast<std::size_t>(n), 0);
    // The first and last rows lack a neighbour on one side, so the loop skips them and the filling
    // at the end supplies their headings.
    headings_.front() = kNaN;
    headings_.back() = kNaN;
    // Previous, current and next point slide along together, so a position is fetched from the
    // holder only once.
    double px = holder->GetDataValueAtRowIndex(0, xColumn);
    double py = holder->GetDataValueAtRowIndex(0, yColumn);
    double x = n > 1 ? holder->GetDataValueAtRowIndex(1, xColumn) : 0;
    double y = n > 1 ? holder->GetDataValueAtRowIndex(1, yColumn) : 0;
    for (int r = 1; r + 1 < n; ++r) {
        const double nx = holder->GetDataValueAtRowIndex(r + 1, xColumn);
        const double ny = holder->GetDataValueAtRowIndex(r + 1, yColumn);
        const double a1 = ComputeAngle(px, py, x, y);
        const double a2 = ComputeAngle(x, y, nx, ny);
        double value;
        // When the position stood still on one side of the row, the heading of the other side is
        // used alone. If both are NaN, the row stays a gap for the filling below.
        if (std::isnan(a1) || std::isnan(a2)) {
            value = std::isnan(a1) ? a2 : a1;
        } else {
            value = (a1 + a2) * 0.5;
            // Headings on either side of north need the mean across 0. For 350 and 20 the plain
            // mean is 185; since they differ by 330, it becomes (185 + 180) mod 360 = 5.
            if (std::fabs(a1 - a2) > 180) {
                value = std::fmod(value + 180, 360);
            }
        }
        headings_[static_cast<std::size_t>(r)] = value;
        statistics_[0].ValueAdded(value);
        px = x;
        py = y;
        x = nx;
        y = ny;
    }
    // Leading fill, then every gap takes the row before it.
    FillLeading(headings_);
    // Must run upwards: a filled row serves the next one, so a long standstill holds the last
    // known heading.
    for (std::size_t r = 1; r < headings_.size(); ++r) {
        if (!IsNumber(headings_[r])) {
            headings_[r] = headings_[r - 1];
        }
    }
}

double HeadingCalculator::GetValueAtRowIndex(const DataColumnHolder*, int row, int) {
    return headings_.empty() ? 0 : ValueAt(headings_, row);
}

// ---- distance travelled

const std::vector<std::string> DistanceTravelledCalculator::DistanceUnitStrings = {"Feet", "Meters", "Degrees"};
const std::string DistanceTravelledCalculator::INPUT_UNIT_ATTRIBUTE_NAME = "inputUnit";
const std::string DistanceTravelledCalculator::OUTPUT_UNIT_ATTRIBUTE_NAME = "outputUnit";

DistanceTravelledCalculator::DistanceTravelledCalculator()
    : CatalogueCalculator(
          {Resources::s_DistanceTravelledCalculator_XmlNodeName, Resources::s_DistanceTravelledCalculator_FriendlyName,
           Resources::s_DistanceTravelledCalculator_Description},
          {{"Input GPS Longitude / X", "InputGPSXColumnName"}, {"Input GPS Latitude / Y", "InputGPSYColumnName"}},
          {{"Output Distance", "OutputDistanceColumnName"}}) {}

// The position found in DistanceUnitStrings is cast straight to the enum, so the strings and the
// enumerators must keep the same order.
DistanceTravelledCalculator::DistanceUnit DistanceTravelledCalculator::getDistanceUnitFromString(
    const std::string& text) {
    return static_cast<DistanceUnit>(UnitFromString(DistanceUnitStrings, text));
}

// Turns a distance from the working unit into the output unit: 100 becomes 328.08 from metres to
// feet, and 1000 becomes 304.8 from feet to metres. An Unknown input unit gives 0 before the
// output unit is looked at. Degrees serves as input only; as an output unit it raises the
// exception at the time a value or statistic is read.
double DistanceTravelledCalculator::ConvertValue(double distance) const {
    if (inputUnit_ == Unknown) {
        return 0;
    }
    // The working unit is feet for "Feet" and "Degrees", metres for "Meters".
    const bool metres = inputUnit_ == Meters;
    if (outputUnit_ == Feet) {
        return metres ? distance * 3.2808399 : distance;
    }
    if (outputUnit_ == Meters) {
        return metres ? distance : distance * 0.3048;
    }
    throw KTException("Invalid output Unit ");
}

// Copies the two units but not cache_, so the clone has to be initialized before it has distances
// of its own.
void DistanceTravelledCalculator::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    if (const auto* distance = dynamic_cast<const DistanceTravelledCalculator*>(other)) {
        inputUnit_ = distance->inputUnit_;
        outputUnit_ = distance->outputUnit_;
    }
}

void DistanceTravelledCalculator::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    inputUnit_ = getDistanceUnitFromString(XMLTools::GetRequiredStringAttribute(node, INPUT_UNIT_ATTRIBUTE_NAME));
    outputUnit_ = getDistanceUnitFromString(XMLTools::GetRequiredStringAttribute(node, OUTPUT_UNIT_ATTRIBUTE_NAME));
}

void DistanceTravelledCalculator::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                            const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, INPUT_UNIT_ATTRIBUTE_NAME, UnitText(DistanceUnitStrings, inputUnit_));
    XMLTools::AddAttribute(document, *node, OUTPUT_UNIT_ATTRIBUTE_NAME, UnitText(DistanceUnitStrings, outputUnit_));
}

void DistanceTravelledCalculator::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    ResetStatistics();
    cache_.clear();
    const int xColumn = inputColumnIndices_[0];
    const int yColumn = inputColumnIndices_[1];
    const int n = holder->getRowCount();
    // The cache is already empty here, so a missing column or an empty table makes the lookups
    // fall back to 0.
    if (xColumn < 0 || yColumn < 0 || n <= 0) {
        return;
    }
    // Row 0 is the starting point at distance 0 and belongs in the statistics like the other rows.
    statistics_[0].ValueAdded(0);
    // Sized in full before the loop, so the references to the previous and current entries below
    // stay valid.
    cache_.resize(static_cast<std::size_t>(n));
    cache_[0] = {holder->GetDataValueAtRowIndex(0, xColumn), holder->GetDataValueAtRowIndex(0, yColumn), 0};
    for (std::size_t r = 1; r < cache_.size(); ++r) {
        const CacheEntry& previous = cache_[r - 1];
        CacheEntry& entry = cache_[r];
        entry.x = holder->GetDataValueAtRowIndex(static_cast<int>(r), xColumn);
        entry.y = holder->GetDataValueAtRowIndex(static_cast<int>(r), yColumn);
        double step;
        if (inputUnit_ == Degrees) {
            // The great-circle angle on a sphere of 3963 miles, in feet. The
            // haversine form of the spherical law of cosines: the same angle,
            // without the loss of the cosine form for steps of a few metres
            // (its cosine is then within 1e-12 of 1).
            const double phi1 = previous.y / 57.2958;
            const double phi2 = entry.y / 57.2958;
            // Longitude difference in radians; 57.2958 is the number of degrees in a radian.
            const double lambda = entry.x / 57.2958 - previous.x / 57.2958;
            const double dPhi = std::sin((phi2 - phi1) / 2);
            const double dLambda = std::sin(lambda / 2);
            // The cosines shrink the east-west part away from the equator: at 60 degrees latitude
            // a small longitude step covers about half the ground.
            const double h = dPhi * dPhi + std::cos(phi1) * std::cos(phi2) * dLambda * dLambda;
            // Rounding can lift h just above 1 for points on opposite sides of the globe, where
            // asin would give NaN.
            const double c = 2 * std::asin(std::sqrt(std::min(1.0, h)));
            // A latitude step of 0.001 degrees is about 0.00001745 radians, and times 20,924,640
            // feet that makes about 365 feet.
            step = c * 3963 * 5280;
            if (std::isnan(step)) {
                step = 0;
            }
        } else {
            // Plane coordinates: offsets of 3 and 4 give a step of 5 in the input's own unit.
            step = std::sqrt((entry.y - previous.y) * (entry.y - previous.y) +
                             (entry.x - previous.x) * (entry.x - previous.x));
        }
        // Each row builds on the total before it, so the rows must be handled in order.
        entry.distance = previous.distance + step;
        statistics_[0].ValueAdded(entry.distance);
    }
}

// An empty cache answers 0, while a row outside a filled one answers NaN.
double DistanceTravelledCalculator::GetValueAtRowIndex(const DataColumnHolder*, int row, int) {
    if (cache_.empty()) {
        return 0;
    }
    if (row < 0 || static_cast<std::size_t>(row) >= cache_.size()) {
        return kNaN;
    }
    return ConvertValue(cache_[static_cast<std::size_t>(row)].distance);
}

// The statistics are kept in the working unit. Conversion is a multiplication by a positive
// factor, so converting the minimum, maximum or average afterwards gives the same result as
// converting the rows first.
double DistanceTravelledCalculator::GetMin(const DataColumnHolder*, int) const {
    return ConvertValue(statistics_[0].GetMin());
}

double DistanceTravelledCalculator::GetMax(const DataColumnHolder*, int) const {
    return ConvertValue(statistics_[0].GetMax());
}

double DistanceTravelledCalculator::GetAverage(const DataColumnHolder*, int) const {
    return ConvertValue(statistics_[0].GetAverage());
}

}  // namespace Kinetra
