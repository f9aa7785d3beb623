// Unit converters: calculators that turn one column into another by a change
// of unit (speed, angle, distance, temperature, pressure). They keep no row
// data: each value is read from the input column when asked and converted on
// the way out; statistics are the input column's, converted.
//
// Made as shared pointers like every calculator; after configuration their
// fields are only read.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/CatalogueCalculator.h"

namespace Kinetra {

// What the five converters share: the input and output unit by name and by
// position in the quantity's unit list (-1 for a name not in it).
class UnitConverter : public CatalogueCalculator {
public:
    static const std::string INPUT_UNIT_ATTRIBUTE_NAME;
    static const std::string OUTPUT_UNIT_ATTRIBUTE_NAME;

    const std::string& getInputUnit() const { return inputUnit_; }
    // Stores the name and looks up its position.
    void setInputUnit(const std::string& unit);
    const std::string& getOutputUnit() const { return outputUnit_; }
    void setOutputUnit(const std::string& unit);
    int getInputUnitIndex() const { return inputUnitIndex_; }
    int getOutputUnitIndex() const { return outputUnitIndex_; }

    // Returns: the value in the output unit; unchanged when both units are
    // the same or either is not in the list.
    virtual double ConvertValue(double value) const;

    void CloneFrom(const Calculator* other) override;
    // Reads "inputUnit" and "outputUnit" (both required; KTException).
    void DeSerialize(const pugi::xpath_node& node) override;
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    // The input column's statistics, converted (rows unchanged).
    double GetMin(const DataColumnHolder* holder, int outputIndex) const override;
    double GetMax(const DataColumnHolder* holder, int outputIndex) const override;
    int GetRowAtMin(const DataColumnHolder* holder, int outputIndex) const override;
    int GetRowAtMax(const DataColumnHolder* holder, int outputIndex) const override;
    double GetAverage(const DataColumnHolder* holder, int outputIndex) const override;

protected:
    // The quantity's names: its unit list, the default units and the column
    // texts ("Speed" gives "Input Speed" / "InputSpeedColumnName", ...).
    UnitConverter(const Texts& texts, const std::vector<std::string>& units, const std::string& input,
                  const std::string& output, const std::string& quantity);
    // The conversion between two listed, different units.
    virtual double Convert(int from, int to, double value) const = 0;

private:
    const std::vector<std::string>& units_;
    std::string inputUnit_;
    int inputUnitIndex_ = -1;
    std::string outputUnit_;
    int outputUnitIndex_ = -1;
};

class SpeedConverter : public UnitConverter {
public:
    static const std::vector<std::string> SPEED_UNITS;  // MPH, KPH, Knots, m/s, FPM
    SpeedConverter();
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<SpeedConverter>(); }
    std::string getInputSpeedColumnName() const { return InputColumnName(0); }
    void setInputSpeedColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getOutputSpeedColumnName() const { return OutputColumnName(0); }
    void setOutputSpeedColumnName(const std::string& name) { SetOutputColumnName(0, name); }

protected:
    double Convert(int from, int to, double value) const override;
};

class AngleConverter : public UnitConverter {
public:
    static const std::vector<std::string> ANGLE_UNITS;  // Degrees, Radians, Grade Percentage
    AngleConverter();
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<AngleConverter>(); }
    std::string getInputAngleColumnName() const { return InputColumnName(0); }
    void setInputAngleColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getOutputAngleColumnName() const { return OutputColumnName(0); }
    void setOutputAngleColumnName(const std::string& name) { SetOutputColumnName(0, name); }

protected:
    double Convert(int from, int to, double value) const override;
};

class DistanceConverter : public UnitConverter {
public:
    static const std::vector<std::string> DISTANCE_UNITS;  // Miles, Kilometers, Feet, Meters
    DistanceConverter();
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<DistanceConverter>(); }
    std::string getInputDistanceColumnName() const { return InputColumnName(0); }
    void setInputDistanceColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getOutputDistanceColumnName() const { return OutputColumnName(0); }
    void setOutputDistanceColumnName(const std::string& name) { SetOutputColumnName(0, name); }

protected:
    double Convert(int from, int to, double value) const override;
};

class TemperatureConverter : public UnitConverter {
public:
    static const std::vector<std::string> TEMPERATURE_UNITS;  // Fahrenheit, Celsius, Kelvin
    TemperatureConverter();
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<TemperatureConverter>(); }
    std::string getInputTemperatureColumnName() const { return InputColumnName(0); }
    void setInputTemperatureColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getOutputTemperatureColumnName() const { return OutputColumnName(0); }
    void setOutputTemperatureColumnName(const std::string& name) { SetOutputColumnName(0, name); }

protected:
    double Convert(int from, int to, double value) const override;
};

class PressureConverter : public UnitConverter {
public:
    static const std::vector<std::string> PRESSURE_UNITS;  // psi, kPa, bar
    // One standard atmosphere in each unit of PRESSURE_UNITS.
    static const std::vector<double> ATMOSPHERIC_PRESSURES;
    static const std::string MAKE_RELATIVE_TO_ATMOSPHERE_ATTRIBUTE_NAME;
    PressureConverter();
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<PressureConverter>(); }
    std::string getInputPressureColumnName() const { return InputColumnName(0); }
    void setInputPressureColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getOutputPressureColumnName() const { return OutputColumnName(0); }
    void setOutputPressureColumnName(const std::string& name) { SetOutputColumnName(0, name); }

    bool getMakeRelativeToAtmosphere() const { return makeRelativeToAtmosphere_; }
    void setMakeRelativeToAtmosphere(bool relative) { makeRelativeToAtmosphere_ = relative; }
    // The conversion, then one atmosphere in the output unit subtracted when
    // relative (also between equal units; nothing for an unlisted unit).
    double ConvertValue(double value) const override;
    void CloneFrom(const Calculator* other) override;
    // Also reads "makeRelativeToAtmosphere" (default false).
    void DeSerialize(const pugi::xpath_node& node) override;
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;

protected:
    double Convert(int from, int to, double value) const override;

private:
    bool makeRelativeToAtmosphere_ = false;
};

}  // namespace Kinetra
