// A data file through the door the application uses: SmartLoadDataFile over
// the shipped profiles, then the collection rebuilt, its laps over a closed
// course started at the first position, play-head values at the start, the
// middle and the end, the CSV export, and the unload. The first byte picks
// the file's extension (the importer): GPX, CSV, or text read as CSV. Only
// std::exceptions may leave the library.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <exception>
#include <memory>
#include <string>

#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/ShippedData.h"
#include "kavro/telemetry_data/TelemetryCollection.h"

namespace {

using namespace Kinetra;

std::string g_folder;

void Setup() {
    // The diagnostic lines go to standard output; libFuzzer reports on
    // standard error.
    if (!std::freopen("/dev/null", "w", stdout)) {
        std::abort();
    }
    // The importers choose by the file's extension: the files are real ones,
    // in memory.
    static char folder[] = "/dev/shm/kavro-data-door-fuzz.XXXXXX";
    if (!mkdtemp(folder)) {
        std::abort();
    }
    g_folder = folder;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(g_folder, ignored);
    });
    DataProfileManager::getSingleton().Initialize(ShippedDataDirectory());
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(data, 1, size, f) != size || std::fclose(f) != 0) {
        std::abort();
    }
}

void readPlayHead(TelemetryCollectionImpl& c, double time) {
    c.setCurrentTime(time);
    c.getCurrentLap();
    c.getCurrentLapTime();
    c.getCurrentLapDistance();
    c.getFastestLapSamePosTimeDiff();
    c.getCurrentPosition();
    const int columns = std::min(c.getColumnCount(), 64);
    for (int column = 0; column < columns; ++column) {
        c.GetCurrentDataValue(column);
        c.GetCurrentInputValue(column);
    }
}

// A collection has a row per sample interval from the first time to the
// last, whatever the file holds between them: two lines a month apart make
// millions. A day of rows is explored; longer spans only load and rebuild
// (their export alone would be gigabytes).
const int kExploredRows = 864000;

void Explore(TelemetryCollectionImpl& c, const std::string& exported) {
    c.DataChanged();
    const int rows = c.getRowCount();
    if (rows > kExploredRows) {
        return;
    }
    const int x = c.getGpsXColumnIndex();
    const int y = c.getGpsYColumnIndex();
    if (rows > 0 && x >= 0 && y >= 0) {
        c.setClosedCourse(true);
        c.setStartFinishSetInUI(true);
        c.setLapStart(std::make_shared<Point>(Point{c.GetDataValueAtRowIndex(0, x), c.GetDataValueAtRowIndex(0, y)}));
        c.InitializeLapOffsets();
    }
    const int laps = std::min(c.getLapCount(), 16);
    for (int lap = 0; lap < laps; ++lap) {
        c.GetLapTime(lap);
        c.GetLapRowCount(lap);
        c.GetLapOffset(lap);
    }
    for (int row : {0, rows / 2, rows - 1}) {
        if (row >= 0) {
            c.GetLapNumberAtRowIndex(row);
            c.GetLapTimeAtRowIndex(row);
            c.GetLapDistanceAtRowIndex(row);
        }
    }
    readPlayHead(c, c.getStartTime());
    readPlayHead(c, (c.getStartTime() + c.getEndTime()) / 2);
    readPlayHead(c, c.getEndTime());
    c.WriteToCsvFile(exported, -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size == 0) {
        return 0;
    }
    static const char* const kExtensions[] = {".gpx", ".csv", ".txt"};
    const std::string path = g_folder + "/data" + kExtensions[data[0] % 3];
    const std::string exported = g_folder + "/export.csv";
    writeFile(path, data + 1, size - 1);
    DataProfileManager& manager = DataProfileManager::getSingleton();
    {
        auto collection = std::make_shared<TelemetryCollectionImpl>();
        try {
            manager.SmartLoadDataFile(path, collection.get());
            Explore(*collection, exported);
        } catch (const std::exception&) {
        }
    }
    while (manager.GetDataFileUseCount(path) > 0) {
        manager.SmartUnloadDataFile(path);
    }
    unlink(path.c_str());
    unlink(exported.c_str());
    return 0;
}
