// Calculators over a track of positions (X = longitude or easting, Y =
// latitude or northing): the compass heading of each row and the distance
// covered since the first row. Both compute every row in Initialize and keep
// the values; a row outside them reads NaN.
//
// Shared like every calculator; no lock; not queried while Initialize runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/CatalogueCalculator.h"

namespace Kinetra {

class HeadingCalculator : public CatalogueCalculator {
public:
    HeadingCalculator();

    std::string getInputGPSLongitudeColumnName() const { return InputColumnName(0); }
    void setInputGPSLongitudeColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getInputGPSLatitudeColumnName() const { return InputColumnName(1); }
    void setInputGPSLatitudeColumnName(const std::string& name) { SetInputColumnName(1, name); }
    std::string getOutputHeadingColumnName() const { return OutputColumnName(0); }
    void setOutputHeadingColumnName(const std::string& name) { SetOutputColumnName(0, name); }

    // Returns: the heading from point 1 to point 2 in degrees clockwise from
    // +Y (north) in [0, 360): 0 or 180 along Y, 90 or 270 along X; NaN for
    // no movement or a NaN coordinate.
    static double ComputeAngle(double x1, double y1, double x2, double y2);

    // Each row's heading: the middle of the shorter arc between the steps
    // before and after it; rows without one take their neighbours'.
    void Initialize(const DataColumnHolder* holder) override;
    // Returns: 0 before the first Initialize, else the row's heading.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<HeadingCalculator>(); }

private:
    std::vector<double> headings_;
};

class DistanceTravelledCalculator : public CatalogueCalculator {
public:
    // Positions in DistanceUnitStrings; 3 for a text not in it.
    enum DistanceUnit : int { Feet = 0, Meters = 1, Degrees = 2, Unknown = 3 };
    static const std::vector<std::string> DistanceUnitStrings;
    static const std::string INPUT_UNIT_ATTRIBUTE_NAME;
    static const std::string OUTPUT_UNIT_ATTRIBUTE_NAME;

    DistanceTravelledCalculator();

    std::string getInputGPSXColumnName() const { return InputColumnName(0); }
    void setInputGPSXColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getInputGPSYColumnName() const { return InputColumnName(1); }
    void setInputGPSYColumnName(const std::string& name) { SetInputColumnName(1, name); }
    std::string getOutputDistanceColumnName() const { return OutputColumnName(0); }
    void setOutputDistanceColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    DistanceUnit getInputUnit() const { return inputUnit_; }
    void setInputUnit(DistanceUnit unit) { inputUnit_ = unit; }
    DistanceUnit getOutputUnit() const { return outputUnit_; }
    void setOutputUnit(DistanceUnit unit) { outputUnit_ = unit; }
    // Returns: the text's position in DistanceUnitStrings (exact), 3 if none.
    static DistanceUnit getDistanceUnitFromString(const std::string& text);

    // Returns: a distance of the working unit (the input unit; feet for
    // "Degrees") in the output unit; 0 for an unknown input unit. Throws
    // KTException "Invalid output Unit " for any other output unit.
    double ConvertValue(double distance) const;

    void CloneFrom(const Calculator* other) override;
    // Reads "inputUnit" and "outputUnit" (required; KTException).
    void DeSerialize(const pugi::xpath_node& node) override;
    // Writes the units' texts; "Unknown" for a unit read from another text.
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;
    // Accumulates the steps: great-circle (sphere of 3963 miles) for
    // "Degrees", plane distance otherwise.
    void Initialize(const DataColumnHolder* holder) override;
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    double GetMin(const DataColumnHolder* holder, int outputIndex) const override;
    double GetMax(const DataColumnHolder* holder, int outputIndex) const override;
    double GetAverage(const DataColumnHolder* holder, int outputIndex) const override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<DistanceTravelledCalculator>(); }

private:
    struct CacheEntry {
        double x = 0;
        double y = 0;
        double distance = 0;
    };
    DistanceUnit inputUnit_ = Feet;
    DistanceUnit outputUnit_ = Feet;
    std::vector<CacheEntry> cache_;
};

}  // namespace Kinetra
