// The common ground of the calculator kinds of the catalogue: their texts
// (XML element, friendly name, description), their column descriptions and
// property names, and the statistics of their outputs, one
// MinMaxAvgHandler per group of outputs.
//
// Like every calculator: shared, no lock, not queried while Initialize runs.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "kavro/telemetry_data/Calculator.h"
#include "kavro/telemetry_data/MinMaxAvgHandler.h"

namespace Kinetra {

class CatalogueCalculator : public Calculator {
public:
    // The catalogue's texts of a kind (references to its constants).
    struct Texts {
        const std::string& xmlNodeName;
        const std::string& friendlyName;
        const std::string& description;
    };
    // A column's description and property name.
    using ColumnText = std::pair<std::string, std::string>;

    std::string getFriendlyName() const override { return friendlyName_; }
    std::string getXmlNodeName() const override { return xmlNodeName_; }
    std::string getDescription() const override { return description_; }

    // Each answers from the statistics of the output: output 0 from the
    // first handler, any other from the last.
    double GetMin(const DataColumnHolder* holder, int outputIndex) const override;
    double GetMax(const DataColumnHolder* holder, int outputIndex) const override;
    int GetRowAtMin(const DataColumnHolder* holder, int outputIndex) const override;
    int GetRowAtMax(const DataColumnHolder* holder, int outputIndex) const override;
    double GetAverage(const DataColumnHolder* holder, int outputIndex) const override;

protected:
    // Sets the column texts and sizes the name lists; `statistics` handlers.
    CatalogueCalculator(const Texts& texts, const std::vector<ColumnText>& inputs,
                        const std::vector<ColumnText>& outputs, std::size_t statistics = 1);

    const MinMaxAvgHandler& StatisticsOf(int outputIndex) const;

    // Helpers of the kinds.
    // Returns: whether the value is neither NaN nor +infinity.
    static bool IsNumber(double value);
    // Gives every row before the first number that number (0 everywhere
    // when there is none).
    static void FillLeading(std::vector<double>& values);
    // Returns: the column's values of rows 0 .. holder's row count - 1.
    static std::vector<double> ReadColumn(const DataColumnHolder* holder, int column);
    // Returns: the text's position in the list (exact), or the list's length.
    static int UnitFromString(const std::vector<std::string>& texts, const std::string& text);
    // Returns: the unit's text, or "Unknown" for a position past the list.
    static std::string UnitText(const std::vector<std::string>& texts, int unit);
    // Resets every handler.
    void ResetStatistics();

    std::vector<MinMaxAvgHandler> statistics_;

private:
    const std::string& xmlNodeName_;
    const std::string& friendlyName_;
    const std::string& description_;
};

}  // namespace Kinetra
