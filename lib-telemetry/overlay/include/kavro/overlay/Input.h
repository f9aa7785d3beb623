// Named inputs of gauges and components and their binding to telemetry.
//
// A gauge declares its inputs, each with a data type; a component's input
// slot names the gauge input that feeds it. An InputMapping (kept by the
// gauge settings) connects a gauge input to a data file and column. Binding
// a component input finds its column through the data type and the
// collection's column mappings, not through a stored column name.
//
// Values are read from the telemetry collections (one per data file, in the
// overlay's order); no read throws, and an index outside a list reads 0.
//
// Plain values held by shared pointers; no lock (the overlay's owner
// serializes configuring and drawing).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/DataType.h"
#include "kavro/telemetry_data/TelemetryCollection.h"

namespace Kinetra {

class InputMapping {
public:
    InputMapping() = default;
    InputMapping(const InputMapping& other) = default;
    InputMapping(const std::string& gaugeInput, int dataFileIndex, const std::string& dataColumn,
                 bool fromFastestLapSamePos)
        : gaugeInput_(gaugeInput),
          dataFileIndex_(dataFileIndex),
          dataColumn_(dataColumn),
          fromFastestLapSamePos_(fromFastestLapSamePos) {}

    const std::string& getGaugeInput() const { return gaugeInput_; }
    void setGaugeInput(const std::string& name) { gaugeInput_ = name; }
    int getDataFileIndex() const { return dataFileIndex_; }
    void setDataFileIndex(int index) { dataFileIndex_ = index; }
    const std::string& getDataColumn() const { return dataColumn_; }
    void setDataColumn(const std::string& column) { dataColumn_ = column; }
    bool getFromFastestLapSamePos() const { return fromFastestLapSamePos_; }
    void setFromFastestLapSamePos(bool flag) { fromFastestLapSamePos_ = flag; }

private:
    std::string gaugeInput_;
    int dataFileIndex_ = -1;
    std::string dataColumn_;
    bool fromFastestLapSamePos_ = false;
};

class Input {
public:
    using Collections = std::vector<std::shared_ptr<TelemetryCollection>>;

    // Defaults: no name, the special data type "RunningTimeSecs" (null
    // while no data types are loaded), unbound.
    Input();
    explicit Input(const std::string& name);
    Input(const std::string& name, const std::shared_ptr<const DataType>& type, bool fromFastestLapSamePos);
    // Defaults with the other input's binding (file, column index and
    // column name).
    explicit Input(const std::shared_ptr<Input>& other);

    // Returns: a new unbound input with this one's name, type and flag.
    std::shared_ptr<Input> Clone() const;

    // Binds a gauge input from its mapping; null unbinds it. The column
    // index is not changed.
    void Configure(const std::shared_ptr<InputMapping>& mapping);
    // Binds a component input through every gauge input of exactly the same
    // name (the last one wins): a copy of its type, its data file, the
    // column the collection maps to that type, and its flag.
    void Configure(const std::vector<std::shared_ptr<Input>>& gaugeInputs, const Collections& collections);

    // Returns: the bound column's value at the collection's current row
    // (the time column counted from the data's start); 0 when unbound or on
    // any failure.
    double GetCurrentValue(const Collections& collections) const;
    // Returns: the bound column's value at a row, or, with the fastest-lap
    // flag, the fastest lap's value where it passed the first collection's
    // position at that row (0 when that collection has no GPS X/Y); 0 when
    // unbound or on any failure.
    double GetValueAtRowIndex(const Collections& collections, int row) const;
    // Returns: the bound collection; null when unbound.
    std::shared_ptr<TelemetryCollection> GetLogger(const Collections& collections) const;
    // Returns: the name, " (", the type's tag and ")".
    std::string getTag() const;

    const std::string& getName() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    const std::shared_ptr<const DataType>& getType() const { return type_; }
    void setType(const std::shared_ptr<const DataType>& type) { type_ = type; }
    bool getFromFastestLapSamePos() const { return fromFastestLapSamePos_; }
    void setFromFastestLapSamePos(bool flag) { fromFastestLapSamePos_ = flag; }
    int getDataFileIndex() const { return dataFileIndex_; }
    void setDataFileIndex(int index) { dataFileIndex_ = index; }
    int getDataColumnIndex() const { return dataColumnIndex_; }
    void setDataColumnIndex(int index) { dataColumnIndex_ = index; }
    const std::string& getDataColumnName() const { return dataColumnName_; }
    void setDataColumnName(const std::string& name) { dataColumnName_ = name; }

private:
    // Returns: the collection at dataFileIndex when it and the column are
    // set and the index is a position of the list; else null.
    TelemetryCollection* Bound(const Collections& collections) const;

    std::string name_;
    std::shared_ptr<const DataType> type_;
    bool fromFastestLapSamePos_ = false;
    int dataFileIndex_ = -1;
    int dataColumnIndex_ = -1;
    std::string dataColumnName_;
};

}  // namespace Kinetra
