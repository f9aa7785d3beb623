// The host application's window and its KavroHost: it loads the plug-in
// files, drives each plug-in through its life, shows one page at a time
// with a menu between them, and offers the host operations the plug-ins
// call (application object, settings, shared OpenGL context, JSON quotes,
// menu items, resource roots).
//
// Plug-in life: loadPlugins() opens every "*.kavro" of a folder (in name
// order) with dlopen and calls makePluginWidget(this); a file without the
// entry, or whose entry gives null, is skipped with a message. start() then
// calls setApplicationArguments on every plug-in (so all resource roots are
// registered), and for each in turn loadUi with every registered root, the
// bus port, uiReady; the first page is shown with showPlugin("{}"). Switching
// pages calls hidePlugin on the old and showPlugin("{}") on the new one.
// stop() calls hidePlugin, cleanup and startShutdown on each in turn, then
// destroys their widgets (never the KavroPlugin, which has no virtual
// destructor); a plug-in whose cleanup destroyed its widget gets no further
// call. The plug-in files stay loaded until the process ends.
//
// Ownership: the window owns the application object, the settings facade
// (over the bus given, which must outlive the window), the shared OpenGL
// context and the plug-in widgets.
// Threads: GUI thread only.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QMainWindow>

#include <map>
#include <memory>
#include <vector>

#include "kavro/host/KavroHost.h"

class KavroPlugin;
class PVMsgBus;
class QActionGroup;
class QMenu;
class QStackedWidget;
class SettingsProxyQt;

namespace kavro::host {

class ApplicationObject;

class HostWindow final : public QMainWindow, public KavroHost {
    Q_OBJECT
public:
    // bus: the host's bus for the settings facade; null leaves the host
    // without settings (getSettingsObject gives null).
    explicit HostWindow(PVMsgBus* bus);
    ~HostWindow() override;

    // KavroHost.
    QObject* getApplicationObject() override;
    QObject* getSettingsObject() override;
    kil_opengl_context* getSharedOpenGLContext() override;
    void normalizeJsonQuotes(const QString& text, QString& out, int quoteChar) override;
    void triggerMenuItem(const QString& name) override;
    void addResourceRoot(const QString& key, const QString& root) override;

    // Loads the plug-ins of folder. Returns: the number loaded.
    int loadPlugins(const QString& folder);
    // Drives every loaded plug-in up to its first page (see above).
    void start(int argc, char** argv, int busPort);
    // Ends every plug-in; safe to call more than once.
    void stop();

    int pluginCount() const { return static_cast<int>(mPlugins.size()); }
    // Shows page index (a plug-in's), hiding the current one.
    void showPage(int index);
    // The messages of skipped plug-in files, for the log.
    const QStringList& skipped() const { return mSkipped; }

private:
    struct Plugin {
        QString file;
        QString name;
        KavroPlugin* plugin = nullptr;
        QPointer<QWidget> widget;
        QAction* action = nullptr;
    };

    QStackedWidget* mStack;
    QWidget* mEmptyPage;
    QMenu* mPagesMenu;
    QActionGroup* mPageActions;
    std::unique_ptr<ApplicationObject> mApplication;
    std::unique_ptr<SettingsProxyQt> mSettings;
    kil_opengl_context* mGlContext = nullptr;
    bool mGlTried = false;
    std::map<QString, QString> mRoots;
    std::vector<Plugin> mPlugins;
    QStringList mSkipped;
    int mCurrent = -1;
    bool mStarted = false;
    bool mStopped = false;
};

}  // namespace kavro::host
