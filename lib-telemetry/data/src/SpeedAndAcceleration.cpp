#include "kavro/telemetry_data/SpeedAndAcceleration.h"

#include <cmath>
#include <limits>

#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kStandardGravity = 9.80665;

// The latest row before `row` lying more than `gap` seconds earlier, found by
// moving `candidate` forward only (-1 while there is none).
int EarlierEnd(const std::vector<double>& times, int row, double gap, int& candidate) {
    const double t = times[static_cast<std::size_t>(row)];
    while (candidate + 1 < row && t - times[static_cast<std::size_t>(candidate) + 1] > gap) {
        ++candidate;
    }
    return candidate >= 0 && t - times[static_cast<std::size_t>(candidate)] > gap ? candidate : -1;
}

// The first row after `row` lying more than `gap` seconds later, moving
// `candidate` forward only; -1 when there is none.
int LaterEnd(const std::vector<double>& times, int row, double gap, int& candidate) {
    const int n = static_cast<int>(times.size());
    const double t = times[static_cast<std::size_t>(row)];
    candidate = std::max(candidate, row + 1);
    while (candidate < n && !(times[static_cast<std::size_t>(candidate)] - t > gap)) {
        ++candidate;
    }
    return candidate < n ? candidate : -1;
}

}  // namespace

// ---- GPS acceleration

const std::vector<std::string> GPSAccelerationCalculator::SpeedUnitStrings = {"MPH", "KPH"};
const std::string GPSAccelerationCalculator::INPUT_UNIT_ATTRIBUTE_NAME = "inputUnit";

GPSAccelerationCalculator::GPSAccelerationCalculator()
    : CatalogueCalculator(
          {Resources::s_GPSAccelerationCalculator_XmlNodeName, Resources::s_GPSAccelerationCalculator_FriendlyName,
           Resources::s_GPSAccelerationCalculator_Description},
          {{"Input Speed", "InputSpeedColumnName"}, {"Input Heading", "InputHeadingColumnName"}},
          {{"Output Acceleration Gs", "OutputAccelerationGsColumnName"},
           {"Output Lateral Gs", "OutputLateralGsColumnName"}},
          2) {}

GPSAccelerationCalculator::SpeedUnit GPSAccelerationCalculator::getSpeedUnitFromString(const std::string& text) {
    return static_cast<SpeedUnit>(UnitFromString(SpeedUnitStrings, text));
}

double GPSAccelerationCalculator::ConvertToMetersPerSecond(double speed) const {
    if (inputUnit_ == MPH) {
        return speed * 0.44704;
    }
    return inputUnit_ == KPH ? speed * 0.277777778 : speed;
}

void GPSAccelerationCalculator::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    if (const auto* same = dynamic_cast<const GPSAccelerationCalculator*>(other)) {
        inputUnit_ = same->inputUnit_;
    }
}

void GPSAccelerationCalculator::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    inputUnit_ = getSpeedUnitFromString(XMLTools::GetRequiredStringAttribute(node, INPUT_UNIT_ATTRIBUTE_NAME));
}

void GPSAccelerationCalculator::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                          const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, INPUT_UNIT_ATTRIBUTE_NAME, UnitText(SpeedUnitStrings, inputUnit_));
}

