#include "kavro/telemetry_data/Progress.h"

#include "kavro/kcore/KCoreLogger.h"

namespace Kinetra {

void Progress::WriteLine(const std::string& text) {
    // The process log's component and info level.
    constexpr unsigned kComponent = 3;
    constexpr unsigned kInfo = 8;
    if (kcore::Logger* logger = kcore::Logger::getLogger()) {
        logger->log(kComponent, kInfo, "   [INFO]: %s\n", text.c_str());
    }
}

}  // namespace Kinetra
