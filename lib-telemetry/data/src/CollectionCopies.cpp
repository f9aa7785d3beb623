// Copies of a collection, the release of its data files, and its CSV export.
#include <algorithm>

#include "kavro/telemetry_data/CNumbers.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/LapInfoCalculator.h"
#include "kavro/telemetry_data/StringHelper.h"
#include "kavro/telemetry_data/TelemetryCollection.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {

// Copies the settings, loads the source's data files for this object, then copies or shares the
// calculators, mappings and splits depending on deep. Since it delegates to the default
// constructor, the object counts as constructed before this body runs, and an exception thrown
// here also runs the destructor.
TelemetryCollectionImpl::TelemetryCollectionImpl(const std::shared_ptr<TelemetryCollection>& other, bool deep)
    : TelemetryCollectionImpl() {
    const auto source = std::dynamic_pointer_cast<TelemetryCollectionImpl>(other);
    // The cast also gives null when other is null, so that case ends here too.
    if (!source) {
        throw KTException("A telemetry collection can only be copied from a TelemetryCollectionImpl.");
    }
    rowSampleInterval_ = source->rowSampleInterval_;
    gpsXColumn_ = source->gpsXColumn_;
    gpsYColumn_ = source->gpsYColumn_;
    latitudeColumn_ = source->latitudeColumn_;
    longitudeColumn_ = source->longitudeColumn_;
    headingColumn_ = source->headingColumn_;
    leanAngleColumn_ = source->leanAngleColumn_;
    maxTurnLeanAngleColumn_ = source->maxTurnLeanAngleColumn_;
    latGColumn_ = source->latGColumn_;
    speedColumn_ = source->speedColumn_;
    accelGColumn_ = source->accelGColumn_;
    lapIndicatorColumn_ = source->lapIndicatorColumn_;
    lapRunningTimeColumn_ = source->lapRunningTimeColumn_;
    distanceColumn_ = source->distanceColumn_;
    dateColumn_ = source->dateColumn_;
    timeOfDayColumn_ = source->timeOfDayColumn_;
    fastestLapMemo_ = source->fastestLapMemo_;
    fastestLapSoFarMemo_ = source->fastestLapSoFarMemo_;
    fastestLapPointMemo_ = source->fastestLapPointMemo_;
    fastestLapSoFarPointMemo_ = source->fastestLapSoFarPointMemo_;
    synced_ = source->synced_;
    syncOffset_ = source->syncOffset_;
    openCourseStartOffset_ = source->openCourseStartOffset_;
    openCourseFinishOffset_ = source->openCourseFinishOffset_;
    // The points are copied even when deep is false, so moving a lap line in one collection leaves
    // the other alone. Both pointers must be set in the source.
    lapStart_ = std::make_shared<Point>(*source->lapStart_);
    lapEnd_ = std::make_shared<Point>(*source->lapEnd_);
    startFinishSetInUI_ = source->startFinishSetInUI_;
    closedCourse_ = source->closedCourse_;
    lapOffsets_ = source->lapOffsets_;
    lapTimes_ = source->lapTimes_;
    fastestLap_ = source->fastestLap_;
    lapToDraw_ = source->lapToDraw_;
    startFinishDistanceThreshold_ = source->startFinishDistanceThreshold_;
    showDistanceThreshold_ = source->showDistanceThreshold_;
    ignoreFirstLap_ = source->ignoreFirstLap_;
    ignoreLastLap_ = source->ignoreLastLap_;
    lapTimeHoldSecs_ = source->lapTimeHoldSecs_;
    currentSegment_ = source->currentSegment_;
    startTrim_ = source->startTrim_;
    endTrim_ = source->endTrim_;
    startTime_ = source->startTime_;
    endTime_ = source->endTime_;

    // The data files, through the cache. A file loaded through a handle has
    // no name to load it by: its importer is shared as it is.
    DataProfileManager& manager = DataProfileManager::getSingleton();
    // Remembers which files this constructor has loaded, so that a failure part way releases
    // exactly those.
    std::vector<std::string> loaded;
    try {
        for (std::size_t k = 0; k < source->importers_.size(); ++k) {
            const std::shared_ptr<Importer>& importer = source->importers_[k];
            const std::string name = importer->getSourceName();
            if (name.empty()) {
                importers_.push_back(importer);
                importerTimes_.push_back(source->importerTimes_[k]);
                continue;
            }
            manager.SmartLoadDataFile(name, this);
            loaded.push_back(name);
        }
    } catch (...) {
        for (const std::string& name : loaded) {
            manager.SmartUnloadDataFile(name);
        }
        // The destructor still runs after the rethrow and unloads whatever importers_ holds.
        // Emptying the list keeps it from releasing the same files a second time.
        importers_.clear();
        throw;
    }

    if (deep) {
        // The calculators, mappings and splits become separate objects, so editing them in the
        // copy does not touch the source.
        for (const auto& calculator : source->calculators_) {
            calculators_.push_back(calculator->Clone());
        }
        for (const auto& mapping : source->columnMappings_) {
            columnMappings_.push_back(std::make_shared<ColumnMapping>(mapping));
        }
        for (const auto& split : source->splits_) {
            splits_.push_back(std::make_shared<SplitElement>(*split));
        }
        lapInfoCalculator_ = source->lapInfoCalculator_;
        // Columns are rebuilt before the calculators are initialised, because
        // Calculator::Initialize looks up its inputs by name among the columns present at that
        // moment.
        RebuildCalculatedColumns();
        for (const auto& calculator : calculators_) {
            calculator->Initialize(this);
        }
        lapInfoCalculator_->Initialize(this);
    } else {
        // Calculators and split elements are the same objects as in the source, so a change made
        // to one through either collection shows in both.
        calculators_ = source->calculators_;
        columnMappings_ = source->columnMappings_;
        splits_ = source->splits_;
        lapInfoCalculator_ = std::dynamic_pointer_cast<LapInfoCalculator>(source->lapInfoCalculator_->Clone());
        // Comes after the load loop, so the source's columns replace whatever loading has put
        // here.
        dataColumns_ = source->dataColumns_;
        lapColumnCount_ = source->lapColumnCount_;
    }
}

