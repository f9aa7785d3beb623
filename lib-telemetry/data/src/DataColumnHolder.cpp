#include "kavro/telemetry_data/DataColumnHolder.h"

#include "kavro/telemetry_data/Calculator.h"
#include "kavro/telemetry_data/StringHelper.h"

namespace Kinetra {

int DataColumnHolder::GetColumnIndex(const std::string& name) const {
    if (name.empty()) {
        return -1;
    }
    for (std::size_t i = 0; i < dataColumns_.size(); ++i) {
        const std::string& columnName = dataColumns_[i]->getName();
        if (!columnName.empty() && StringHelper::IgnoreCaseEquals(columnName, name)) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

double DataColumnHolder::GetMinDataValue(int column) const {
    return dataColumns_.at(column)->GetMin(this);
}

double DataColumnHolder::GetMaxDataValue(int column) const {
    return dataColumns_.at(column)->GetMax(this);
}

int DataColumnHolder::GetRowAtMin(int column) const {
    return dataColumns_.at(column)->GetRowAtMin(this);
}

int DataColumnHolder::GetRowAtMax(int column) const {
    return dataColumns_.at(column)->GetRowAtMax(this);
}

double DataColumnHolder::GetAverageDataValue(int column) const {
    return dataColumns_.at(column)->GetAverage(this);
}

void DataColumnHolder::AppendCalculatedColumns(const std::vector<std::shared_ptr<Calculator>>& calculators) {
    for (const auto& calculator : calculators) {
        bool complete = true;
        for (const std::string& name : calculator->getRequiredColumnNames()) {
            complete = complete && GetColumnIndex(name) >= 0;
        }
        if (!complete) {
            continue;
        }
        const std::vector<std::string>& outputs = calculator->getOutputColumnNames();
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            dataColumns_.push_back(std::make_shared<CalculatedColumn>(outputs[k], calculator, static_cast<int>(k)));
        }
    }
}

}  // namespace Kinetra
