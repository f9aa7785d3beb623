// Imports arbitrary bytes as camera telemetry. The first byte chooses the
// source (bit 0: the own index walk over a raw stream or movie file, else
// the movie-file library) and whether unused keys are kept (bit 1); a camera
// profile names the usual keys. Only KTExceptions may leave the import, and
// what it stores stays within a small multiple of the input.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "MemoryFile.h"
#include "kavro/telemetry_data/ApplicationSettings.h"
#include "kavro/telemetry_data/DataProfile.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/PVMFFileSource.h"
#include "kavro/telemetry_data/PVMFImporter.h"
#include "kavro/telemetry_data/QuicktimeFileSource.h"

namespace {

using namespace Kinetra;

const char* const kDataTypes =
    "<DataTypes><Category special=\"Required\" name=\"Time\">"
    "<DataType special=\"RunningTimeSecs\">Running Time (s)</DataType>"
    "<DataType special=\"Date\">Date</DataType><DataType special=\"TimeOfDay\">Time of Day</DataType></Category>"
    "<Category name=\"Other\"><DataType special=\"Other\">Other</DataType></Category></DataTypes>";

void Setup() {
    // The diagnostic lines go to standard output; libFuzzer reports on
    // standard error.
    if (!std::freopen("/dev/null", "w", stdout)) {
        std::abort();
    }
    char folder[] = "/tmp/kavro-pvmf-fuzz-XXXXXX";
    if (!mkdtemp(folder)) {
        std::abort();
    }
    const std::string settings = std::string(folder) + "/Settings";
    const std::string types = settings + "/DataTypes.xml";
    FILE* file = nullptr;
    if (mkdir(settings.c_str(), 0700) != 0 || !(file = std::fopen(types.c_str(), "w")) ||
        std::fputs(kDataTypes, file) < 0 || std::fclose(file) != 0) {
        std::abort();
    }
    Settings::ApplicationSettings::getSingleton().setDataDirectory(folder);
    DataProfileManager& manager = DataProfileManager::getSingleton();
    manager.EnumerateDataTypes();
    unlink(types.c_str());
    rmdir(settings.c_str());
    rmdir(folder);

    auto profile = std::make_shared<PVMFDataProfile>();
    profile->setDeviceName("Camera");
    for (const char* key : {"Camera:GPS5", "Camera:GPSP", "Camera:GPSU", "Camera:ACCL", "Camera:GYRO", "Camera:CMPX",
                            "Camera:QQQQ", "Camera:DDDD"}) {
        profile->getColumnMappings().push_back(
            std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::Contains, false, key),
                                            manager.GetDataType("Other", "Other"), 1));
    }
    manager.getProfiles().push_back(profile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size == 0) {
        return 0;
    }
    const std::string path = kavro::fuzz::MemoryFile(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    std::shared_ptr<TelemetrySource> source;
    if (data[0] & 1) {
        source = std::make_shared<PVMFFileSource>(path);
    } else {
        source = std::make_shared<QuicktimeFileSource>(path);
    }
    PVMFImporter::SetIgnoreUnusedData(!(data[0] & 2));
    PVMFImporter importer(source);
    try {
        importer.BeginImport();
    } catch (const KTException&) {
    }
    size_t values = 0, columns = 0;
    for (const auto& stream : importer.GetTelemetryStreams()) {
        values += static_cast<size_t>(stream->getRowCount()) * static_cast<size_t>(stream->getColumnCount());
        columns += static_cast<size_t>(stream->getColumnCount());
    }
    // Every value and every column stands for at least one byte read (a
    // time value per row besides).
    if (values > 2 * size || columns > 2 * size) {
        std::abort();
    }
    return 0;
}
