// The base of the importers that turn a source's bytes into telemetry
// streams, with the importer-level sync values and the process-wide verbose
// switch of the importers' diagnostic lines.
//
// An importer owns its streams (shared with the collection) and its source;
// it runs on one thread. The verbose flag is a plain process-wide value.
#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "kavro/telemetry_data/DateTime.h"
#include "kavro/telemetry_data/TelemetrySource.h"
#include "kavro/telemetry_data/TelemetryStream.h"

namespace Kinetra {

class Importer {
public:
    explicit Importer(const std::shared_ptr<TelemetrySource>& source) : source_(source) {}
    virtual ~Importer() = default;

    // Reads the source into streams.
    virtual void BeginImport() = 0;

    // Returns: the source's name.
    std::string getSourceName() const { return source_->GetName(); }
    std::vector<std::shared_ptr<TelemetryStream>>& GetTelemetryStreams() { return streams_; }
    const std::vector<std::shared_ptr<TelemetryStream>>& GetTelemetryStreams() const { return streams_; }

    bool getSynced() const { return synced_; }
    void setSynced(bool synced) { synced_ = synced; }
    double getSyncOffset() const { return syncOffset_; }
    void setSyncOffset(double offset) { syncOffset_ = offset; }

    static void setVerboseOutput(bool verbose) { s_verbose = verbose; }
    static bool getVerboseOutput() { return s_verbose; }

    // Returns: the time the source gives as its data's beginning, else the
    // smallest start time of the streams (NaN skipped); 0 for none.
    double getStartTime() const;
    // Returns: the largest end time of the streams (NaN skipped); 0 for none.
    double getEndTime() const;
    // Returns: the earliest data start time of the streams, 2099-01-01 for no
    // streams, null when a stream has none.
    std::shared_ptr<DateTime> getDataStartTime() const;

protected:
    std::shared_ptr<TelemetrySource> source_;
    std::vector<std::shared_ptr<TelemetryStream>> streams_;
    bool synced_ = true;
    double syncOffset_ = 0;
    double timeOrigin_ = std::numeric_limits<double>::quiet_NaN();  // the source's GetTimeOrigin(), read by the import

    static bool s_verbose;
};

}  // namespace Kinetra
