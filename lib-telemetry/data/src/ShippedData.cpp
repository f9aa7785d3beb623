#include "kavro/telemetry_data/ShippedData.h"

#include <cstdlib>

#include "kavro/telemetry_data/FileSystem.h"

namespace Kinetra {

std::string ShippedDataDirectory() {
    const char* configured = std::getenv("KAVRO_TELEMETRY_DATA_DIR");
    if (configured != nullptr && *configured != '\0') {
        return configured;
    }
    const std::string executableDir = Path::GetExecutableDir();
    if (!executableDir.empty()) {
        const std::string installed = Path::Combine(executableDir, "../share/kavro/telemetry-data");
        if (Directory::Exists(installed)) {
            return installed;
        }
    }
    return KINETRA_SOURCE_DATA_DIR;
}

}  // namespace Kinetra
