// Two calculators of one column: the change since the previous row (computed
// when asked; only statistics kept), and a moving average within a time
// window before and/or after each row, of plain numbers or of angles in
// degrees (computed in Initialize; a row outside the values reads NaN).
//
// Shared like every calculator; no lock; not queried while Initialize runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/CatalogueCalculator.h"

namespace Kinetra {

class DeltaValueCalculator : public CatalogueCalculator {
public:
    DeltaValueCalculator();

    std::string getInputValueColumnName() const { return InputColumnName(0); }
    void setInputValueColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getOutputValueColumnName() const { return OutputColumnName(0); }
    void setOutputValueColumnName(const std::string& name) { SetOutputColumnName(0, name); }

    // Counts every row's delta into the statistics.
    void Initialize(const DataColumnHolder* holder) override;
    // Returns: 0 for row 0, NaN when either value is NaN, else the change
    // from the previous row.
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<DeltaValueCalculator>(); }
};

class AveragingCalculator : public CatalogueCalculator {
public:
    static const std::string PARAMETER_ATTRIBUTE_NAME;
    static const std::string AVERAGING_MODE_ATTRIBUTE_NAME;
    static const std::string AVERAGING_DIRECTION_ATTRIBUTE_NAME;
    static const std::vector<std::string> AVERAGING_MODES;       // Simple, Angle
    static const std::vector<std::string> AVERAGING_DIRECTIONS;  // Backwards and Forwards, Backwards, Forwards

    AveragingCalculator();

    std::string getInputValueColumnName() const { return InputColumnName(0); }
    void setInputValueColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getOutputValueColumnName() const { return OutputColumnName(0); }
    void setOutputValueColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    // The window in seconds on each side of a row.
    double getParameter() const { return parameter_; }
    void setParameter(double seconds) { parameter_ = seconds; }
    const std::string& getAveragingModeString() const { return modeText_; }
    // Stores the text; the mode is its position (-1, averaged as angles).
    void setAveragingModeString(const std::string& text);
    const std::string& getAveragingDirectionString() const { return directionText_; }
    // Stores the text; the direction is its position (-1 walks both ways).
    void setAveragingDirectionString(const std::string& text);
    int getAveragingMode() const { return mode_; }
    int getAveragingDirection() const { return direction_; }

    void CloneFrom(const Calculator* other) override;
    // "parameter" is required (KTException); "mode" and "direction" default.
    void DeSerialize(const pugi::xpath_node& node) override;
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;
    void Initialize(const DataColumnHolder* holder) override;
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<AveragingCalculator>(); }

private:
    double parameter_ = 0.5;
    std::string modeText_;
    int mode_ = 0;
    std::string directionText_;
    int direction_ = 0;
    std::vector<double> values_;
};

}  // namespace Kinetra