TelemetryCollectionImpl::~TelemetryCollectionImpl() {
    DataProfileManager& manager = DataProfileManager::getSingleton();
    for (const auto& importer : importers_) {
        // The try sits inside the loop so that one failed unload does not keep the remaining files
        // loaded. An exception leaving a destructor would also end the program.
        try {
            manager.SmartUnloadDataFile(importer->getSourceName());
        } catch (const std::exception& e) {
            Trace::WriteLine(std::string("Error in ~TelemetryCollectionImpl(): ") + e.what());
        }
    }
}

// Writes a header and up to rowCount rows, with -1 meaning all of them. If the file cannot be
// opened, it returns without an error. The collection's current row moves along with the export
// and is not put back afterwards.
void TelemetryCollectionImpl::WriteToCsvFile(const std::string& path, int rowCount) {
    StreamWriter writer(path);
    if (!writer) {
        return;
    }
    std::string header;
    for (const std::string& name : getColumnNames()) {
        // Names are written without quotes, so a comma inside one would look like an extra column;
        // "Speed,GPS" becomes "Speed GPS".
        header += (header.empty() ? "" : ",") + StringHelper::Replace(name, ',', ' ');
    }
    writer << header << '\n';
    // Each column's own values, by index: names repeat when two data files
    // carry columns of the same name.
    const std::vector<int> columns = ColumnIndices();
    // A count above the number of rows is cut down to it, while 0 or a negative value other than
    // -1 writes the header alone.
    const int rows = rowCount == -1 ? getRowCount() : std::min(rowCount, getRowCount());
    std::string line;
    for (int r = 0; r < rows; ++r) {
        // Set before the values are read, so that any value depending on the current row matches
        // the line being written.
        setCurrentRow(r);
        line.clear();
        for (std::size_t c = 0; c < columns.size(); ++c) {
            if (c > 0) {
                line += ',';
            }
            line += ToStringC(GetDataValueAtRowIndex(r, columns[c]));
        }
        writer << line << '\n';
    }
    writer.flush();
}

}  // namespace Kinetra
