// kcore::Logger: the process-wide logger over one debug-log core, guarded by
// one global recursive lock. kcore::Tracer logs entry to and exit from a
// scope.
#pragma once

#include <atomic>
#include <string>

#include "kavro/kcore/KCoreMutex.h"
#include "kavro/kcore/kcore_debug.h"

namespace kcore {

class Logger {
public:
    // Argument order everywhere: level threshold, level mask, component
    // mask, sink mode, path. An empty path opens no file.
    Logger(unsigned int level, unsigned int levelMask, unsigned int componentMask, unsigned int mode,
           const std::string& path);
    // Wraps a core that stays its owner's; the path stays empty.
    explicit Logger(void* core);
    virtual ~Logger();
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // Creates the process-wide logger, or updates it in place.
    static void configDebugLog(unsigned int level, unsigned int levelMask, unsigned int componentMask,
                               unsigned int mode, const std::string& path);
    // Makes the process-wide logger write through the given core (not owned).
    static void setLoggingCore(void* core);
    // The process-wide logger, null until configured. Call sites skip their
    // record when it is null.
    static Logger* getLogger();

    void updateDebugLog(unsigned int level, unsigned int levelMask, unsigned int componentMask, unsigned int mode,
                        const std::string& path);
    // Empties the current log file (reopens it with "w").
    int resetLog();
    // Closes the log file.
    int closeLog();
    int log(unsigned int component, unsigned int level, const char* format, ...) __attribute__((format(printf, 4, 5)));

    kcore_debug* getCore() const { return mCore; }
    std::string getPath() const;

    static Mutex sMutex;
    static std::atomic<Logger*> sDebugLog;

private:
    kcore_debug* mCore;
    std::string mPath;
    bool mExternalCore;
};

class Tracer {
public:
    Tracer(unsigned int component, unsigned int level, const char* name);
    virtual ~Tracer();
    Tracer(const Tracer&) = delete;
    Tracer& operator=(const Tracer&) = delete;

private:
    unsigned int mComponent;
    unsigned int mLevel;
    std::string mName;
};

}  // namespace kcore
