// Imports arbitrary bytes as a data logger's CSV file or as GPX. The first
// byte chooses: 0 a comma (and semicolon, tab) profile with two header
// lines, 1 the same with the decimal comma, 2 the AiM layout, 3 the
// DriftBox / PerformanceBox layout, 4 and above GPX. The manager runs on the
// shipped data folder. Only std::exceptions may leave an import.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "MemoryFile.h"
#include "kavro/telemetry_data/CSVImporter.h"
#include "kavro/telemetry_data/DataProfileManager.h"
#include "kavro/telemetry_data/GPXImporter.h"
#include "kavro/telemetry_data/ShippedData.h"

namespace {

using namespace Kinetra;

std::vector<std::shared_ptr<DataProfile>> g_profiles;

std::shared_ptr<DataProfile> MakeProfile(bool euro, bool aim, bool driftBox) {
    DataProfileManager& manager = DataProfileManager::getSingleton();
    auto profile = std::make_shared<CSVDataProfile>();
    profile->getHeaderLineIndices() = {0, 1};
    profile->setDataStartLineIndex(2);
    profile->setValueSeparators(euro ? std::vector<char>{';', '\t'} : std::vector<char>{',', ';', '\t'});
    profile->setUseEuroDecimalFormat(euro);
    profile->setIsAiMData(aim);
    profile->setIsDriftBoxData(driftBox);
    profile->getFileLineMatchers().push_back(
        std::make_shared<CSVDataProfile::FileLineMatcher>(-1, StringMatcher::Contains, false, ""));
    const struct {
        const char* text;
        const char* type;
    } mappings[] = {{"time", "Running Time (s)"}, {"date", "Date"}, {"clock", "Time of Day"}};
    for (const auto& m : mappings) {
        profile->getColumnMappings().push_back(
            std::make_shared<ColumnMapping>(std::make_shared<StringMatcher>(StringMatcher::Contains, true, m.text),
                                            manager.GetDataType("Time", m.type), 0));
    }
    // A calculator over two columns, as the shipped profiles have.
    const auto latitude = manager.GetProfile("gpsbabel CSV");
    if (latitude && !latitude->getCalculators().empty()) {
        profile->getCalculators().push_back(latitude->getCalculators().front()->Clone());
    }
    return profile;
}

void Setup() {
    // The diagnostic lines go to standard output; libFuzzer reports on
    // standard error.
    if (!std::freopen("/dev/null", "w", stdout)) {
        std::abort();
    }
    DataProfileManager::getSingleton().Initialize(ShippedDataDirectory());
    g_profiles = {MakeProfile(false, false, false), MakeProfile(true, false, false), MakeProfile(false, true, false),
                  MakeProfile(false, false, true)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (Setup(), true);
    (void)ready;
    if (size == 0) {
        return 0;
    }
    const std::string path = kavro::fuzz::MemoryFile(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
    auto source = std::make_shared<SimpleFileSource>(path);
    std::shared_ptr<Importer> importer;
    if (data[0] < g_profiles.size()) {
        DataProfileManager::getSingleton().getProfiles() = {g_profiles[data[0]]};
        importer = std::make_shared<CSVImporter>(source);
    } else {
        importer = std::make_shared<GPXImporter>(source);
    }
    try {
        importer->BeginImport();
    } catch (const std::exception&) {
        // Bad files fail with the importer's message.
    }
    return 0;
}