void GPSAccelerationCalculator::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    const int speedColumn = inputColumnIndices_[0];
    const int headingColumn = inputColumnIndices_[1];
    if (speedColumn < 0 || headingColumn < 0) {
        return;
    }
    ResetStatistics();
    acceleration_.clear();
    lateral_.clear();
    const int n = holder->getRowCount();
    if (n <= 0) {
        return;
    }
    const std::vector<double> times = ReadColumn(holder, holder->getTimeColumnIndex());
    std::vector<double> north(static_cast<std::size_t>(n));
    std::vector<double> east(static_cast<std::size_t>(n));
    std::vector<double> headings(static_cast<std::size_t>(n));
    for (int r = 0; r < n; ++r) {
        const std::size_t i = static_cast<std::size_t>(r);
        const double speed = holder->GetDataValueAtRowIndex(r, speedColumn);
        headings[i] = holder->GetDataValueAtRowIndex(r, headingColumn) * 3.141592653589793 / 180;
        north[i] = ConvertToMetersPerSecond(std::cos(headings[i]) * speed);
        east[i] = ConvertToMetersPerSecond(std::sin(headings[i]) * speed);
    }
    acceleration_.assign(static_cast<std::size_t>(n), 0);
    lateral_.assign(static_cast<std::size_t>(n), 0);
    int earlier = -1;
    int later = -1;
    for (int j = 1; j < n; ++j) {
        const std::size_t row = static_cast<std::size_t>(j);
        const int l = EarlierEnd(times, j, MIN_TIME_STEP, earlier);
        const int k = l < 0 ? -1 : LaterEnd(times, j, MIN_TIME_STEP, later);
        if (l < 0 || k < 0) {
            acceleration_[row] = lateral_[row] = kNaN;
            continue;
        }
        const std::size_t a = static_cast<std::size_t>(l);
        const std::size_t b = static_cast<std::size_t>(k);
        const double dt = times[b] - times[a];
        const double aNorth = (north[b] - north[a]) / dt;
        const double aEast = (east[b] - east[a]) / dt;
        const double h = headings[row];
        const double along = (aNorth * std::cos(h) + aEast * std::sin(h)) / kStandardGravity;
        const double across = (aNorth * std::sin(h) - aEast * std::cos(h)) / kStandardGravity;
        acceleration_[row] = std::fabs(along) > MAX_G ? kNaN : along;
        lateral_[row] = std::fabs(across) > MAX_G ? kNaN : across;
        statistics_[0].ValueAdded(acceleration_[row]);
        statistics_[1].ValueAdded(lateral_[row]);
    }
}

double GPSAccelerationCalculator::GetValueAtRowIndex(const DataColumnHolder*, int row, int outputIndex) {
    const std::vector<double>& values = outputIndex == 0 ? acceleration_ : lateral_;
    return values.empty() ? 0 : ValueAt(values, row);
}

// ---- distance to speed

const std::vector<std::string> DistanceToSpeedCalculator::DistanceUnitStrings = {"Feet", "Meters", "Miles",
                                                                                 "Kilometers"};
const std::vector<std::string> DistanceToSpeedCalculator::SpeedUnitStrings = {"MPH", "KPH"};
const std::string DistanceToSpeedCalculator::G_FORCE_THRESHOLD_ATTRIBUTE_NAME = "gForceThreshold";
const std::string DistanceToSpeedCalculator::INPUT_UNIT_ATTRIBUTE_NAME = "inputUnit";
const std::string DistanceToSpeedCalculator::OUTPUT_UNIT_ATTRIBUTE_NAME = "outputUnit";

DistanceToSpeedCalculator::DistanceToSpeedCalculator()
    : CatalogueCalculator(
          {Resources::s_DistanceToSpeedCalculator_XmlNodeName, Resources::s_DistanceToSpeedCalculator_FriendlyName,
           Resources::s_DistanceToSpeedCalculator_Description},
          {{"Input Distance", "InputDistanceColumnName"}}, {{"Output Speed", "OutputSpeedColumnName"}}) {}

DistanceToSpeedCalculator::DistanceUnit DistanceToSpeedCalculator::getDistanceUnitFromString(const std::string& text) {
    return static_cast<DistanceUnit>(UnitFromString(DistanceUnitStrings, text));
}

DistanceToSpeedCalculator::SpeedUnit DistanceToSpeedCalculator::getSpeedUnitFromString(const std::string& text) {
    return static_cast<SpeedUnit>(UnitFromString(SpeedUnitStrings, text));
}

double DistanceToSpeedCalculator::ConvertValue(double rate) const {
    // Rows: per second of Feet, Meters, Miles, Kilometers; columns: MPH, KPH.
    static const double kFactors[4][2] = {
        {0.681818182, 1.09728},
        {2.23693629, 3.6},
        {3600, 5793.6384},
        {2236.93629, 3600},
    };
    if (inputUnit_ < Feet || inputUnit_ > Kilometers) {
        return rate;
    }
    return rate * kFactors[inputUnit_][outputUnit_ == MPH ? 0 : 1];
}

