// Calculators for vehicle and sport data: the gear in use estimated from RPM
// and speed, engine RPM from ignition pulses per minute, and the total
// ascent and descent along an altitude column with its extremes.
//
// Shared like every calculator; no lock; not queried while Initialize runs.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/CatalogueCalculator.h"
#include "kavro/telemetry_data/DrivetrainSettings.h"

namespace Kinetra {

// Standard units: tire inches, speed mph; Metric: metres and km/h.
class CurrentGearCalculator : public CatalogueCalculator, public DrivetrainSettings {
public:
    CurrentGearCalculator();

    std::string getRPMColumnName() const { return InputColumnName(0); }
    void setRPMColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getSpeedColumnName() const { return InputColumnName(1); }
    void setSpeedColumnName(const std::string& name) { SetInputColumnName(1, name); }
    std::string getCurrentGearColumnName() const { return OutputColumnName(0); }
    void setCurrentGearColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    // Copies every setting, the input unit and gear count included.
    void CloneFrom(const Calculator* other) override;
    // A missing or malformed attribute throws KTException "Invalid input: "
    // and the reader's message. "gearCount" is not read.
    void DeSerialize(const pugi::xpath_node& node) override;
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;
    // Each row's gear: the one whose speed at the row's RPM is nearest.
    void Initialize(const DataColumnHolder* holder) override;
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<CurrentGearCalculator>(); }

private:
    std::vector<double> gears_;
};

class PpmToRpmConverter : public CatalogueCalculator {
public:
    static const std::string CYLINDER_COUNT_ATTRIBUTE_NAME;
    static const std::string PROMPT_FOR_CYLINDER_COUNT_ATTRIBUTE_NAME;

    PpmToRpmConverter();

    std::string getPPMColumnName() const { return InputColumnName(0); }
    void setPPMColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getRPMColumnName() const { return OutputColumnName(0); }
    void setRPMColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    int getCylinderCount() const { return cylinderCount_; }
    void setCylinderCount(int count) { cylinderCount_ = count; }
    bool getPromptForCylinderCount() const { return promptForCylinderCount_; }
    void setPromptForCylinderCount(bool prompt) { promptForCylinderCount_ = prompt; }
    // Returns: whether the user is to be asked for the cylinder count.
    bool getShouldPromptForInfo() const override { return promptForCylinderCount_; }
    // Returns: 2 x pulses per minute / cylinders.
    double ConvertValue(double ppm) const { return (ppm + ppm) / cylinderCount_; }

    void CloneFrom(const Calculator* other) override;
    // Both attributes required (KTException).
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
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<PpmToRpmConverter>(); }

private:
    int cylinderCount_ = 4;
    bool promptForCylinderCount_ = true;
};

class AscentDescentCalculator : public CatalogueCalculator {
public:
    static const std::string PARAMETER_ATTRIBUTE_NAME;
    static const std::string THRESHOLD_ATTRIBUTE_NAME;

    AscentDescentCalculator();

    std::string getInputAltitudeColumnName() const { return InputColumnName(0); }
    void setInputAltitudeColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getTotalAscentColumnName() const { return OutputColumnName(0); }
    void setTotalAscentColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    std::string getTotalDescentColumnName() const { return OutputColumnName(1); }
    void setTotalDescentColumnName(const std::string& name) { SetOutputColumnName(1, name); }
    std::string getAltitudeMinColumnName() const { return OutputColumnName(2); }
    void setAltitudeMinColumnName(const std::string& name) { SetOutputColumnName(2, name); }
    std::string getAltitudeMaxColumnName() const { return OutputColumnName(3); }
    void setAltitudeMaxColumnName(const std::string& name) { SetOutputColumnName(3, name); }
    // The minimum duration of a step, in the time column's unit.
    double getParameter() const { return parameter_; }
    void setParameter(double parameter) { parameter_ = parameter; }
    // The mean speed above which altitude changes count.
    double getSpeedThreshold() const { return speedThreshold_; }
    void setSpeedThreshold(double threshold) { speedThreshold_ = threshold; }

    void CloneFrom(const Calculator* other) override;
    // "parameter" and "speed_threshold" as single-precision floats, default 0.
    void DeSerialize(const pugi::xpath_node& node) override;
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;
    void Initialize(const DataColumnHolder* holder) override;
    // Output 0 the running total ascent, 1 descent, 2 the altitude minimum,
    // 3 the maximum; 0 before the first Initialize.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    double GetMin(const DataColumnHolder* holder, int outputIndex) const override;
    double GetMax(const DataColumnHolder* holder, int outputIndex) const override;
    int GetRowAtMin(const DataColumnHolder* holder, int outputIndex) const override;
    int GetRowAtMax(const DataColumnHolder* holder, int outputIndex) const override;
    double GetAverage(const DataColumnHolder* holder, int outputIndex) const override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<AscentDescentCalculator>(); }

private:
    // For outputs 2 and 3: the extreme's value or row.
    double Extreme(int outputIndex) const { return outputIndex == 2 ? altitudeMin_ : altitudeMax_; }
    int ExtremeRow(int outputIndex) const { return outputIndex == 2 ? altitudeMinRow_ : altitudeMaxRow_; }

    std::vector<double> ascents_;
    std::vector<double> descents_;
    double altitudeMin_ = 0;
    int altitudeMinRow_ = 0;
    double altitudeMax_ = 0;
    int altitudeMaxRow_ = 0;
    double parameter_ = 0;
    double speedThreshold_ = 0;
};

}  // namespace Kinetra
