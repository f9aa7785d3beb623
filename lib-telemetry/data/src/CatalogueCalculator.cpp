/*
 * Supplies calculators with their fixed texts, column descriptions and per-output statistics,
 * along with helpers for reading columns and naming units. The constructor fills the descriptions
 * and then sizes the name slots from them, while the statistics queries answer from the stored
 * handlers and ignore the holder they are given.
 */
#include "kavro/telemetry_data/CatalogueCalculator.h"

#include <cmath>
#include <limits>

#include "kavro/telemetry_data/DataColumnHolder.h"
#include "kavro/telemetry_data/Helper.h"

namespace Kinetra {

CatalogueCalculator::CatalogueCalculator(const Texts& texts, const std::vector<ColumnText>& inputs,
                                         const std::vector<ColumnText>& outputs, std::size_t statistics)
    : statistics_(statistics),
      xmlNodeName_(texts.xmlNodeName),
      friendlyName_(texts.friendlyName),
      description_(texts.description) {
    for (const ColumnText& input : inputs) {
        inputColumnDescriptions_.push_back(input.first);
        inputColumnPropertyNames_.push_back(input.second);
    }
    for (const ColumnText& output : outputs) {
        outputColumnDescriptions_.push_back(output.first);
        outputColumnPropertyNames_.push_back(output.second);
    }
    // Has to follow both loops, because the slot counts come from the descriptions.
    InitializeColumnArrays();
}

// Output 0 uses the first handler and all other outputs use the last, so with one handler every
// output shares it. At least one handler must exist, as front and back are undefined on an empty
// vector.
const MinMaxAvgHandler& CatalogueCalculator::StatisticsOf(int outputIndex) const {
    return outputIndex == 0 ? statistics_.front() : statistics_.back();
}

void CatalogueCalculator::ResetStatistics() {
    for (MinMaxAvgHandler& handler : statistics_) {
        handler.Reset();
    }
}

double CatalogueCalculator::GetMin(const DataColumnHolder*, int outputIndex) const {
    return StatisticsOf(outputIndex).GetMin();
}

double CatalogueCalculator::GetMax(const DataColumnHolder*, int outputIndex) const {
    return StatisticsOf(outputIndex).GetMax();
}

int CatalogueCalculator::GetRowAtMin(const DataColumnHolder*, int outputIndex) const {
    return StatisticsOf(outputIndex).GetRowAtMin();
}

int CatalogueCalculator::GetRowAtMax(const DataColumnHolder*, int outputIndex) const {
    return StatisticsOf(outputIndex).GetRowAtMax();
}

double CatalogueCalculator::GetAverage(const DataColumnHolder*, int outputIndex) const {
    return StatisticsOf(outputIndex).GetAverage();
}

bool CatalogueCalculator::IsNumber(double value) {
    return !std::isnan(value) && value != std::numeric_limits<double>::infinity();
}

// Gives the rows before the first number that number's value: NaN, NaN, 3, NaN becomes 3, 3, 3,
// NaN. Later gaps stay, and a column without any number becomes all 0.
void CatalogueCalculator::FillLeading(std::vector<double>& values) {
    std::size_t first = 0;
    while (first < values.size() && !IsNumber(values[first])) {
        ++first;
    }
    const double lead = first < values.size() ? values[first] : 0;
    for (std::size_t r = 0; r < first && r < values.size(); ++r) {
        values[r] = lead;
    }
}

std::vector<double> CatalogueCalculator::ReadColumn(const DataColumnHolder* holder, int column) {
    // A negative row count is treated as no rows; cast directly it would ask for a huge vector.
    std::vector<double> values(static_cast<std::size_t>(std::max(0, holder->getRowCount())));
    for (std::size_t r = 0; r < values.size(); ++r) {
        values[r] = holder->GetDataValueAtRowIndex(static_cast<int>(r), column);
    }
    return values;
}

// Text that is not in the list gives one past the last index, which UnitText turns into "Unknown".
// With three units that value is 3.
int CatalogueCalculator::UnitFromString(const std::vector<std::string>& texts, const std::string& text) {
    const int index = Helper::IndexOf(texts, text);
    return index < 0 ? static_cast<int>(texts.size()) : index;
}

std::string CatalogueCalculator::UnitText(const std::vector<std::string>& texts, int unit) {
    return unit >= 0 && unit < static_cast<int>(texts.size()) ? texts[static_cast<std::size_t>(unit)] : "Unknown";
}

}  // namespace Kinetra
