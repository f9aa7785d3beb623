#include "HostLog.h"

#include <QtCore/QString>

#include <atomic>
#include <cstdio>
#include <cstring>

#include "kavro/kcore/KCoreLogger.h"

namespace kavro::host {

namespace {

// The component and the info level of the process log.
constexpr unsigned kComponent = 3;
constexpr unsigned kInfoLevel = 8;

std::atomic<QtMessageHandler> gPrevious{nullptr};
std::atomic<bool> gPageConsole{false};

void route(QtMsgType type, const QMessageLogContext& context, const QString& message) {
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

}  // namespace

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
