// The per-component daily log files.
//
// Log folder: ${XDG_STATE_HOME:-~/.local/state}/KavroApp/<component>/, or
// the home folder plus the component's name when the process is sandboxed
// (APP_SANDBOX_CONTAINER_ID is set). One file per day, "YYYYMMDD.log";
// folders are created 0700 and files 0600.
#pragma once

#include <string>

class PVProcessLinuxBundleUtil {
public:
    // Today's log file for the named component (the program's name when
    // empty). Creates the folder when missing, then prunes it: every entry
    // named "log", and all but the last three entries sorted by path, are
    // deleted. The file itself is created when the caller opens it.
    static std::string LogFileNameForApplication(const std::string& name);
    // The folder LogFileNameForApplication uses, without touching it.
    static std::string LogFolderForApplication(const std::string& name);
    // Platform log: nothing to do here.
    static void MacNSLog(const std::string& text);
};

// The name callers written for the original platform use.
using PVProcessMacBundleUtil = PVProcessLinuxBundleUtil;

extern "C" {
// The process launcher's own log: appends one line to today's file of the
// "PVProcess" folder (never standard output). Callers end their
// texts with a line feed.
void pvpe_debug_log(const char* component, const char* format, ...) __attribute__((format(printf, 2, 3)));
}
