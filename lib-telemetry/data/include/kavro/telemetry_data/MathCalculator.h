// A column derived from one input column by one of sixteen arithmetic or
// trigonometric operations whose second operand is a constant or a second
// column of the same row. Values are computed when asked; the statistics of
// the output are gathered in Initialize.
//
// Shared like every calculator; no lock; not queried while Initialize runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/CatalogueCalculator.h"

namespace Kinetra {

class MathCalculator : public CatalogueCalculator {
public:
    static const std::string MATH_OPERATION_ATTRIBUTE_NAME;
    static const std::string PARAMETER_ATTRIBUTE_NAME;
    static const std::string USE_CONSTANT_PARAMETER_ATTRIBUTE_NAME;
    // The operations' display texts and XML names, in table order.
    static const std::vector<std::string> MATH_OPERATIONS;
    static const std::vector<std::string> MathOperationsStrings;

    MathCalculator();

    std::string getInputValueColumnName() const { return InputColumnName(0); }
    void setInputValueColumnName(const std::string& name) { SetInputColumnName(0, name); }
    std::string getInputParameterColumnName() const { return InputColumnName(1); }
    void setInputParameterColumnName(const std::string& name) { SetInputColumnName(1, name); }
    std::string getOutputValueColumnName() const { return OutputColumnName(0); }
    void setOutputValueColumnName(const std::string& name) { SetOutputColumnName(0, name); }
    // The operation's display text.
    const std::string& getMathOperation() const { return operationText_; }
    // Stores the text; the operation is its position in MATH_OPERATIONS (-1,
    // leaving values unchanged, for another text).
    void setMathOperation(const std::string& text);
    int getMathOperationIndex() const { return operation_; }
    // Returns: the position of an XML name in MathOperationsStrings, 16 if none.
    static int getMathOperationFromString(const std::string& name);
    double getParameter() const { return parameter_; }
    void setParameter(double parameter) { parameter_ = parameter; }
    bool getUseConstantParameter() const { return useConstantParameter_; }
    void setUseConstantParameter(bool use) { useConstantParameter_ = use; }
    bool getDoNotUseConstantParameter() const { return !useConstantParameter_; }

    // Returns: the current operation of x and p; x for no operation.
    double PerformMathOperation(double x, double p) const;
    // Returns: the value column, and the parameter column unless constant.
    std::vector<std::string> getRequiredColumnNames() const override;

    void CloneFrom(const Calculator* other) override;
    // "mathOperation" (an XML name) and "parameter" required (KTException);
    // "useConstantParameter" defaults to true.
    void DeSerialize(const pugi::xpath_node& node) override;
    void Serialize(const std::shared_ptr<pugi::xml_document>& document,
                   const std::shared_ptr<pugi::xml_node>& node) override;
    void Initialize(const DataColumnHolder* holder) override;
    double GetValueAtRowIndex(const DataColumnHolder* holder, int row, int outputIndex) override;
    std::shared_ptr<Calculator> CreateInstance() override { return std::make_shared<MathCalculator>(); }

private:
    std::string operationText_;
    int operation_ = 0;
    double parameter_ = 0;
    bool useConstantParameter_ = true;
};

}  // namespace Kinetra
