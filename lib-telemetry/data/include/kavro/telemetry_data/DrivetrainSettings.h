// The drivetrain settings that the power-and-torque and the gear
// calculators share: unit type, tire diameter, final drive ratio, gear count
// and six gear ratios, with their XML attribute names. A plain value part of
// those calculators; no lock.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace Kinetra {

class DrivetrainSettings {
public:
    // Positions in UnitTypeStrings; 2 for a text not in it.
    enum UnitType : int { Standard = 0, Metric = 1, Unknown = 2 };
    static const std::vector<std::string> UnitTypeStrings;
    static const std::string INPUT_UNITS_ATTRIBUTE_NAME;
    static const std::string TIRE_DIAMETER_ATTRIBUTE_NAME;
    static const std::string GEAR_COUNT_ATTRIBUTE_NAME;
    static const std::string FINAL_DRIVE_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_1_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_2_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_3_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_4_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_5_RATIO_ATTRIBUTE_NAME;
    static const std::string GEAR_6_RATIO_ATTRIBUTE_NAME;
    // The six gear-ratio attribute names in gear order.
    static const std::array<const std::string*, 6> GEAR_RATIO_ATTRIBUTE_NAMES;

    // Returns: the name's position in UnitTypeStrings (exact), 2 if none.
    static UnitType getUnitTypeFromString(const std::string& name);
    // Returns: the unit's name, or "Unknown".
    static std::string getUnitTypeString(UnitType unit);

    UnitType getInputUnit() const { return inputUnit_; }
    void setInputUnit(UnitType unit) { inputUnit_ = unit; }
    double getTireDiameter() const { return tireDiameter_; }
    void setTireDiameter(double diameter) { tireDiameter_ = diameter; }
    double getFinalDriveRatio() const { return finalDriveRatio_; }
    void setFinalDriveRatio(double ratio) { finalDriveRatio_ = ratio; }
    int getGearCount() const { return gearCount_; }
    void setGearCount(int count) { gearCount_ = count; }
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
    // For editing the ratios: gears 1 to 5 while the count is above 0 .. 4,
    // gear 6 only at a count of 6.
    bool getGear1RatioEnabled() const { return gearCount_ > 0; }
    bool getGear2RatioEnabled() const { return gearCount_ > 1; }
    bool getGear3RatioEnabled() const { return gearCount_ > 2; }
    bool getGear4RatioEnabled() const { return gearCount_ > 3; }
    bool getGear5RatioEnabled() const { return gearCount_ > 4; }
    bool getGear6RatioEnabled() const { return gearCount_ == 6; }

protected:
    UnitType inputUnit_ = Standard;
    int gearCount_ = 4;
    double tireDiameter_ = 0.6;
    double finalDriveRatio_ = 3.7;
    std::array<double, 6> gearRatios_{};
};

}  // namespace Kinetra
