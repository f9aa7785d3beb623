// Streams filled from arrays, and a small importer that hands them to a
// collection, for tests that feed a telemetry collection.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/Importer.h"
#include "kavro/telemetry_data/TelemetryStream.h"

namespace Kinetra::testing {

struct Column {
    std::string name;
    std::string category;  // empty: not mapped
    std::string type;
    // One value per row. Every column needs at least as many as the first one, which sets the row
    // count in MakeStream.
    std::vector<double> values;
};

// A stream of the given columns; the first is the time.
inline std::shared_ptr<TelemetryStream> MakeStream(const std::vector<Column>& columns) {
    auto stream = std::make_shared<TelemetryStream>("arrays");
    for (std::size_t c = 0; c < columns.size(); ++c) {
        stream->getDataColumns().push_back(std::make_shared<RawColumn>(columns[c].name, static_cast<int>(c)));
        if (!columns[c].category.empty()) {
            // The mapping matches the column by its exact name, so two columns of one stream
            // should not share a name.
            stream->getColumnMappings().push_back(std::make_shared<ColumnMapping>(
                std::make_shared<StringMatcher>(StringMatcher::ExactMatch, false, columns[c].name),
                DataProfileManager::getSingleton().GetDataType(columns[c].category, columns[c].type), 0));
        }
    }
    // Turns columns into rows: times {0, 1} and speeds {5, 6} become the rows {0, 5} and {1, 6}.
    // At least one column is required.
    for (std::size_t r = 0; r < columns[0].values.size(); ++r) {
        std::vector<double> row;
        for (const Column& c : columns)
            row.push_back(c.values[r]);
        stream->AddDataRow(row);
    }
    // Both calls come after the mappings and rows are in place, so they work on the finished
    // stream.
    stream->FindSpecialColumns();
    stream->InitializeTimeSpans();
    return stream;
}

// The streams are there from construction on, so BeginImport has nothing left to do.
class ArrayImporter : public Importer {
public:
    explicit ArrayImporter(std::vector<std::shared_ptr<TelemetryStream>> streams)
        : Importer(std::make_shared<SimpleFileSource>("arrays")) {
        streams_ = std::move(streams);
    }
    void BeginImport() override {}
};

inline std::shared_ptr<Importer> Importing(std::vector<std::shared_ptr<TelemetryStream>> streams) {
    return std::make_shared<ArrayImporter>(std::move(streams));
}

// Range(0, 0.5, 4) gives 0, 0.5, 1, 1.5. Multiplying by i keeps rounding errors from adding up; a
// count of 0 gives an empty vector.
inline std::vector<double> Range(double from, double step, int count) {
    std::vector<double> v;
    for (int i = 0; i < count; ++i)
        v.push_back(from + i * step);
    return v;
}

inline Column Time(std::vector<double> values) {
    return {"Time", "Time", "Running Time (s)", std::move(values)};
}

}  // namespace Kinetra::testing
