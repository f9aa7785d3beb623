#include "kavro/appcommon/PVLoggerSetup.h"

#include "kavro/appcommon/PVDebugFile.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/kcore/PVProcessLinuxBundleUtil.h"

namespace {

// Sink mode 4: the component's log file only. Component mask 3.
constexpr unsigned kFileOnly = 4;
constexpr unsigned kComponents = 3;
constexpr unsigned kComponent = 3;
// Threshold 32 lets every level pass; 2 only level 1 ("[ERROR]").
constexpr unsigned kAllLevels = 32;
constexpr unsigned kErrorsOnly = 2;

}  // namespace

bool SetUpComponentLoggingAt(const std::string& logPath, const std::string& banner) {
    if (logPath.empty()) {
        return false;
    }
    const bool everything = PVDebugFile(kLoggingSwitchFileName).exist();
    kcore::Logger::configDebugLog(everything ? kAllLevels : kErrorsOnly, 0, kComponents, kFileOnly, logPath);
    kcore::Logger* logger = banner.empty() ? nullptr : kcore::Logger::getLogger();
    if (logger) {
        logger->log(kComponent, 8, "   [INFO]: \n\n*** %s ***\n\n", banner.c_str());
    }
    return true;
}

bool SetUpComponentLogging(const std::string& logName, const std::string& banner) {
    return SetUpComponentLoggingAt(PVProcessLinuxBundleUtil::LogFileNameForApplication(logName), banner);
}
