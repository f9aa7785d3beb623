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

namespace Kinetra {

class HPAndTorqueCalculator : public CatalogueCalculator {
public:
    // Positions in UnitTypeStrings; 2 for a text not in it.
    enum UnitType : int { Standard = 0, Metric = 1, Unknown = 2 };
    static const std::vector<std::string> UnitTypeStrings;
    static const std::string INPUT_UNITS_ATTRIBUTE_NAME;
    static const std::string OUTPUT_UNITS_ATTRIBUTE_NAME;
    static const std::string TIRE_DIAMETER_ATTRIBUTE_NAME;
    static const std::string GEAR_COUNT_ATTRIBUTE_NAME;
    static const std::string FINAL_DRIVE_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_1_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_2_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_3_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_4_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_5_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_6_RATIO_ATTRIBUTE_NAME;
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

    UnitType getInputUnit() const { return inputUnit_; }
    void setInputUnit(UnitType unit) { inputUnit_ = unit; }
    UnitType getOutputUnit() const { return outputUnit_; }
    void setOutputUnit(UnitType unit) { outputUnit_ = unit; }
    int getGearCount() const { return gearCount_; }
    void setGearCount(int count) { gearCount_ = count; }
    double getTireDiameter() const { return tireDiameter_; }
    void setTireDiameter(double diameter) { tireDiameter_ = diameter; }
    double getFinalDriveRatio() const { return finalDriveRatio_; }
    void setFinalDriveRatio(double ratio) { finalDriveRatio_ = ratio; }
    double getGear1Ratio() const { return gearRatios_[0]; }
    void setGear1Ratio(double ratio) { gearRatios_[0] = ratio; }
    double getGear2Ratio() const { return gearRatios_[1]; }
    void setGear2Ratio(double ratio) { gearRatios_[1] = ratio; }
    double getGear3Ratio() const { return gearRatios_[2]; }
    void setGear3Ratio(double ratio) { gearRatios_[2] = ratio; }
    double getGear4Ratio() const { return gearRatios_[3]; }
    void setGear4Ratio(double ratio) { gearRatios_[3] = ratio; }
    double getGear5Ratio() const { return gearRatios_[4]; }
    void setGear5Ratio(double ratio) { gearRatios_[4] = ratio; }
    double getGear6Ratio() const { return gearRatios_[5]; }
    void setGear6Ratio(double ratio) { gearRatios_[5] = ratio; }
    bool getGear1RatioEnabled() const { return gearCount_ > 0; }
    bool getGear2RatioEnabled() const { return gearCount_ > 1; }
    bool getGear3RatioEnabled() const { return gearCount_ > 2; }
    bool getGear4RatioEnabled() const { return gearCount_ > 3; }
    bool getGear5RatioEnabled() const { return gearCount_ > 4; }
    bool getGear6RatioEnabled() const { return gearCount_ == 6; }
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
    static UnitType getUnitTypeFromString(const std::string& text);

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
    UnitType inputUnit_ = Standard;
    UnitType outputUnit_ = Standard;
    int gearCount_ = 4;
    double tireDiameter_ = 0.6;
    double finalDriveRatio_ = 3.7;
    std::array<double, 6> gearRatios_{};
    double mass_ = 0;
    bool useResistance_ = false;
    double rollingResistance_ = 0;
    double dragCoefficient_ = 0;
    double frontalArea_ = 0;
    std::vector<std::pair<double, double>> rows_;
};

}  // namespace Kinetra