void DistanceToSpeedCalculator::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    if (const auto* same = dynamic_cast<const DistanceToSpeedCalculator*>(other)) {
        gForceThreshold_ = same->gForceThreshold_;
        inputUnit_ = same->inputUnit_;
        outputUnit_ = same->outputUnit_;
    }
}

void DistanceToSpeedCalculator::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    gForceThreshold_ = XMLTools::GetRequiredDoubleAttribute(node, G_FORCE_THRESHOLD_ATTRIBUTE_NAME);
    inputUnit_ = getDistanceUnitFromString(XMLTools::GetRequiredStringAttribute(node, INPUT_UNIT_ATTRIBUTE_NAME));
    outputUnit_ = getSpeedUnitFromString(XMLTools::GetRequiredStringAttribute(node, OUTPUT_UNIT_ATTRIBUTE_NAME));
}

void DistanceToSpeedCalculator::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                          const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, G_FORCE_THRESHOLD_ATTRIBUTE_NAME, gForceThreshold_);
    XMLTools::AddAttribute(document, *node, INPUT_UNIT_ATTRIBUTE_NAME, UnitText(DistanceUnitStrings, inputUnit_));
    XMLTools::AddAttribute(document, *node, OUTPUT_UNIT_ATTRIBUTE_NAME, UnitText(SpeedUnitStrings, outputUnit_));
}

void DistanceToSpeedCalculator::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    const int column = inputColumnIndices_[0];
    if (column < 0) {
        return;
    }
    ResetStatistics();
    speeds_.clear();
    const int n = holder->getRowCount();
    if (n <= 0) {
        return;
    }
    const std::vector<double> times = ReadColumn(holder, holder->getTimeColumnIndex());
    speeds_.assign(static_cast<std::size_t>(n), kNaN);
    const std::vector<double> distances = ReadColumn(holder, column);
    int earlier = -1;
    for (int i = 1; i < n; ++i) {
        const std::size_t row = static_cast<std::size_t>(i);
        const int l = EarlierEnd(times, i, 0, earlier);
        if (l < 0) {
            continue;
        }
        const std::size_t a = static_cast<std::size_t>(l);
        const double v = ConvertValue((distances[row] - distances[a]) / (times[row] - times[a]));
        speeds_[row] = v > MAX_SPEED ? kNaN : v;
    }
    FillLeading(speeds_);
    statistics_[0].ValueAdded(speeds_[0]);
    // Acceleration filter against the last accepted sample.
    const double toMetresPerSecond = outputUnit_ == MPH ? 0.44704 : 0.277777778;
    int last = 0;
    for (int i = 1; i < n; ++i) {
        const std::size_t row = static_cast<std::size_t>(i);
        int a = last;
        while (a > 0 && !IsNumber(speeds_[static_cast<std::size_t>(a)])) {
            --a;
        }
        const std::size_t from = static_cast<std::size_t>(a);
        const double step = times[row] - times[from];
        if (step == 0) {
            // No time passed (a fix given twice): the speed stays what it
            // was.
            speeds_[row] = speeds_[from];
            statistics_[0].ValueAdded(speeds_[row]);
            last = i;
            continue;
        }
        const double g = (speeds_[row] - speeds_[from]) / step * toMetresPerSecond / kStandardGravity;
        if (std::isnan(g) || std::fabs(g) > gForceThreshold_) {
            speeds_[row] = kNaN;
            last = a;
        } else {
            statistics_[0].ValueAdded(speeds_[row]);
            last = i;
        }
    }
}

double DistanceToSpeedCalculator::GetValueAtRowIndex(const DataColumnHolder*, int row, int) {
    return speeds_.empty() ? 0 : ValueAt(speeds_, row);
}

}  // namespace Kinetra
