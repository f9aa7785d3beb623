#include "kavro/telemetry_data/CoordinateCalculators.h"

#include <cmath>

#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

// ---- degrees to cartesian

const std::string DegreesToCartesianConverter::INPUT_UNIT_ATTRIBUTE_NAME = "inputUnit";
const std::string DegreesToCartesianConverter::OUTPUT_UNIT_ATTRIBUTE_NAME = "outputUnit";
const std::string DegreesToCartesianConverter::ALGORITHM_ATTRIBUTE_NAME = "algorithm";
const std::vector<std::string> DegreesToCartesianConverter::DegreeUnitStrings = {"Degrees"};
const std::vector<std::string> DegreesToCartesianConverter::CartesianUnitStrings = {"Feet", "Meters", "Miles",
                                                                                    "Kilometers"};
const std::vector<std::string> DegreesToCartesianConverter::AlgorithmStrings = {"Old", "SphericalMercator"};

DegreesToCartesianConverter::DegreesToCartesianConverter()
    : CatalogueCalculator(
          {Resources::s_DegreesToCartesianConverter_XmlNodeName, Resources::s_DegreesToCartesianConverter_FriendlyName,
           Resources::s_DegreesToCartesianConverter_Description},
          {{"Input GPS Longitude / X", "InputGPSLongitudeColumnName"},
           {"Input GPS Latitude / Y", "InputGPSLatitudeColumnName"}},
          {{"Output GPS Longitude / X", "OutputGPSXColumnName"}, {"Output GPS Latitude / Y", "OutputGPSYColumnName"}},
          0) {}

DegreesToCartesianConverter::DegreeUnit DegreesToCartesianConverter::getDegreeUnitFromString(const std::string& name) {
    return static_cast<DegreeUnit>(UnitFromString(DegreeUnitStrings, name));
}

DegreesToCartesianConverter::CartesianUnit DegreesToCartesianConverter::getCartesianUnitFromString(
    const std::string& name) {
    return static_cast<CartesianUnit>(UnitFromString(CartesianUnitStrings, name));
}

DegreesToCartesianConverter::Algorithm DegreesToCartesianConverter::getAlgorithmFromString(const std::string& name) {
    return static_cast<Algorithm>(UnitFromString(AlgorithmStrings, name));
}

double DegreesToCartesianConverter::GetSphericalMercatorX(double longitude) const {
    return longitude * 0.017453292519943295 * radius;
}

double DegreesToCartesianConverter::GetSphericalMercatorY(double latitude) const {
    return std::log(std::tan(latitude * 0.017453292519943295 * 0.5 + 0.7853981633974483)) * radius;
}

void DegreesToCartesianConverter::GetLatitudeLongitudeScalar(const DataColumnHolder* holder, double& longitudeScalar,
                                                             double& latitudeScalar) {
    const double latitude = holder->GetDataValueAtRowIndex(holder->getRowCount() / 2, inputColumnIndices_.at(1));
    const double psi = latitude * 3.141592653589793 / 180;
    longitudeScalar_ = 111412.84 * std::cos(psi) - 93.5 * std::cos(3 * psi) + 0.118 * std::cos(5 * psi);
    latitudeScalar_ = 111132.92 - 559.82 * std::cos(2 * psi) + 1.175 * std::cos(4 * psi) - 0.0023 * std::cos(6 * psi);
    longitudeScalar = longitudeScalar_;
    latitudeScalar = latitudeScalar_;
}

void DegreesToCartesianConverter::SetLatitudeLongitudeScalar(double longitudeScalar, double latitudeScalar) {
    longitudeScalar_ = longitudeScalar;
    latitudeScalar_ = latitudeScalar;
}

double DegreesToCartesianConverter::ConvertValue(double metres) const {
    switch (outputUnit_) {
        case Feet:
            return metres * 3.2808399;
        case Meters:
            return metres;
        case Miles:
            return metres * 0.000621371192;
        case Kilometers:
            return metres / 1000;
        default:
            return 0;
    }
}

