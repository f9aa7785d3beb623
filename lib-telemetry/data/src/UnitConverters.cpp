#include "kavro/telemetry_data/UnitConverters.h"

#include <cmath>

#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;
constexpr double kDegreesPerRadian = 57.29577951308232;

}  // namespace

const std::string UnitConverter::INPUT_UNIT_ATTRIBUTE_NAME = "inputUnit";
const std::string UnitConverter::OUTPUT_UNIT_ATTRIBUTE_NAME = "outputUnit";
const std::vector<std::string> SpeedConverter::SPEED_UNITS = {"MPH", "KPH", "Knots", "m/s", "FPM"};
const std::vector<std::string> AngleConverter::ANGLE_UNITS = {"Degrees", "Radians", "Grade Percentage"};
const std::vector<std::string> DistanceConverter::DISTANCE_UNITS = {"Miles", "Kilometers", "Feet", "Meters"};
const std::vector<std::string> TemperatureConverter::TEMPERATURE_UNITS = {"Fahrenheit", "Celsius", "Kelvin"};
const std::vector<std::string> PressureConverter::PRESSURE_UNITS = {"psi", "kPa", "bar"};
const std::vector<double> PressureConverter::ATMOSPHERIC_PRESSURES = {14.695950254, 101.32501, 1.0132501};
const std::string PressureConverter::MAKE_RELATIVE_TO_ATMOSPHERE_ATTRIBUTE_NAME = "makeRelativeToAtmosphere";

UnitConverter::UnitConverter(const Texts& texts, const std::vector<std::string>& units, const std::string& input,
                             const std::string& output, const std::string& quantity)
    : CatalogueCalculator(texts, {{"Input " + quantity, "Input" + quantity + "ColumnName"}},
                          {{"Output " + quantity, "Output" + quantity + "ColumnName"}}, 0),
      units_(units) {
    setInputUnit(input);
    setOutputUnit(output);
}

void UnitConverter::setInputUnit(const std::string& unit) {
    inputUnit_ = unit;
    inputUnitIndex_ = Helper::IndexOf(units_, unit);
}

void UnitConverter::setOutputUnit(const std::string& unit) {
    outputUnit_ = unit;
    outputUnitIndex_ = Helper::IndexOf(units_, unit);
}

double UnitConverter::ConvertValue(double value) const {
    if (inputUnitIndex_ == outputUnitIndex_ || inputUnitIndex_ < 0 || outputUnitIndex_ < 0) {
        return value;
    }
    return Convert(inputUnitIndex_, outputUnitIndex_, value);
}

void UnitConverter::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    const auto* converter = dynamic_cast<const UnitConverter*>(other);
    if (!converter) {
        return;
    }
    inputUnit_ = converter->inputUnit_;
    inputUnitIndex_ = converter->inputUnitIndex_;
    outputUnit_ = converter->outputUnit_;
    outputUnitIndex_ = converter->outputUnitIndex_;
}

void UnitConverter::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    setInputUnit(XMLTools::GetRequiredStringAttribute(node, INPUT_UNIT_ATTRIBUTE_NAME));
    setOutputUnit(XMLTools::GetRequiredStringAttribute(node, OUTPUT_UNIT_ATTRIBUTE_NAME));
}

void UnitConverter::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                              const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, INPUT_UNIT_ATTRIBUTE_NAME, inputUnit_);
    XMLTools::AddAttribute(document, *node, OUTPUT_UNIT_ATTRIBUTE_NAME, outputUnit_);
}

double UnitConverter::GetValueAtRowIndex(const DataColumnHolder* holder, int row, int) {
    return ConvertValue(holder->GetDataValueAtRowIndex(row, inputColumnIndices_.at(0)));
}

double UnitConverter::GetMin(const DataColumnHolder* holder, int) const {
    return ConvertValue(holder->GetMinDataValue(inputColumnIndices_.at(0)));
}

double UnitConverter::GetMax(const DataColumnHolder* holder, int) const {
    return ConvertValue(holder->GetMaxDataValue(inputColumnIndices_.at(0)));
}

int UnitConverter::GetRowAtMin(const DataColumnHolder* holder, int) const {
    return holder->GetRowAtMin(inputColumnIndices_.at(0));
}

int UnitConverter::GetRowAtMax(const DataColumnHolder* holder, int) const {
    return holder->GetRowAtMax(inputColumnIndices_.at(0));
}

double UnitConverter::GetAverage(const DataColumnHolder* holder, int) const {
    return ConvertValue(holder->GetAverageDataValue(inputColumnIndices_.at(0)));
}

// ---- speed

SpeedConverter::SpeedConverter()
    : UnitConverter({Resources::s_SpeedConverter_XmlNodeName, Resources::s_SpeedConverter_FriendlyName,
                     Resources::s_SpeedConverter_Description},
                    SPEED_UNITS, "MPH", "KPH", "Speed") {}

