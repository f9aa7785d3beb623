// The logger set-up every component runs first when it starts.
#pragma once

#include <string>

// The switch file in the user's Pictures folder that turns on every log
// level of the components.
static const char kLoggingSwitchFileName[] = "com.kavro.logging.json";

// Configures the process logger for a component: its log file is today's
// file of its log folder `logName` (for example "KavroDesktopApp-Halvane");
// every level passes when the switch file is in the Pictures folder, only
// errors otherwise; records go to the file only. Then logs the start banner
// "*** <banner> ***" at level 8 (none for an empty banner). Returns false, configuring nothing, when no
// log path can be worked out.
bool SetUpComponentLogging(const std::string& logName, const std::string& banner);

// The same with a log file path worked out by the caller.
bool SetUpComponentLoggingAt(const std::string& logPath, const std::string& banner);
