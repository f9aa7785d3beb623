// Calculators that differentiate over time: GPS-based acceleration and
// lateral g from speed and heading, and speed from a distance travelled with
// a filter on the acceleration between accepted samples (a sample no time
// after the last accepted one keeps that one's speed). Both compute every
// row in Initialize; a row outside the values reads NaN.
//
// The earlier and later rows of each rate are searched with ends that only
// move forward from row to row, so a clock that stands still over many rows
// keeps Initialize linear.
//
// Shared like every calculator; no lock; not queried while Initialize runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/CatalogueCalculator.h"

namespace Kinetra {

class GPSAccelerationCalculator : public CatalogueCalculator {
public:
    // Positions in SpeedUnitStrings; 2 for a text not in it (metres/second).
    enum SpeedUnit : int { MPH = 0, KPH = 1, Unknown = 2 };
    static const std::vector<std::string> SpeedUnitStrings;
    static const std::string INPUT_UNIT_ATTRIBUTE_NAME;
    // Rates are formed over more than this many seconds.
    static constexpr double MIN_TIME_STEP = 0.15;
    // Larger magnitudes, in g, are stored as NaN.
    static constexpr double MAX_G = 3;

    GPSAccelerationCalculator();

    std::string getInputSpeedColumnName() const { return InputColumnName(0); }
    void setInputSpeedColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getInputHeadingColumnName() const { return InputColumnName(1); }
    void setInputHeadingColumnName(const std::string& name) { SetInputColumnName(1, name); }
    std::string getOutputAccelerationGsColumnName() const { return OutputColumnName(0); }
    void setOutputAccelerationGsColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    std::string getOutputLateralGsColumnName() const { return OutputColumnName(1); }
    void setOutputLateralGsColumnName(const std::string& name) { SetOutputColumnName(1, name); }
    SpeedUnit getInputUnit() const { return inputUnit_; }
    void setInputUnit(SpeedUnit unit) { inputUnit_ = unit; }
    static SpeedUnit getSpeedUnitFromString(const std::string& text);
    // Returns: the speed in metres per second (an unknown unit as it is).
    double ConvertToMetersPerSecond(double speed) const;

    void CloneFrom(const Calculator* other) override;
    void DeSerialize(const pugi::xpath_node& node) override;
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;
    void Initialize(const DataColumnHolder* holder) override;
    // Output 0 the acceleration along the heading, any other the lateral g
    // (positive to the left); 0 before the first Initialize.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<GPSAccelerationCalculator>(); }

private:
    SpeedUnit inputUnit_ = MPH;
    std::vector<double> acceleration_;
    std::vector<double> lateral_;
};

class DistanceToSpeedCalculator : public CatalogueCalculator {
public:
    enum DistanceUnit : int { Feet = 0, Meters = 1, Miles = 2, Kilometers = 3, UnknownDistance = 4 };
    enum SpeedUnit : int { MPH = 0, KPH = 1, UnknownSpeed = 2 };
    static const std::vector<std::string> DistanceUnitStrings;
    static const std::vector<std::string> SpeedUnitStrings;
    static const std::string G_FORCE_THRESHOLD_ATTRIBUTE_NAME;
    static const std::string INPUT_UNIT_ATTRIBUTE_NAME;
    static const std::string OUTPUT_UNIT_ATTRIBUTE_NAME;
    // Raw speeds above this are NaN.
    static constexpr double MAX_SPEED = 500;

    DistanceToSpeedCalculator();

    std::string getInputDistanceColumnName() const { return InputColumnName(0); }
    void setInputDistanceColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getOutputSpeedColumnName() const { return OutputColumnName(0); }
    void setOutputSpeedColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    double getGForceThreshold() const { return gForceThreshold_; }
    void setGForceThreshold(double g) { gForceThreshold_ = g; }
    DistanceUnit getInputUnit() const { return inputUnit_; }
    void setInputUnit(DistanceUnit unit) { inputUnit_ = unit; }
    SpeedUnit getOutputUnit() const { return outputUnit_; }
    void setOutputUnit(SpeedUnit unit) { outputUnit_ = unit; }
    static DistanceUnit getDistanceUnitFromString(const std::string& text);
    static SpeedUnit getSpeedUnitFromString(const std::string& text);
    // Returns: a distance per second of the input unit in the output unit.
    double ConvertValue(double rate) const;

    void CloneFrom(const Calculator* other) override;
    void DeSerialize(const pugi::xpath_node& node) override;
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;
    void Initialize(const DataColumnHolder* holder) override;
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<DistanceToSpeedCalculator>(); }

private:
    double gForceThreshold_ = 2.0;
    DistanceUnit inputUnit_ = Feet;
    SpeedUnit outputUnit_ = MPH;
    std::vector<double> speeds_;
};

}  // namespace Kinetra