double SpeedConverter::Convert(int from, int to, double value) const {
    // Rows: from MPH, KPH, Knots, m/s, FPM; columns: to the same.
    static const double kFactors[5][5] = {
        {1, 1.609344, 0.868976242, 0.44704, 88},
        {0.621371192, 1, 0.539956803, 0.277777778, 54.6806649},
        {1.15077945, 1.852, 1, 1.852 / 3.6, 101.268591},
        {2.23693629, 3.6, 3.6 / 1.852, 1, 196.850394},
        {0.0113636364, 0.018288, 0.00987473002, 0.00508, 1},
    };
    return value * kFactors[from][to];
}

// ---- angle

AngleConverter::AngleConverter()
    : UnitConverter({Resources::s_AngleConverter_XmlNodeName, Resources::s_AngleConverter_FriendlyName,
                     Resources::s_AngleConverter_Description},
                    ANGLE_UNITS, "Radians", "Degrees", "Angle") {}

double AngleConverter::Convert(int from, int to, double value) const {
    // 0 Degrees, 1 Radians, 2 Grade Percentage: through radians.
    const double radians = from == 0 ? value * kRadiansPerDegree : (from == 1 ? value : std::atan(value / 100));
    if (to == 0) {
        return from == 1 ? value * kDegreesPerRadian : radians * kDegreesPerRadian;
    }
    if (to == 1) {
        return radians;
    }
    return std::tan(radians) * 100;
}

// ---- distance

DistanceConverter::DistanceConverter()
    : UnitConverter({Resources::s_DistanceConverter_XmlNodeName, Resources::s_DistanceConverter_FriendlyName,
                     Resources::s_DistanceConverter_Description},
                    DISTANCE_UNITS, "Miles", "Kilometers", "Distance") {}

double DistanceConverter::Convert(int from, int to, double value) const {
    // Rows: from Miles, Kilometers, Feet, Meters; columns: to the same.
    static const double kFactors[4][4] = {
        {1, 1.609344, 5280, 1609.344},
        {0.621371192, 1, 3280.8399, 1000},
        {0.000189393939, 0.0003048, 1, 0.3048},
        {0.000621371192, 0.001, 3.2808399, 1},
    };
    return value * kFactors[from][to];
}

// ---- temperature

TemperatureConverter::TemperatureConverter()
    : UnitConverter({Resources::s_TemperatureConverter_XmlNodeName, Resources::s_TemperatureConverter_FriendlyName,
                     Resources::s_TemperatureConverter_Description},
                    TEMPERATURE_UNITS, "Fahrenheit", "Celsius", "Temperature") {}

double TemperatureConverter::Convert(int from, int to, double value) const {
    // 0 Fahrenheit, 1 Celsius, 2 Kelvin.
    constexpr double kFifths = 0.5555555555555556;
    if (from == 0) {
        return to == 1 ? (value - 32) * kFifths : (value - 32) * kFifths + 273.15;
    }
    if (from == 1) {
        return to == 0 ? value * 1.8 + 32 : value + 273.15;
    }
    return to == 1 ? value - 273.15 : value * 1.8 - 459.67;
}

// ---- pressure

PressureConverter::PressureConverter()
    : UnitConverter({Resources::s_PressureConverter_XmlNodeName, Resources::s_PressureConverter_FriendlyName,
                     Resources::s_PressureConverter_Description},
                    PRESSURE_UNITS, "psi", "kPa", "Pressure") {}

double PressureConverter::Convert(int from, int to, double value) const {
    // Rows: from psi, kPa, bar; the factors are the rounded ones files use.
    static const double kFactors[3][3] = {
        {1, 6.89475, 0.06894},
        {0.14503, 1, 0.01},
        {14.50377, 100, 1},
    };
    return value * kFactors[from][to];
}

double PressureConverter::ConvertValue(double value) const {
    const double converted = UnitConverter::ConvertValue(value);
    const int to = getOutputUnitIndex();
    if (!makeRelativeToAtmosphere_ || to < 0) {
        return converted;
    }
    return converted - ATMOSPHERIC_PRESSURES[static_cast<std::size_t>(to)];
}

void PressureConverter::CloneFrom(const Calculator* other) {
    UnitConverter::CloneFrom(other);
    if (const auto* pressure = dynamic_cast<const PressureConverter*>(other)) {
        makeRelativeToAtmosphere_ = pressure->makeRelativeToAtmosphere_;
    }
}

void PressureConverter::DeSerialize(const pugi::xpath_node& node) {
    UnitConverter::DeSerialize(node);
    makeRelativeToAtmosphere_ = XMLTools::GetBoolAttribute(node, MAKE_RELATIVE_TO_ATMOSPHERE_ATTRIBUTE_NAME, false);
}

void PressureConverter::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                  const std::shared_ptr<pugi::xml_node>& node) {
    UnitConverter::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, MAKE_RELATIVE_TO_ATMOSPHERE_ATTRIBUTE_NAME, makeRelativeToAtmosphere_);
}

}  // namespace Kinetra
