// The player plug-in file's entry and its log set-up.
#include <string>

#include "kavro/appcommon/PVLoggerSetup.h"
#include "kavro/kcore/KCoreLogger.h"
#include "kavro/platform/PVProcessExecutor.h"
#include "kavro/playerapp/AppWebView.h"
#include "kavro/pluginshell/KavroPlugin.h"

// Today's log file of "KavroPlayerPlugin": every level when the logging
// switch file is in the Pictures folder, errors only otherwise. Without a
// log path nothing is configured.
void ConfigureLogger() {
    const std::string path = PVProcessExecutor::LogFileNameForApplication("KavroPlayerPlugin");
    // The path goes into the log itself, not to standard output.
    if (SetUpComponentLoggingAt(path, std::string())) {
        if (kcore::Logger* logger = kcore::Logger::getLogger()) {
            logger->log(3, 8, "   [INFO]: Log File = %s\n", path.c_str());
        }
    }
}

extern "C" __attribute__((visibility("default"))) KavroPlugin* makePluginWidget(KavroHost* host) {
    ConfigureLogger();
    return new AppWebView(host, nullptr);
}
