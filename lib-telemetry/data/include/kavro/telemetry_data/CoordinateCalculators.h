// GPS longitude and latitude projected onto a plane (spherical Mercator, or
// a fixed length per degree) in feet, metres, miles or kilometres; and a
// column whose empty values (NaN, +infinity) take the last value before
// them. Neither keeps per-row values.
//
// Shared like every calculator; no lock; not queried while Initialize runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/CatalogueCalculator.h"

namespace Kinetra {

class DegreesToCartesianConverter : public CatalogueCalculator {
public:
    enum DegreeUnit : int { Degrees = 0 };
    enum CartesianUnit : int { Feet = 0, Meters = 1, Miles = 2, Kilometers = 3 };
    enum Algorithm : int { Old = 0, SphericalMercator = 1 };
    static const std::string INPUT_UNIT_ATTRIBUTE_NAME;
    static const std::string OUTPUT_UNIT_ATTRIBUTE_NAME;
    static const std::string ALGORITHM_ATTRIBUTE_NAME;
    static const std::vector<std::string> DegreeUnitStrings;
    static const std::vector<std::string> CartesianUnitStrings;
    static const std::vector<std::string> AlgorithmStrings;
    // The sphere's radius, metres.
    static constexpr double radius = 6378137.0;

    DegreesToCartesianConverter();

    std::string getInputGPSLongitudeColumnName() const { return InputColumnName(0); }
    void setInputGPSLongitudeColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getInputGPSLatitudeColumnName() const { return InputColumnName(1); }
    void setInputGPSLatitudeColumnName(const std::string& name) { SetInputColumnName(1, name); }
    std::string getOutputGPSXColumnName() const { return OutputColumnName(0); }
    void setOutputGPSXColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    std::string getOutputGPSYColumnName() const { return OutputColumnName(1); }
    void setOutputGPSYColumnName(const std::string& name) { SetOutputColumnName(1, name); }
    Algorithm getAlgo() const { return algorithm_; }
    void setAlgo(Algorithm algorithm) { algorithm_ = algorithm; }
    DegreeUnit getInputUnit() const { return inputUnit_; }
    void setInputUnit(DegreeUnit unit) { inputUnit_ = unit; }
    CartesianUnit getOutputUnit() const { return outputUnit_; }
    void setOutputUnit(CartesianUnit unit) { outputUnit_ = unit; }
    // Each: the name's position in its list (exact), or the list's length.
    static DegreeUnit getDegreeUnitFromString(const std::string& name);
    static CartesianUnit getCartesianUnitFromString(const std::string& name);
    static Algorithm getAlgorithmFromString(const std::string& name);

    double GetSphericalMercatorX(double longitude) const;
    double GetSphericalMercatorY(double latitude) const;
    // Computes the lengths of one degree of longitude and of latitude (metres)
    // at the latitude of the holder's middle row, keeps and returns them.
    void GetLatitudeLongitudeScalar(const DataColumnHolder* holder, double& longitudeScalar, double& latitudeScalar);
    void SetLatitudeLongitudeScalar(double longitudeScalar, double latitudeScalar);
    // Returns: metres in the output unit; 0 for an unknown unit.
    double ConvertValue(double metres) const;

    void CloneFrom(const Calculator* other) override;
    // "inputUnit" and "outputUnit" required; "algorithm" defaults to "Old".
    void DeSerialize(const pugi::xpath_node& node) override;
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;
    // Output 0 X from the row's longitude, any other Y from its latitude.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    // The input column's statistics, projected (rows unchanged).
    double GetMin(const DataColumnHolder* holder, int outputIndex) const override;
    double GetMax(const DataColumnHolder* holder, int outputIndex) const override;
    int GetRowAtMin(const DataColumnHolder* holder, int outputIndex) const override;
    int GetRowAtMax(const DataColumnHolder* holder, int outputIndex) const override;
    double GetAverage(const DataColumnHolder* holder, int outputIndex) const override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<DegreesToCartesianConverter>(); }

private:
    // One degree value of an output (0 longitude, else latitude) projected.
    double Project(int outputIndex, double degrees) const;
    int InputOf(int outputIndex) const { return inputColumnIndices_.at(outputIndex == 0 ? 0 : 1); }

    DegreeUnit inputUnit_ = Degrees;
    CartesianUnit outputUnit_ = Feet;
    double longitudeScalar_ = 90741.56992194439;
    double latitudeScalar_ = 110949.53635770809;
    Algorithm algorithm_ = SphericalMercator;
};

class UsePreviousValueCalculator : public CatalogueCalculator {
public:
    UsePreviousValueCalculator();

    std::string getInputValueColumnName() const { return InputColumnName(0); }
    void setInputValueColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getOutputValueColumnName() const { return OutputColumnName(0); }
    void setOutputValueColumnName(const std::string& name) { SetOutputColumnName(0, name); }

    void Initialize(const DataColumnHolder* holder) override;
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    // Returns: the column's raw value at the row, or at the nearest row
    // before it that has one; 0 when none has.
    double GetGoodValue(const DataColumnHolder* holder, int row, int column) const;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<UsePreviousValueCalculator>(); }
};

}  // namespace Kinetra
