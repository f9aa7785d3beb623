// Engine torque and power estimated from longitudinal acceleration (g), RPM
// and road speed: the drive ratio comes from RPM, speed and tire size, the
// force from acceleration and mass (optionally with drag and rolling
// resistance). Every row is computed in Initialize and kept as a pair
// (torque, power); row 0 is (0, 0), row i + 1 comes from the inputs of row i.
//
// Shared like every calculator; no lock; not queried while Initialize runs.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kavro/telemetry_data/CatalogueCalculator.h"
#include "kavro/telemetry_data/DrivetrainSettings.h"

namespace Kinetra {

class HPAndTorqueCalculator : public CatalogueCalculator, public DrivetrainSettings {
public:
    static const std::string OUTPUT_UNITS_ATTRIBUTE_NAME;
    static const std::string WEIGHT_ATTRIBUTE_NAME;
    static const std::string USE_RESISTANCE_CALCULATION_ATTRIBUTE_NAME;
    static const std::string DRAG_COEFFICIENT_ATTRIBUTE_NAME;
    static const std::string FRONTAL_AREA_ATTRIBUTE_NAME;
    static const std::string ROLLING_RESISTANCE_ATTRIBUTE_NAME;

    HPAndTorqueCalculator();

    std::string getAccelerationColumnName() const { return InputColumnName(0); }
    void setAccelerationColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getRPMColumnName() const { return InputColumnName(1); }
    void setRPMColumnName(const std::string& name) { SetInputColumnName(1, name); }
    std::string getVelocityColumnName() const { return InputColumnName(2); }
    void setVelocityColumnName(const std::string& name) { SetInputColumnName(2, name); }
    std::string getCurrentGearColumnName() const { return InputColumnName(3); }
    void setCurrentGearColumnName(const std::string& name) { SetInputColumnName(3, name); }
    std::string getTorqueColumnName() const { return OutputColumnName(0); }
    void setTorqueColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    std::string getHPColumnName() const { return OutputColumnName(1); }
    void setHPColumnName(const std::string& name) { SetOutputColumnName(1, name); }

    UnitType getOutputUnit() const { return outputUnit_; }
    void setOutputUnit(UnitType unit) { outputUnit_ = unit; }
    double getMass() const { return mass_; }
    void setMass(double mass) { mass_ = mass; }
    bool getUseResistanceCalculations() const { return useResistance_; }
    void setUseResistanceCalculations(bool use) { useResistance_ = use; }
    double getRollingResistance() const { return rollingResistance_; }
    void setRollingResistance(double value) { rollingResistance_ = value; }
    double getDragCoefficient() const { return dragCoefficient_; }
    void setDragCoefficient(double value) { dragCoefficient_ = value; }
    double getFrontalArea() const { return frontalArea_; }
    void setFrontalArea(double value) { frontalArea_ = value; }

    void CloneFrom(const Calculator* other) override;
    // Reads every parameter (all required); a failure throws KTException
    // "Invalid input" followed by the reader's message.
    void DeSerialize(const pugi::xpath_node& node) override;
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;
    // A row whose drive ratio is 0 (pulling away from standstill) has no
    // torque: it stores NaN, which the statistics skip.
    void Initialize(const DataColumnHolder* holder) override;
    // Output 0 the torque, any other the power; 0 before the first Initialize.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<HPAndTorqueCalculator>(); }

private:
    UnitType outputUnit_ = Standard;
    double mass_ = 0;
    bool useResistance_ = false;
    double rollingResistance_ = 0;
    double dragCoefficient_ = 0;
    double frontalArea_ = 0;
    std::vector<std::pair<double, double>> rows_;
};

}  // namespace Kinetra
