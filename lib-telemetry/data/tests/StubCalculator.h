// A calculator base for tests whose kinds only need values: the statistics
// answer 0 and the description is empty.
#pragma once

#include <string>

#include "kavro/telemetry_data/Calculator.h"

namespace Kinetra::testing {

class StubCalculator : public Calculator {
public:
    double GetMin(const DataColumnHolder*, int) const override { return 0; }
    double GetMax(const DataColumnHolder*, int) const override { return 0; }
    int GetRowAtMin(const DataColumnHolder*, int) const override { return 0; }
    int GetRowAtMax(const DataColumnHolder*, int) const override { return 0; }
    double GetAverage(const DataColumnHolder*, int) const override { return 0; }
    std::string getDescription() const override { return ""; }
};

}  // namespace Kinetra::testing
