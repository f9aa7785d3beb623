/*
 * Computes one output column by applying a chosen math operation to an input value and a
 * parameter, which is either a fixed number or a second input column. The operation is held as an
 * index that selects the case in PerformMathOperation and the entry in two parallel lists, one of
 * display texts and one of short names for XML. Initialize runs the calculation over the rows to
 * gather statistics, using the same GetValueAtRowIndex that delivers single values.
 */
#include "kavro/telemetry_data/MathCalculator.h"

#include <cmath>

#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/Helper.h"
#include "kavro/telemetry_data/Resources.h"
#include "kavro/telemetry_data/XMLTools.h"

namespace Kinetra {

const std::string MathCalculator::MATH_OPERATION_ATTRIBUTE_NAME = "mathOperation";
const std::string MathCalculator::PARAMETER_ATTRIBUTE_NAME = "parameter";
const std::string MathCalculator::USE_CONSTANT_PARAMETER_ATTRIBUTE_NAME = "useConstantParameter";
// The position in this list is the operation's number, so the order must match
// MathOperationsStrings and the cases of PerformMathOperation. Inserting an entry in the middle
// means changing all three together.
const std::vector<std::string> MathCalculator::MATH_OPERATIONS = {
    "Add (Input Value + Parameter)",
    "Subtract (Input Value - Parameter)",
    "Multiply (Input Value * Parameter)",
    "Divide (Input Value / Parameter)",
    "Square Root (Parameter n/a)",
    "Exponent (Input Value to the Power of Parameter)",
    "Modulus (Input Value mod Parameter)",
    "Log (log(Input Value) to the Base of Parameter",
    "Pythagorean (SqRoot[Input Value^2 + Parameter^2])",
    "Sine (Parameter n/a)",
    "Cosine (Parameter n/a)",
    "Tangent (Parameter n/a)",
    "Arc Sine (Parameter n/a)",
    "Arc Cosine (Parameter n/a)",
    "Arc Tangent (Parameter n/a)",
    "Inverse (1 / Input Value; Parameter n/a)",
};
const std::vector<std::string> MathCalculator::MathOperationsStrings = {
    "Add",         "Subtract", "Multiply", "Divide", "SquareRoot", "Exponent", "Modulus", "Log",
    "Pythagorean", "Sin",      "Cos",      "Tan",    "ASin",       "ACos",     "ATan",    "Inverse"};

MathCalculator::MathCalculator()
    : CatalogueCalculator(
          {Resources::s_MathCalculator_XmlNodeName, Resources::s_MathCalculator_FriendlyName,
           Resources::s_MathCalculator_Description},
          {{"Input Value", "InputValueColumnName"}, {"Input Parameter Column", "InputParameterColumnName"}},
          {{"Output Value", "OutputValueColumnName"}}) {
    setMathOperation(MATH_OPERATIONS[0]);
}

// The text has to equal an entry of MATH_OPERATIONS, since its position there becomes the
// operation.
void MathCalculator::setMathOperation(const std::string& text) {
    operationText_ = text;
    operation_ = Helper::IndexOf(MATH_OPERATIONS, text);
}

int MathCalculator::getMathOperationFromString(const std::string& name) {
    return UnitFromString(MathOperationsStrings, name);
}

double MathCalculator::PerformMathOperation(double x, double p) const {
    switch (operation_) {
        case 0:
            return x + p;
        case 1:
            return x - p;
        case 2:
            return x * p;
        case 3:
            // A zero parameter has no special case: floating-point division gives an infinity, or
            // NaN for 0 / 0.
            return x / p;
        case 4:
            return std::sqrt(x);
        case 5:
            return std::pow(x, p);
        case 6:
            // The result takes the sign of x, so -7 mod 3 gives -1 and not 2.
            return std::fmod(x, p);
        case 7: {
            const double base = std::log(p);
            // Change of base: x = 8 and p = 2 give log(8) / log(2) = 3. A parameter of 1 has a
            // logarithm of 0 and returns 0 instead of dividing by it.
            return base == 0 ? 0 : std::log(x) / base;
        }
        case 8:
            return std::sqrt(p * p + x * x);
        case 9:
            // The trigonometric cases work in radians.
            return std::sin(x);
        case 10:
            return std::cos(x);
        case 11:
            return std::tan(x);
        case 12:
            return std::asin(x);
        case 13:
            return std::acos(x);
        case 14:
            return std::atan(x);
        case 15:
            return x == 0 ? 0 : 1 / x;
        default:
            // An operation number outside 0 to 15 passes the input through unchanged.
            return x;
    }
}

std::vector<std::string> MathCalculator::getRequiredColumnNames() const {
    // With a constant parameter the second column is not needed, so data lacking it can still be
    // used. GetValueAtRowIndex follows the same flag and then leaves index 1 alone.
    if (useConstantParameter_) {
        return {InputColumnName(0)};
    }
    return Calculator::getRequiredColumnNames();
}

void MathCalculator::CloneFrom(const Calculator* other) {
    Calculator::CloneFrom(other);
    // Another kind of calculator shares just the base settings; the cast yields null and the math
    // settings here stay as they were.
    if (const auto* same = dynamic_cast<const MathCalculator*>(other)) {
        operationText_ = same->operationText_;
        operation_ = same->operation_;
        parameter_ = same->parameter_;
        useConstantParameter_ = same->useConstantParameter_;
    }
}

void MathCalculator::DeSerialize(const pugi::xpath_node& node) {
    Calculator::DeSerialize(node);
    const int operation =
        getMathOperationFromString(XMLTools::GetRequiredStringAttribute(node, MATH_OPERATION_ATTRIBUTE_NAME));
    parameter_ = XMLTools::GetRequiredDoubleAttribute(node, PARAMETER_ATTRIBUTE_NAME);
    useConstantParameter_ = XMLTools::GetBoolAttribute(node, USE_CONSTANT_PARAMETER_ATTRIBUTE_NAME, true);
    operation_ = operation;
    // An unknown name has no display text; it keeps the empty one.
    operationText_ = operation < static_cast<int>(MATH_OPERATIONS.size())
                         ? MATH_OPERATIONS[static_cast<std::size_t>(operation)]
                         : std::string();
}

void MathCalculator::Serialize(const std::shared_ptr<pugi::xml_document>& document,
                               const std::shared_ptr<pugi::xml_node>& node) {
    Calculator::Serialize(document, node);
    // The short name is stored, not the number, and DeSerialize looks it up in the same list.
    XMLTools::AddAttribute(document, *node, MATH_OPERATION_ATTRIBUTE_NAME, UnitText(MathOperationsStrings, operation_));
    XMLTools::AddAttribute(document, *node, PARAMETER_ATTRIBUTE_NAME, parameter_);
    XMLTools::AddAttribute(document, *node, USE_CONSTANT_PARAMETER_ATTRIBUTE_NAME, useConstantParameter_);
}

void MathCalculator::Initialize(const DataColumnHolder* holder) {
    Calculator::Initialize(holder);
    // Clearing first keeps a repeated Initialize from counting earlier rows again.
    ResetStatistics();
    for (int row = 0; row < holder->getRowCount(); ++row) {
        statistics_[0].ValueAdded(GetValueAtRowIndex(holder, row, 0));
    }
}

// The last argument is ignored because there is a single output column.
double MathCalculator::GetValueAtRowIndex(const DataColumnHolder* holder, int row, int) {
    const double x = holder->GetDataValueAtRowIndex(row, inputColumnIndices_.at(0));
    const double p =
        useConstantParameter_ ? parameter_ : holder->GetDataValueAtRowIndex(row, inputColumnIndices_.at(1));
    return PerformMathOperation(x, p);
}

}  // namespace Kinetra
