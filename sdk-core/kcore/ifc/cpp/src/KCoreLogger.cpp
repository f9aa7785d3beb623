#include "kavro/kcore/KCoreLogger.h"

#include <cstdarg>

#include "kavro/kcore/KCoreAutoLock.h"

namespace kcore {

Mutex Logger::sMutex;
std::atomic<Logger*> Logger::sDebugLog{nullptr};

Logger::Logger(unsigned int level, unsigned int levelMask, unsigned int componentMask, unsigned int mode,
               const std::string& path)
    : mCore(kcore_debug_create()), mPath(path), mExternalCore(false) {
    kcore_debug_set_mode(mCore, mode);
    kcore_debug_set_filename(mCore, path.c_str(), "a");
    kcore_debug_set_level(mCore, level);
    kcore_debug_set_level_mask(mCore, levelMask);
    kcore_debug_set_component_mask(mCore, componentMask);
}

Logger::Logger(void* core) : mCore(static_cast<kcore_debug*>(core)), mExternalCore(true) {}

Logger::~Logger() {
    if (!mExternalCore)
        kcore_debug_destroy(mCore);
}

void Logger::configDebugLog(unsigned int level, unsigned int levelMask, unsigned int componentMask, unsigned int mode,
                            const std::string& path) {
    AutoLock lock(&sMutex);
    Logger* current = sDebugLog.load();
    if (current)
        current->updateDebugLog(level, levelMask, componentMask, mode, path);
    else
        sDebugLog.store(new Logger(level, levelMask, componentMask, mode, path));
}

// The logger object itself stays: other threads may hold the pointer that
// getLogger() gave them. Only its core changes, under the lock.
void Logger::setLoggingCore(void* core) {
    AutoLock lock(&sMutex);
    Logger* current = sDebugLog.load();
    if (!current) {
        sDebugLog.store(new Logger(core));
        return;
    }
    if (!current->mExternalCore)
        kcore_debug_destroy(current->mCore);
    current->mCore = static_cast<kcore_debug*>(core);
    current->mExternalCore = true;
    current->mPath.clear();
}

Logger* Logger::getLogger() {
    return sDebugLog.load();
}

void Logger::updateDebugLog(unsigned int level, unsigned int levelMask, unsigned int componentMask, unsigned int mode,
                            const std::string& path) {
    AutoLock lock(&sMutex);
    if (!mCore)
        return;
    kcore_debug_set_mode(mCore, mode);
    if (path != mPath) {
        kcore_debug_unset_filename(mCore);
        if (!path.empty())
            kcore_debug_set_filename(mCore, path.c_str(), "a");
        mPath = path;
    }
    kcore_debug_set_level(mCore, level);
    kcore_debug_set_level_mask(mCore, levelMask);
    kcore_debug_set_component_mask(mCore, componentMask);
}

int Logger::resetLog() {
    AutoLock lock(&sMutex);
    if (!mCore || mPath.empty())
        return 0;
    int rc = kcore_debug_unset_filename(mCore);
    return rc | kcore_debug_set_filename(mCore, mPath.c_str(), "w");
}

int Logger::closeLog() {
    AutoLock lock(&sMutex);
    if (!mCore || mPath.empty())
        return 0;
    return kcore_debug_unset_filename(mCore);
}

int Logger::log(unsigned int component, unsigned int level, const char* format, ...) {
    AutoLock lock(&sMutex);
    if (!mCore)
        return 0;
    va_list args;
    va_start(args, format);
    int rc = kcore_debug_vprintf(mCore, component, level, format, args);
    va_end(args);
    return rc;
}

std::string Logger::getPath() const {
    AutoLock lock(&sMutex);
    return mPath;
}

Tracer::Tracer(unsigned int component, unsigned int level, const char* name)
    : mComponent(component), mLevel(level), mName(name ? name : "") {
    if (Logger* logger = Logger::getLogger())
        logger->log(mComponent, mLevel, KCORE_DEBUG_WORD_TRACE "%s Enter\n", mName.c_str());
}

Tracer::~Tracer() {
    if (Logger* logger = Logger::getLogger())
        logger->log(mComponent, mLevel, KCORE_DEBUG_WORD_TRACE "%s Exit\n", mName.c_str());
}

}  // namespace kcore
