// The host application's window and its KavroHost: it loads the plug-in
// files, drives each plug-in through its life, shows one page at a time
// with a menu between them, and offers the host operations the plug-ins
// call (application object, settings, shared OpenGL context, JSON quotes,
// menu items, resource roots).
//
// Plug-in life: loadPlugins() opens every "*.kavro" of a folder (in name
// order) with dlopen and calls makePluginWidget(this); a file without the
// entry, or whose entry gives null, is skipped with a message. A plug-in's
// description "<file>.json" beside it ({"loads": ["halvane", ...]}) names
// the plug-ins whose page resources its pages load: a plug-in one of which is
// not in the folder, or whose description cannot be read, is skipped with a
// message before it is opened (a file without a description names none).
// start() then
// calls setApplicationArguments on every plug-in (so all resource roots are
// registered), and for each in turn loadUi with every registered root, the
// bus port, uiReady; the first page is shown with showPlugin("{}"). Switching
// pages from the View menu calls hidePlugin on the old and showPlugin("{}")
// on the new one. A page hands the user on through the application object's
// switchPlugin (its SWITCH_APP topic): the host hides the current plug-in,
// shows the one of that plug-in name with the page's JSON and checks it in
// the menu; a switch to the plug-in in front only hands it the new JSON
// (nothing when that is "{}"), and one to an unknown plug-in is logged and
// changes nothing.
// stop() calls hidePlugin, cleanup and startShutdown on each in turn, then
// destroys their widgets (never the KavroPlugin, which has no virtual
// destructor); a plug-in whose cleanup destroyed its widget gets no further
// call. The plug-in files stay loaded until the process ends.
//
// Ownership: the window owns the application object, the settings facade
// and the pages' analytics client (both over the bus given, which must
// outlive the window), the shared OpenGL context and the plug-in widgets.
// Threads: GUI thread only.
#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QMainWindow>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kavro/analytics/AnalyticsServiceCallbackInterface.h"
#include "kavro/host/KavroHost.h"

class KavroPlugin;
class PVMsgBus;
class QActionGroup;
class QMenu;
class QNetworkConfigurationManager;
class QStackedWidget;
class SettingsProxyQt;
namespace Kavro::Analytics::Desktop {
class AnalyticsMsgBusProxy;
}

namespace kavro::host {

class ApplicationObject;

class HostWindow final : public QMainWindow,
                         public KavroHost,
                         private Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface {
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
    // Triggers the offered menu item of that object name; the plug-ins'
    // keys name the page items by names of their own ("playPauseMenuItem"
    // is PLAY, "selectAllMenuItem" SELECT).
    void triggerMenuItem(const QString& name) override;
    void addResourceRoot(const QString& key, const QString& root) override;

    // Loads the plug-ins of folder. Returns: the number loaded.
    int loadPlugins(const QString& folder);
    // Adds a plug-in made in this process as if loaded from file (a name
    // for the page when the plug-in gives none); the window takes its
    // widget, which must exist. Returns: the plug-in's page index.
    int addPlugin(KavroPlugin* plugin, const QString& file);
    // Drives every loaded plug-in up to its first page (see above).
    void start(int argc, char** argv, int busPort);
    // From the next start() on, every console message and script error of
    // the plug-ins' web-kit pages goes to stderr, one line each, naming the
    // plug-in, the source and the line.
    void setLogPageConsole(bool log) { mLogPageConsole = log; }
    // Ends every plug-in; safe to call more than once.
    void stop();
    // While the host's bus connection is down (the broker has gone and is
    // being started again) the title and the status bar say so; the window
    // follows the bus given at construction by itself.
    void setBusDown(bool down);
    bool busDown() const { return mBusDown; }
    // A first start's import folder setting: the folder imports go to while
    // nothing is chosen (kavro-host calls it before the services start).
    void storeDefaultImportFolder();

    // Tells the user, in a box that does not hold up the window, that the
    // background service of that name has stopped and is not started again,
    // naming the part of the application it serves. Returns: the text shown.
    QString showServiceStopped(const std::string& serviceName);
    // The part of the application a user knows a service as ("the camera
    // connection" for "device"; the service's name when the host has none).
    static QString ServicePartName(const std::string& serviceName);

    int pluginCount() const { return static_cast<int>(mPlugins.size()); }
    // Shows page index (a plug-in's) with the show request json, hiding the
    // current one.
    void showPage(int index, const QString& json = QStringLiteral("{}"));
    // Shows the plug-in of that plug-in name as a page's switch asks (see
    // above). Returns: false for an unknown or ended plug-in.
    bool switchTo(const QString& pluginName, const QString& json);
    // The page index of the plug-in of that name, -1 when none.
    int pageOf(const QString& pluginName) const;
    // The page in front, -1 before the first.
    int currentPage() const { return mCurrent; }
    // The View menu's item of page index, null when out of range.
    QAction* pageAction(int index) const;
    // The name a user reads for the plug-in of that name in the View menu
    // (the plug-in name itself when the host has none for it).
    static QString DisplayName(const QString& pluginName);
    // The messages of skipped plug-in files, for the log.
    const QStringList& skipped() const { return mSkipped; }
    // The plug-in of page index, null when out of range or ended.
    KavroPlugin* plugin(int index) const;
    // The resource roots registered so far, as loadUi gets them.
    const std::map<QString, QString>& resourceRoots() const { return mRoots; }
    // Every name plug-ins asked triggerMenuItem for, in order, whether or
    // not an item of that name was there.
    const QStringList& triggeredMenuItems() const { return mTriggered; }

private:
    // Replaces the page menu's items with actions of those object names.
    void setPageMenu(const QStringList& names);
    // Offers, checks and names the page menu's items as the application
    // object says (ApplicationObject::menuItemEnabled, menuItemChecked,
    // menuItemLabel).
    void applyMenuState();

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
    QMenu* mPageMenu;
    QNetworkConfigurationManager* mNetwork;
    // Reports the bus's connects and disconnects to setBusDown (null
    // without a bus); leaves the bus before the window goes.
    class BusWatch;
    std::unique_ptr<BusWatch> mBusWatch;
    bool mBusDown = false;
    // The settings and the pages' analytics client ("hostanalytics") first:
    // the application object uses them.
    std::unique_ptr<SettingsProxyQt> mSettings;
    std::unique_ptr<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy> mAnalytics;
    std::unique_ptr<ApplicationObject> mApplication;
    kil_opengl_context* mGlContext = nullptr;
    bool mGlTried = false;
    std::map<QString, QString> mRoots;
    std::vector<Plugin> mPlugins;
    QStringList mSkipped;
    QStringList mTriggered;
    int mCurrent = -1;
    bool mStarted = false;
    bool mStopped = false;
    bool mLogPageConsole = false;
};

}  // namespace kavro::host
