#include "kavro/overlay/Input.h"

#include "kavro/telemetry_data/DataProfileManager.h"

namespace Kinetra {

Input::Input()
    : type_(DataProfileManager::getSingleton().getSpecialDataType(
          DataProfileManager::RUNNING_TIME_SECS_SPECIAL_DATA_TYPE)) {}

Input::Input(const std::string& name) : Input() {
    name_ = name;
}

Input::Input(const std::string& name, const std::shared_ptr<const DataType>& type, bool fromFastestLapSamePos)
    : Input(name) {
    type_ = type;
    fromFastestLapSamePos_ = fromFastestLapSamePos;
}

Input::Input(const std::shared_ptr<Input>& other) : Input() {
    if (other) {
        dataFileIndex_ = other->dataFileIndex_;
        dataColumnIndex_ = other->dataColumnIndex_;
        dataColumnName_ = other->dataColumnName_;
    }
}

std::shared_ptr<Input> Input::Clone() const {
    return std::make_shared<Input>(name_, type_, fromFastestLapSamePos_);
}

void Input::Configure(const std::shared_ptr<InputMapping>& mapping) {
    if (mapping) {
        dataFileIndex_ = mapping->getDataFileIndex();
        dataColumnName_ = mapping->getDataColumn();
        fromFastestLapSamePos_ = mapping->getFromFastestLapSamePos();
    } else {
        dataFileIndex_ = -1;
        dataColumnName_.clear();
        fromFastestLapSamePos_ = false;
    }
}

void Input::Configure(const std::vector<std::shared_ptr<Input>>& gaugeInputs, const Collections& collections) {
    dataFileIndex_ = -1;
    dataColumnIndex_ = -1;
    if (name_.empty()) {
        return;  // not connected: matches no gauge input
    }
    for (const auto& gaugeInput : gaugeInputs) {
        if (!gaugeInput || gaugeInput->name_ != name_) {
            continue;
        }
        const auto& source = gaugeInput->type_;
        type_ =
            source ? std::make_shared<const DataType>(source->getCategory(), source->getName(), source->getIsReadOnly())
                   : nullptr;
        dataFileIndex_ = gaugeInput->dataFileIndex_;
        if (dataFileIndex_ >= 0 && static_cast<size_t>(dataFileIndex_) < collections.size() &&
            collections[static_cast<size_t>(dataFileIndex_)]) {
            dataColumnIndex_ = collections[static_cast<size_t>(dataFileIndex_)]->GetMappedColumnIndex(source, true);
        }
        fromFastestLapSamePos_ = gaugeInput->fromFastestLapSamePos_;
    }
}

TelemetryCollection* Input::Bound(const Collections& collections) const {
    if (dataFileIndex_ < 0 || dataColumnIndex_ < 0 || static_cast<size_t>(dataFileIndex_) >= collections.size()) {
        return nullptr;
    }
    return collections[static_cast<size_t>(dataFileIndex_)].get();
}

double Input::GetCurrentValue(const Collections& collections) const {
    try {
        TelemetryCollection* collection = Bound(collections);
        if (!collection) {
            return 0;
        }
        double value = collection->GetCurrentDataValue(dataColumnIndex_);
        if (dataColumnIndex_ == collection->getTimeColumnIndex()) {
            value -= collection->getStartTime();
        }
        return value;
    } catch (...) {
        return 0;
    }
}

double Input::GetValueAtRowIndex(const Collections& collections, int row) const {
    try {
        TelemetryCollection* collection = Bound(collections);
        if (!collection) {
            return 0;
        }
        if (!fromFastestLapSamePos_) {
            return collection->GetDataValueAtRowIndex(row, dataColumnIndex_);
        }
        const TelemetryCollection* first = collections.front().get();
        if (!first || !first->getHasGpsXYData()) {
            return 0;
        }
        // The search takes a position relative to the lap start of the
        // collection searched (it adds the lap start back); the GPS columns
        // hold world positions.
        const auto& lapStart = collection->getLapStart();
        const double gx =
            first->GetDataValueAtRowIndex(row, first->getGpsXColumnIndex()) - (lapStart ? lapStart->x : 0);
        const double gy =
            first->GetDataValueAtRowIndex(row, first->getGpsYColumnIndex()) - (lapStart ? lapStart->y : 0);
        return collection->GetValueFromFastestLapSamePos(gx, gy, dataColumnIndex_);
    } catch (...) {
        return 0;
    }
}

std::shared_ptr<TelemetryCollection> Input::GetLogger(const Collections& collections) const {
    return Bound(collections) ? collections[static_cast<size_t>(dataFileIndex_)] : nullptr;
}

std::string Input::getTag() const {
    return name_ + " (" + (type_ ? type_->getTag() : std::string()) + ")";
}

}  // namespace Kinetra