double DegreesToCartesianConverter::Project(int outputIndex, double degrees) const {
    double metres;
    if (algorithm_ == Old) {
        metres = degrees * (outputIndex == 0 ? longitudeScalar_ : latitudeScalar_);
    } else {
        metres = outputIndex == 0 ? GetSphericalMercatorX(degrees) : GetSphericalMercatorY(degrees);
    }
    return ConvertValue(metres);
}

void DegreesToCartesianConverter::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    if (const auto* same = dynamic_cast<const DegreesToCartesianConverter*>(other)) {
        inputUnit_ = same->inputUnit_;
        outputUnit_ = same->outputUnit_;
        algorithm_ = same->algorithm_;
    }
}

void DegreesToCartesianConverter::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    inputUnit_ = getDegreeUnitFromString(XMLTools::GetRequiredStringAttribute(node, INPUT_UNIT_ATTRIBUTE_NAME));
    outputUnit_ = getCartesianUnitFromString(XMLTools::GetRequiredStringAttribute(node, OUTPUT_UNIT_ATTRIBUTE_NAME));
    algorithm_ = getAlgorithmFromString(XMLTools::GetStringAttribute(node, ALGORITHM_ATTRIBUTE_NAME, "Old"));
}

void DegreesToCartesianConverter::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                                            const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    XMLTools::AddAttribute(document, *node, INPUT_UNIT_ATTRIBUTE_NAME, UnitText(DegreeUnitStrings, inputUnit_));
    XMLTools::AddAttribute(document, *node, OUTPUT_UNIT_ATTRIBUTE_NAME, UnitText(CartesianUnitStrings, outputUnit_));
    XMLTools::AddAttribute(document, *node, ALGORITHM_ATTRIBUTE_NAME, UnitText(AlgorithmStrings, algorithm_));
}

double DegreesToCartesianConverter::GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) {
    return Project(outputIndex, holder->GetDataValueAtRowIndex(row, InputOf(outputIndex)));
}

double DegreesToCartesianConverter::GetMin(const DataColumnHolder* holder, int outputIndex) const {
    return Project(outputIndex, holder->GetMinDataValue(InputOf(outputIndex)));
}

double DegreesToCartesianConverter::GetMax(const DataColumnHolder* holder, int outputIndex) const {
    return Project(outputIndex, holder->GetMaxDataValue(InputOf(outputIndex)));
}

double DegreesToCartesianConverter::GetAverage(const DataColumnHolder* holder, int outputIndex) const {
    return Project(outputIndex, holder->GetAverageDataValue(InputOf(outputIndex)));
}

int DegreesToCartesianConverter::GetRowAtMin(const DataColumnHolder* holder, int outputIndex) const {
    return holder->GetRowAtMin(InputOf(outputIndex));
}

int DegreesToCartesianConverter::GetRowAtMax(const DataColumnHolder* holder, int outputIndex) const {
    return holder->GetRowAtMax(InputOf(outputIndex));
}

// ---- previous value

UsePreviousValueCalculator::UsePreviousValueCalculator()
    : CatalogueCalculator(
          {Resources::s_UsePreviousValueCalculator_XmlNodeName, Resources::s_UsePreviousValueCalculator_FriendlyName,
           Resources::s_UsePreviousValueCalculator_Description},
          {{"Input Value", "InputValueColumnName"}}, {{"Output Value", "OutputValueColumnName"}}) {}

void UsePreviousValueCalculator::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    ResetStatistics();
    double previous = 0;
    for (int row = 0; row < holder->getRowCount(); ++row) {
        const double value = holder->GetRawDataValueAtRowIndex(row, inputColumnIndices_[0]);
        if (IsNumber(value)) {
            previous = value;
        }
        statistics_[0].ValueAdded(previous);
    }
}

double UsePreviousValueCalculator::GetGoodValue(const DataColumnHolder* holder, int row, int column) const {
    for (int r = std::min(row, holder->getRowCount() - 1); r >= 0; --r) {
        const double value = holder->GetRawDataValueAtRowIndex(r, column);
        if (IsNumber(value)) {
            return value;
        }
    }
    return 0;
}

double UsePreviousValueCalculator::GetValueAtRowIndex(const DataColumnHolder* holder, int row, int) {
    return GetGoodValue(holder, row, inputColumnIndices_.at(0));
}

}  // namespace Kinetra
