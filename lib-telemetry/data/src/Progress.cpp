/*
 * Sends progress text to the process logger at one of two levels, and drops the line when there is
 * no logger. The text is passed as a %s argument, so percent signs in it print literally.
 */
#include "kavro/telemetry_data/Progress.h"

#include "kavro/kcore/KCoreLogger.h"

namespace Kinetra {

namespace {

// The process log's component.
constexpr unsigned kComponent = 3;

}  // namespace

void Progress::WriteLine(const std::string& text) {
    constexpr unsigned kInfo = 8;
    if (kcore::Logger* logger = kcore::Logger::getLogger()) {
        logger->log(kComponent, kInfo, "   [INFO]: %s\n", text.c_str());
    }
}

void Progress::Notice(const std::string& text) {
    constexpr unsigned kNotice = 4;
    if (kcore::Logger* logger = kcore::Logger::getLogger()) {
        logger->log(kComponent, kNotice, " [NOTICE]: %s\n", text.c_str());
    }
}

}  // namespace Kinetra
