// Helpers for tests that run pages in the real web engine: the application
// (offscreen, software drawing, no GPU, and, for root, no sandbox, each
// unless the caller set it), running a script in a page and waiting for its
// answer, and the warnings Qt logged.
//
// Threading: GUI thread only.
#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtWebEngineWidgets/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineProfile>

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "kavro/pluginshell/PageTest.h"
#include "kavro/testing/Support.h"

namespace enginetest {

inline void ensureApplication() {
    if (QCoreApplication::instance())
        return;
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("QT_QUICK_BACKEND", "software", 0);
    setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 0);
    if (geteuid() == 0)
        setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    pagetest::ensureApplication();
    // Test programs running at once keep their pages' storage apart.
    static kavro::testing::TempDir storage;
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    profile->setPersistentStoragePath(QString::fromStdString(storage.file("storage")));
    profile->setCachePath(QString::fromStdString(storage.file("cache")));
}

// Runs the script in the page's main world. Returns: its value, an invalid
// QVariant when no answer came in time.
inline QVariant run(QWebEnginePage* page, const QString& script, int timeoutMs = 10000) {
    auto answer = std::make_shared<std::pair<bool, QVariant>>(false, QVariant());
    page->runJavaScript(script, [answer](const QVariant& v) { *answer = {true, v}; });
    pagetest::waitFor([&] { return answer->first; }, timeoutMs);
    return answer->second;
}

// Waits until the script's value is true.
inline bool waitForScript(QWebEnginePage* page, const QString& condition, int timeoutMs = 20000) {
    return pagetest::waitFor([&] { return run(page, condition, 2000).toBool(); }, timeoutMs);
}

// Collects the text of every warning Qt logs while it exists.
class WarningLog {
public:
    WarningLog() {
        instance() = this;
        mPrevious = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog() {
        qInstallMessageHandler(mPrevious);
        instance() = nullptr;
    }
    QStringList lines() {
        QMutexLocker lock(&mLock);
        return mLines;
    }

private:
    static WarningLog*& instance() {
        static WarningLog* log = nullptr;
        return log;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (WarningLog* log = instance(); log && type == QtWarningMsg) {
            QMutexLocker lock(&log->mLock);
            log->mLines << text;
        }
        if (WarningLog* log = instance(); log && log->mPrevious)
            log->mPrevious(type, context, text);
    }
    QtMessageHandler mPrevious = nullptr;
    QMutex mLock;
    QStringList mLines;
};

}  // namespace enginetest
