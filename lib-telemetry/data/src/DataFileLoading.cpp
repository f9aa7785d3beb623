// The data profile manager's door for data files and its cache of imported
// files.
#include <sys/stat.h>

#include <string>

#include "kavro/telemetry_data/CSVImporter.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/FileSystem.h"
#include "kavro/telemetry_data/GPXImporter.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/PVMFFileSource.h"
#include "kavro/telemetry_data/PVMFImporter.h"
#include "kavro/telemetry_data/QuicktimeFileSource.h"
#include "kavro/telemetry_data/StringHelper.h"
#include "kavro/telemetry_data/TelemetryCollection.h"

namespace Kinetra {

namespace {

// Text data files are read whole, line by line; camera streams and movies
// are read by their boxes, and are as large as a card holds.
constexpr off_t kMaxTextDataFileBytes = off_t{512} << 20;
constexpr off_t kMaxMovieDataFileBytes = off_t{1} << 40;

bool IsMovieExtension(const std::string& extension) {
    for (const char* camera : {".pvmf", ".pvm", ".mp4", ".mov", ".ses"}) {
        if (extension == camera) {
            return true;
        }
    }
    return false;
}

// Refuses, before anything opens it, what is not a regular file (a device
// reads without end, a FIFO blocks the open) or is larger than its kind's
// limit.
void RequireReadableDataFile(FileInfo& file) {
    const std::string path = file.getFullName();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        return;  // the importer reports the missing file as before
    }
    if (!S_ISREG(st.st_mode)) {
        throw KTException("Data file '" + path + "' is not a regular file");
    }
    const bool movie = IsMovieExtension(StringHelper::ToLower(file.getExtension()));
    const off_t limit = movie ? kMaxMovieDataFileBytes : kMaxTextDataFileBytes;
    if (st.st_size > limit) {
        throw KTException("Data file '" + path + "' is larger than " + std::to_string(limit >> 20) + " MiB");
    }
}

}  // namespace

const std::string DataProfileManager::s_dataFileExtensions =
    "*.csv;*.txt;*.mpg;*.mp4;*.dat;*.gpx;*.tcx;*.nmea;*.gps;*.mov;*.sa;*.fit;*.log;*.hrm;*.pvmf;*.pvm";
const std::vector<std::string> DataProfileManager::s_dataFileExtensionArray =
    StringHelper::Split(DataProfileManager::s_dataFileExtensions, {';'});

bool DataProfileManager::IsDataFile(const std::shared_ptr<FileInfo>& file) {
    const std::string pattern = "*" + file->getExtension();
    for (const std::string& extension : s_dataFileExtensionArray) {
        if (extension == pattern) {
            return true;
        }
    }
    return false;
}

std::shared_ptr<Importer> DataProfileManager::HandlePotentialDataFile(FileInfo& file) {
    const std::string extension = StringHelper::ToLower(file.getExtension());
    const std::string path = file.getFullName();
    // Raw camera streams and movies alike go through the camera file
    // source, which reads both.
    if (IsMovieExtension(extension)) {
        return std::make_shared<PVMFImporter>(std::make_shared<PVMFFileSource>(path));
    }
    if (extension == ".gpx") {
        return std::make_shared<GPXImporter>(std::make_shared<SimpleFileSource>(path));
    }
    return std::make_shared<CSVImporter>(std::make_shared<SimpleFileSource>(path));
}

std::shared_ptr<Importer> DataProfileManager::HandlePotentialDataFileIO(FileIO* handle) {
    return std::make_shared<PVMFImporter>(std::make_shared<QuicktimeFileSource>(handle));
}

std::string DataProfileManager::CacheKey(const std::string& path) {
    return StringHelper::Replace(FileInfo(path).getFullName(), '\\', '/');
}

void DataProfileManager::SmartLoadDataFile(std::string path, TelemetryCollection* collection) {
    const std::lock_guard<std::mutex> lock(cacheMutex_);
    const std::string key = CacheKey(path);
    const auto cached = dataFileCache_.find(key);
    if (cached != dataFileCache_.end()) {
        collection->AddImporter(cached->second.importer);
        ++cached->second.useCount;
        return;
    }
    FileInfo file(path);
    RequireReadableDataFile(file);
    const std::shared_ptr<Importer> importer = HandlePotentialDataFile(file);
    if (!importer) {
        throw KTException("Could not find an importer for '" + path + "'");
    }
    collection->AddImporter(importer);
    importer->BeginImport();
    dataFileCache_[key] = CachedDataFile{importer, 1};
}

void DataProfileManager::SmartLoadDataFileIO(FileIO* handle, TelemetryCollection* collection) {
    const std::lock_guard<std::mutex> lock(cacheMutex_);
    const std::shared_ptr<Importer> importer = HandlePotentialDataFileIO(handle);
    if (!importer) {
        throw KTException("Could not find an importer");
    }
    collection->AddImporter(importer);
    importer->BeginImport();
}

void DataProfileManager::SmartUnloadDataFile(const std::string& path) {
    const std::lock_guard<std::mutex> lock(cacheMutex_);
    const std::string key = CacheKey(path);
    const auto cached = dataFileCache_.find(key);
    if (cached == dataFileCache_.end()) {
        throw KTException("DataProfileManager::SmartUnloadDataFile() called on an un-cached data file: '" + key + "'");
    }
    if (cached->second.useCount <= 1) {
        dataFileCache_.erase(cached);
    } else {
        --cached->second.useCount;
    }
}

int DataProfileManager::GetDataFileUseCount(const std::string& path) {
    const std::lock_guard<std::mutex> lock(cacheMutex_);
    const auto cached = dataFileCache_.find(CacheKey(path));
    return cached == dataFileCache_.end() ? 0 : cached->second.useCount;
}

}  // namespace Kinetra
