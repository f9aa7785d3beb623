/*
 * Takes the messages of Qt, ALSA and libavutil through one callback each and hands them to the
 * process logger, while OpenAL is pointed at a log file through the environment. Each routing
 * function guards its installation with a static atomic flag, so only its first call has an
 * effect. The previous Qt handler and the page console switch are atomic because the callbacks can
 * run on any thread. Messages meant for the logger are dropped while there is none.
 */
#include "HostLog.h"

#include <QtCore/QString>

#include <dlfcn.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kavro/kcore/KCoreLogger.h"

extern "C" {
#include <libavutil/log.h>
}
#include "kavro/kcore/PVProcessLinuxBundleUtil.h"

namespace kavro::host {

namespace {

// The component and the info level of the process log.
constexpr unsigned kComponent = 3;
constexpr unsigned kInfoLevel = 8;

std::atomic<QtMessageHandler> gPrevious{nullptr};
std::atomic<bool> gPageConsole{false};

void route(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Pages are told by category, not by type, so even their warnings and errors stay away from
    // the previous handler. The category may be null and is tested first.
    const bool pageConsole = context.category && std::strcmp(context.category, "js") == 0;
    if (pageConsole && gPageConsole.load()) {
        std::fprintf(stderr, "kavro-host: page console: %s\n", message.toLocal8Bit().constData());
        return;
    }
    if (type == QtDebugMsg || type == QtInfoMsg || pageConsole) {
        if (kcore::Logger* logger = kcore::Logger::getLogger()) {
            logger->log(kComponent, kInfoLevel, "   [DEBUG]: %s\n", message.toUtf8().constData());
        }
        return;
    }
    if (QtMessageHandler previous = gPrevious.load()) {
        previous(type, context, message);
    }
}

// The type of ALSA's error handler (snd_lib_error_handler_t). The library is
// looked up at run time: the host itself does not use it, OpenAL loads it.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int err, const char* fmt, ...);

void alsaError(const char* file, int line, const char*, int, const char* fmt, ...) {
    // The text is formatted here because the logger gets a format of its own; anything beyond 511
    // characters is cut off.
    char text[512];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof text, fmt, args);
    va_end(args);
    if (kcore::Logger* logger = kcore::Logger::getLogger()) {
        logger->log(kComponent, kInfoLevel, "   [SOUND]: ALSA %s:%d: %s\n", file ? file : "?", line, text);
    }
}

// libavutil's log callback: one message (often a part of a line) at a time.
void mediaLibraryMessage(void* object, int level, const char* format, va_list args) {
    // libavutil calls a custom callback for messages of every level, so the filter has to be
    // applied here. A higher number means a less serious message.
    if (level > av_log_get_level()) {
        return;
    }
    char text[1024];
    int prefixed = 1;
    av_log_format_line2(object, level, format, args, text, sizeof text, &prefixed);
    if (kcore::Logger* logger = kcore::Logger::getLogger()) {
        // The format adds no line end, as libavutil's messages bring their own.
        logger->log(kComponent, kInfoLevel, "   [MEDIA]: %s", text);
    }
}

}  // namespace

void RouteMediaLibraryMessagesToLog() {
    static std::atomic<bool> installed{false};
    // exchange() returns the old value, so of several simultaneous callers exactly one goes on to
    // install.
    if (installed.exchange(true)) {
        return;
    }
    av_log_set_callback(&mediaLibraryMessage);
}

void RouteSoundLibraryMessagesToLog() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) {
        return;
    }
    // A file chosen by the user in the environment wins; the 0 passed to setenv() likewise keeps
    // an existing value.
    if (!std::getenv("ALSOFT_LOGFILE")) {
        const std::string file = PVProcessLinuxBundleUtil::LogFileNameForApplication("openal");
        if (!file.empty()) {
            setenv("ALSOFT_LOGFILE", file.c_str(), 0);
        }
    }
    // Stays loaded: it holds the handler.
    if (void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL)) {
        using SetHandler = int (*)(AlsaErrorHandler);
        // A library without this symbol gives null, and ALSA's own handler then stays in place.
        if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"))) {
            set(&alsaError);
        }
    }
}

void RouteQtMessagesToLog() {
    static std::atomic<bool> installed{false};
    if (installed.exchange(true)) {
        return;
    }
    gPrevious.store(qInstallMessageHandler(route));
}

void SetPageConsoleOnStderr(bool on) {
    gPageConsole.store(on);
}

}  // namespace kavro::host
