/*
 * Runs the host's main window: each plug-in becomes a Plugin record, a page in mStack and an item
 * in the View menu, and one index into mPlugins stands for all three. Plug-ins are added with
 * loadPlugins() or addPlugin(), then driven by start() and ended by stop(), which the destructor
 * also calls. A page change comes from a View menu item or from the application object's
 * switchRequested signal, and both end in showPage(). Clicks in the page menu go the other way,
 * through the application object. Bus connection changes arrive on another thread and are queued
 * into setBusDown().
 */
#include "HostWindow.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtWidgets/QAction>
#include <QtWidgets/QActionGroup>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QStatusBar>

#include <QtNetwork/QNetworkConfigurationManager>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "ApplicationObject.h"
#include "HostLog.h"
#include "JsonQuotes.h"
#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/appcommon/TKASettings.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/kil/kil_opengl_context.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/proxies/qt/SettingsProxyQt.h"

// The page framework and libraries, compiled into the host's library.
static void initHostResources() {
    // Resources linked in from a library have to be registered by hand, and Q_INIT_RESOURCE cannot
    // be used inside a namespace, which is why this function stands outside kavro::host.
    Q_INIT_RESOURCE(host_ui);
    Q_INIT_RESOURCE(host_pagelibs);
}

namespace kavro::host {

namespace {

using MakePlugin = KavroPlugin* (*)(KavroHost*);

// Writes one prefixed line to stderr in the locale's encoding.
void note(const QString& text) {
    std::fprintf(stderr, "kavro-host: %s\n", text.toLocal8Bit().constData());
}

// The bundle's plug-ins as the View menu names them.
const std::pair<const char*, const char*> kDisplayNames[] = {
    {"KavroHalvanePlugin", "Media"},   {"KavroPlayerPlugin", "Player"},       {"KavroStoryPlugin", "Story"},
    {"KavroDevicesPlugin", "Devices"}, {"KavroSettingsPlugin", "Settings"},   {"KavroLoginPlugin", "Sign in"},
    {"KavroLarkviewPlugin", "Cloud player"}};

// The names the plug-ins' keys ask for (the space key in full screen, the
// arrow keys, Ctrl-A) and the page menu's items they mean.
const std::pair<const char*, const char*> kKeyItems[] = {{"playPauseMenuItem", "PLAY"},
                                                         {"stepBackwardMenuItem", "BACKWARD"},
                                                         {"stepForwardMenuItem", "FORWARD"},
                                                         {"selectAllMenuItem", "SELECT"}};

// Gives "PLAY" for "playPauseMenuItem". A name outside the table comes back unchanged, so
// "quitMenuItem" or a page item's own name can still be looked up.
QString PageItemOf(const QString& name) {
    for (const auto& k : kKeyItems) {
        if (name == QLatin1String(k.first)) {
            return QString::fromLatin1(k.second);
        }
    }
    return name;
}

}  // namespace

// A bus client that only watches the connection; its callbacks run on the
// bus's network thread and reach the window queued on the GUI thread (a
// report still queued when the window goes is dropped with it).
class HostWindow::BusWatch final : public PVMsgBusClient {
public:
    BusWatch(PVMsgBus* bus, HostWindow* window) : PVMsgBusClient(bus, "buswatch"), mWindow(window) {}

    // A result other than 0 is a failed attempt and reports nothing, so the window keeps the state
    // it shows.
    void onConnect(int result) override {
        if (result == 0) {
            report(false);
        }
    }
    void onDisconnect(int) override { report(true); }
    void onPublish(int) override {}
    void onMessageReceipt(std::string, PVMsgBusMessage&, int) override {}

private:
    // The window is the context object of the queued call, which is what lets Qt drop the call
    // with it. The lambda captures a copy of the pointer instead of this, so a queued report does
    // not depend on the BusWatch still being there.
    void report(bool down) {
        HostWindow* window = mWindow;
        QMetaObject::invokeMethod(window, [window, down] { window->setBusDown(down); }, Qt::QueuedConnection);
    }

    HostWindow* const mWindow;
};

// The members are built in the order the class declares them, so the settings and the analytics
// client exist when the application object receives their raw pointers. The callback base is
// inherited privately, so the cast to it has to be made here, inside the class. With a null bus
// both stay null and no BusWatch is made.
HostWindow::HostWindow(PVMsgBus* bus)
    : mStack(new QStackedWidget(this)),
      mSettings(bus ? std::make_unique<SettingsProxyQt>(bus) : nullptr),
      mAnalytics(bus ? std::make_unique<Kavro::Analytics::Desktop::AnalyticsMsgBusProxy>(
                           bus, "hostanalytics",
                           static_cast<Kavro::Analytics::Desktop::AnalyticsServiceCallbackInterface*>(this))
                     : nullptr),
      mApplication(std::make_unique<ApplicationObject>(this, mSettings.get())) {
    // Has to run before a page is loaded from the ":/" root registered at the end of this
    // constructor.
    initHostResources();
    mApplication->setAnalytics(mAnalytics.get());
    setWindowTitle(QStringLiteral("Kavro"));
    if (bus) {
        mBusWatch = std::make_unique<BusWatch>(bus, this);
        mBusWatch->init(bus, "");
    }
    setObjectName(QStringLiteral("kavroHostWindow"));
    setCentralWidget(mStack);

    auto* label = new QLabel(tr("No plug-in is installed."), mStack);
    label->setObjectName(QStringLiteral("noPluginLabel"));
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPointSize(font.pointSize() * 2);
    label->setFont(font);
    mEmptyPage = label;
    // The empty page takes position 0 of the stack, so a plug-in's page index is not its position
    // there; pages are therefore switched by widget, not by number.
    mStack->addWidget(mEmptyPage);

    QMenu* file = menuBar()->addMenu(tr("&File"));
    QAction* quit = file->addAction(tr("&Quit"));
    quit->setObjectName(QStringLiteral("quitMenuItem"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    mPagesMenu = menuBar()->addMenu(tr("&View"));
    mPagesMenu->setObjectName(QStringLiteral("pagesMenu"));
    mPageActions = new QActionGroup(this);
    // Checking one page's item unchecks the others, so showPage() has to check just the new one.
    mPageActions->setExclusive(true);

    // The current page's own items, as it set them through "qkavroapp";
    // each reaches the page as menuItemTriggered, clicked or triggered by a
    // plug-in through triggerMenuItem.
    mPageMenu = menuBar()->addMenu(tr("&Edit"));
    mPageMenu->setObjectName(QStringLiteral("pageMenu"));
    // These three slots walk mPageMenu, so the menu has to exist before they are connected.
    connect(mApplication.get(), &ApplicationObject::menuOptionsChanged, this, &HostWindow::setPageMenu);
    connect(mApplication.get(), &ApplicationObject::storyMenuChanged, this, &HostWindow::applyMenuState);
    connect(mApplication.get(), &ApplicationObject::menuStateChanged, this, &HostWindow::applyMenuState);
    // Queued: the page's script that asked has returned (and its own
    // subscribers have run) before its plug-in is hidden.
    connect(mApplication.get(), &ApplicationObject::switchRequested, this, &HostWindow::switchTo,
            Qt::QueuedConnection);
    // Where no desktop program opens a folder or an address, the user is
    // told so (and where to find it) in a box that does not stop the pages.
    connect(mApplication.get(), &ApplicationObject::noOpener, this, [this](const QString& what) {
        auto* box = new QMessageBox(QMessageBox::Information, tr("Nothing to open it with"),
                                    tr("This computer has no program set up to open folders or web addresses, "
                                       "so this could not be opened:\n%1")
                                        .arg(what),
                                    QMessageBox::Ok, this);
        box->setObjectName(QStringLiteral("noOpenerMessage"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Shown with show() and not exec(), so no nested event loop runs inside the application
        // object's signal. The box deletes itself when closed, or goes with the window as its
        // parent.
        box->setModal(false);
        box->show();
    });
    // A folder the user chose on a page goes to that page's plug-in.
    mApplication->setWatchFolderHandler([this](const QString& folder, bool index) {
        // plugin() gives null before the first page is shown and after stop(), and the choice is
        // then dropped.
        if (KavroPlugin* current = plugin(mCurrent)) {
            current->setWatchFolder(KavroFileURIObj::CreateKavroFileURI(folder.toStdString(), nullptr), index);
        }
    });

    // Qt 5's only report of the online state; deprecated for a successor
    // that only Qt 6 has.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    mNetwork = new QNetworkConfigurationManager(this);
    connect(mNetwork, &QNetworkConfigurationManager::onlineStateChanged, mApplication.get(),
            &ApplicationObject::setNetworkAvailable);
    // The signal tells of changes only, so the state at start has to be handed over once by hand.
    mApplication->setNetworkAvailable(mNetwork->isOnline());
    QT_WARNING_POP
    // The host's page framework and page libraries, built into the program.
    addResourceRoot(QStringLiteral("qrc-desktop"), QStringLiteral(":/"));
}

// On a first start, keeps the import folder's default ("Kavro" in the user's
// Pictures, where imports go while nothing is chosen) as the setting, made
// when missing (a stored location names a folder that exists), so that every
// page reads the folder the imports use: the storyteller saves there, and the
// settings page shows it. A folder the user chose, or an empty choice, stays
// as it is.
void HostWindow::storeDefaultImportFolder() {
    // Without a bus there are no settings to write to. An existing value ends the method here,
    // even an empty one, because the test is whether the key exists and not what it holds.
    if (!mSettings || mSettings->ValueExistsForKey(kSettings_OffloadDirURI)) {
        return;
    }
    const KavroFileURIRef folder = mSettings->GetOffloadDirectoryURI();
    // mkpath also succeeds when the folder is already there. If it cannot be made, nothing is
    // stored, and the next call tries again.
    if (!folder || !QDir().mkpath(QString::fromStdString(folder->Path()))) {
        return;
    }
    unsigned long length = 0;
    void* bytes = folder->EncodeURI(&length);
    if (bytes != nullptr && length > 0) {
        mSettings->SetDefaultValueForKey(kSettings_OffloadDirURI, length, bytes);
    }
    // EncodeURI hands over a malloc'd buffer that is released here on both paths; free accepts
    // null, so a failed encoding needs no case of its own.
    std::free(bytes);
}

// The order matters. The bus watch leaves first, so no new reports come in. stop() then runs the
// plug-ins' last calls while the application object and the settings still exist. The application
// object goes before the analytics client and the settings because it holds raw pointers to both,
// and the shared OpenGL context goes last, after the plug-in widgets that may have used it.
HostWindow::~HostWindow() {
    if (mBusWatch) {
        mBusWatch->disconnect();
    }
    stop();
    mApplication.reset();
    mAnalytics.reset();
    mSettings.reset();
    if (mGlContext) {
        kil_opengl_context_destroy(mGlContext);
    }
}

void HostWindow::setBusDown(bool down) {
    // mBusDown starts as false, so the first successful connect changes nothing, and repeated
    // reports of the same state do not touch the title or the status bar again.
    if (down == mBusDown) {
        return;
    }
    mBusDown = down;
    if (down) {
        setWindowTitle(tr("Kavro (reconnecting)"));
        statusBar()->showMessage(tr("The connection to the application's services was lost. Reconnecting..."));
        statusBar()->show();
    } else {
        setWindowTitle(QStringLiteral("Kavro"));
        statusBar()->clearMessage();
        // statusBar() creates the bar on first use, so it is hidden again once the message is gone
        // and takes no room from the page.
        statusBar()->hide();
    }
}

QObject* HostWindow::getApplicationObject() {
    return mApplication.get();
}

QObject* HostWindow::getSettingsObject() {
    return mSettings.get();
}

kil_opengl_context* HostWindow::getSharedOpenGLContext() {
    // mGlTried records the attempt, not the success: after a failure later calls return null at
    // once, without a second try or a second message.
    if (!mGlTried) {
        mGlTried = true;
        mGlContext = kil_opengl_context_create(nullptr);
        if (!mGlContext) {
            note(QStringLiteral("no shared OpenGL context could be made"));
        }
    }
    return mGlContext;
}

void HostWindow::normalizeJsonQuotes(const QString& text, QString& out, int quoteChar) {
    out = NormalizeJsonQuotes(text, quoteChar);
}

// Searches the whole window by object name, so the File and View menus' items can be triggered as
// well as the page's. For "stepForwardMenuItem" it looks for an action named "FORWARD". A disabled
// match is passed over, and if no enabled one is left, the note says there is no such item.
void HostWindow::triggerMenuItem(const QString& name) {
    mTriggered << name;
    for (QAction* action : findChildren<QAction*>(PageItemOf(name))) {
        if (action->isEnabled()) {
            action->trigger();
            // Returns right after the trigger, because the action may have led the page to replace
            // its menu, and the rest of the found list could then be out of date.
            return;
        }
    }
    note(QStringLiteral("no menu item \"%1\"").arg(name));
}

void HostWindow::setPageMenu(const QStringList& names) {
    for (QAction* action : mPageMenu->actions()) {
        mPageMenu->removeAction(action);
        // Deleted later and not at once, since the menu can be replaced while one of its own
        // actions is still sending its triggered signal.
        action->deleteLater();
    }
    for (const QString& name : names) {
        QAction* action = mPageMenu->addAction(name);
        // The object name keeps the page's item name for good, while the visible text is replaced
        // by a label in applyMenuState(). Lookups therefore go by object name.
        action->setObjectName(name);
        ApplicationObject* app = mApplication.get();
        // The application object is the connection's context, so the connection ends with it and
        // the captured pointer is not used afterwards. The name is captured by value because the
        // loop variable is gone when the click comes.
        connect(action, &QAction::triggered, app, [app, name](bool checked) { app->menuItem(name, checked); });
    }
    applyMenuState();
}

// Runs after the menu is rebuilt and on each state change, and reads the whole state anew, so it
// does not matter which item changed.
void HostWindow::applyMenuState() {
    for (QAction* action : mPageMenu->actions()) {
        const QString name = action->objectName();
        action->setText(mApplication->menuItemLabel(name));
        action->setEnabled(mApplication->menuItemEnabled(name));
        // An empty optional means the item has no check mark, and it is left as it was.
        // setChecked() emits toggled but not triggered, so updating the mark does not send the
        // item back to the page as a click.
        if (const std::optional<bool> checked = mApplication->menuItemChecked(name)) {
            action->setCheckable(true);
            action->setChecked(*checked);
        }
    }
}

void HostWindow::addResourceRoot(const QString& key, const QString& root) {
    // The Qt file form ":/" is stored in its address form "qrc:", and other roots are kept as
    // given. Registering a key again replaces its root.
    mRoots[key] = root == QLatin1String(":/") ? QStringLiteral("qrc:") : root;
}

namespace {

// Why the plug-in file at path cannot be loaded beside the plug-ins present
// (file stems): a plug-in its description names that is missing, or a
// description that cannot be read; "" when it can.
QString MissingDependency(const QString& path, const QSet<QString>& present) {
    // The suffix is added to the full file name, so "player.kavro" is described by
    // "player.kavro.json".
    QFile file(path + QStringLiteral(".json"));
    if (!file.exists()) {
        return QString();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return QStringLiteral("its description %1.json cannot be read").arg(QFileInfo(path).fileName());
    }
    QJsonParseError error{};
    // Reads at most 1 MiB (1 << 20 bytes). An object cut short there fails to parse and counts as
    // a description that cannot be read.
    const QJsonDocument doc = QJsonDocument::fromJson(file.read(1 << 20), &error);
    const QJsonValue loads = doc.object().value(QStringLiteral("loads"));
    // object() of a document that is not an object is empty, which would look like a description
    // without "loads", so isObject() is tested separately. A missing "loads" is accepted and the
    // loop below then runs over an empty array.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || !(loads.isArray() || loads.isUndefined())) {
        return QStringLiteral("its description %1.json cannot be read").arg(QFileInfo(path).fileName());
    }
    for (const QJsonValue& name : loads.toArray()) {
        // With {"loads": ["halvane"]} the set has to hold "halvane", the stem of halvane.kavro.
        // The first name that fails decides the message.
        if (!name.isString() || !present.contains(name.toString())) {
            return QStringLiteral("its pages load those of %1.kavro, which is not installed")
                .arg(name.isString() ? name.toString() : QStringLiteral("(a name that is not a text)"));
        }
    }
    return QString();
}

}  // namespace

int HostWindow::loadPlugins(const QString& folder) {
    const QDir dir(folder);
    const QStringList files = dir.entryList({QStringLiteral("*.kavro")}, QDir::Files | QDir::Readable, QDir::Name);
    // All file stems are gathered before the first load, because a plug-in may name one that sorts
    // after it.
    QSet<QString> present;
    for (const QString& name : files) {
        present.insert(QFileInfo(name).completeBaseName());
    }
    int loaded = 0;
    for (const QString& name : files) {
        const QString path = dir.absoluteFilePath(name);
        const QString missing = MissingDependency(path, present);
        if (!missing.isEmpty()) {
            mSkipped << QStringLiteral("%1 skipped: %2").arg(name, missing);
            note(mSkipped.back());
            continue;
        }
        // RTLD_NOW makes an unresolved symbol fail here, where the file can be skipped, and not at
        // some later call. RTLD_LOCAL keeps a plug-in's symbols out of the lookup for the others,
        // which all export the same entry name.
        void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            mSkipped << QStringLiteral("%1 skipped: %2").arg(name, QString::fromLocal8Bit(dlerror()));
            note(mSkipped.back());
            continue;
        }
        auto make = reinterpret_cast<MakePlugin>(dlsym(handle, "makePluginWidget"));
        KavroPlugin* plugin = make ? make(this) : nullptr;
        // The widget is what the window shows and owns, so a plug-in without one is treated like
        // an entry that gave null.
        QWidget* widget = plugin ? plugin->getWidget() : nullptr;
        if (!widget) {
            mSkipped << QStringLiteral("%1 skipped: %2")
                            .arg(name, make ? QStringLiteral("its makePluginWidget gave no plug-in")
                                            : QStringLiteral("it has no makePluginWidget"));
            note(mSkipped.back());
            // A plug-in may still own objects: the file stays loaded.
            if (!make) {
                dlclose(handle);
            }
            continue;
        }
        addPlugin(plugin, path);
        ++loaded;
    }
    return loaded;
}

// Ties the record, the stack page and the menu item together. A plug-in named "KavroPlayerPlugin"
// gets the item text "Player" and the object name "KavroPlayerPluginMenuItem"; one without a name
// takes the stem of its file.
int HostWindow::addPlugin(KavroPlugin* plugin, const QString& file) {
    Plugin p;
    p.file = file;
    const char* pluginName = plugin->getPluginName();
    p.name = pluginName && pluginName[0] ? QString::fromUtf8(pluginName) : QFileInfo(file).completeBaseName();
    p.plugin = plugin;
    p.widget = plugin->getWidget();
    // The stack becomes the widget's parent. The empty page was added first and stays in front
    // until showPage() is called.
    mStack->addWidget(p.widget);
    p.action = mPagesMenu->addAction(DisplayName(p.name));
    p.action->setObjectName(p.name + QStringLiteral("MenuItem"));
    p.action->setCheckable(true);
    mPageActions->addAction(p.action);
    const int index = static_cast<int>(mPlugins.size());
    // The index can be captured because records are only appended to mPlugins and not removed or
    // moved, even by stop(). A reference to the record would not do, as push_back may relocate it.
    connect(p.action, &QAction::triggered, this, [this, index] { showPage(index); });
    mPlugins.push_back(std::move(p));
    return index;
}

KavroPlugin* HostWindow::plugin(int index) const {
    // The QPointer clears itself when the widget is destroyed, by stop() or by the plug-in, and
    // that marks the plug-in as ended. Callers therefore have to expect null for an index that is
    // in range.
    if (index < 0 || index >= pluginCount() || !mPlugins[index].widget) {
        return nullptr;
    }
    return mPlugins[index].plugin;
}

void HostWindow::start(int argc, char** argv, int busPort) {
    if (mStarted) {
        return;
    }
    mStarted = true;
    SetPageConsoleOnStderr(mLogPageConsole);
    // A pass of its own: a plug-in may call addResourceRoot() in here, and the copies of mRoots
    // made further down have to hold the roots of all plug-ins, also of those later in the list.
    for (Plugin& p : mPlugins) {
        p.plugin->setApplicationArguments(argc, argv);
    }
    for (Plugin& p : mPlugins) {
        // Connected before loadUi, so messages from the first load of the page are caught too. A
        // widget that is not a QWebView gives null here and is left out.
        auto* view = mLogPageConsole ? qobject_cast<QWebView*>(p.widget.data()) : nullptr;
        if (view) {
            const QString name = p.name;
            connect(view->page(), &QWebPage::consoleMessageReceived, this,
                    [name](QWebPage::MessageSource, QWebPage::MessageLevel, const QString& message, int line,
                           const QString& source) {
                        note(QStringLiteral("page %1: %2:%3: %4").arg(name, source).arg(line).arg(message));
                    });
        }
    }
    for (Plugin& p : mPlugins) {
        // Each plug-in gets its own copy, so whatever loadUi does to the map cannot change what
        // the next one receives.
        std::map<QString, QString> roots = mRoots;
        p.plugin->loadUi(roots);
        // Set before uiReady(), so that the plug-in finds the port when it is told to go on.
        p.plugin->busPort = busPort;
        p.plugin->uiReady();
    }
    if (!mPlugins.empty()) {
        showPage(0);
    }
}

QString HostWindow::DisplayName(const QString& pluginName) {
    for (const auto& entry : kDisplayNames) {
        if (pluginName == QLatin1String(entry.first)) {
            return QString::fromUtf8(entry.second);
        }
    }
    return pluginName;
}

// With two plug-ins of the same name the first one loaded is found.
int HostWindow::pageOf(const QString& pluginName) const {
    for (int i = 0; i < pluginCount(); ++i) {
        if (mPlugins[i].name == pluginName) {
            return i;
        }
    }
    return -1;
}

QAction* HostWindow::pageAction(int index) const {
    return index >= 0 && index < pluginCount() ? mPlugins[index].action : nullptr;
}

bool HostWindow::switchTo(const QString& pluginName, const QString& json) {
    const int index = pageOf(pluginName);
    // The same refusal covers an unknown name, a plug-in whose widget is gone, and a request
    // before start() or after stop().
    if (index < 0 || !plugin(index) || mStopped || !mStarted) {
        note(QStringLiteral("a page asked for plug-in \"%1\", which is not loaded").arg(pluginName));
        return false;
    }
    // showPage() returns without doing anything for the page already in front, so new JSON for it
    // has to be handed over here.
    if (index == mCurrent) {
        if (json != QLatin1String("{}")) {
            mPlugins[index].plugin->showPlugin(json);
        }
        return true;
    }
    showPage(index, json);
    return true;
}

// Hides the old page, makes the new index current and clears the page menu, all before
// showPlugin(), because the plug-in may call back into the host from there. Clearing the menu
// afterwards could wipe the items the new page has just set.
void HostWindow::showPage(int index, const QString& json) {
    if (index < 0 || index >= pluginCount() || index == mCurrent || mStopped || !mPlugins[index].widget) {
        return;
    }
    if (mCurrent >= 0 && mPlugins[mCurrent].widget) {
        mPlugins[mCurrent].plugin->hidePlugin();
    }
    mCurrent = index;
    mApplication->setFrontPlugin(mPlugins[index].name);
    // The page menu was the page's that left; the page shown sets its own.
    mApplication->setMenuOptions(QStringLiteral("[]"));
    Plugin& p = mPlugins[index];
    // setChecked() does not emit triggered, so this does not lead back into showPage(). It is
    // needed when the switch did not come from the View menu.
    p.action->setChecked(true);
    mStack->setCurrentWidget(p.widget);
    p.plugin->showPlugin(json);
}

void HostWindow::stop() {
    if (mStopped) {
        return;
    }
    // Set before the plug-ins are called, so a page change or a second stop() coming from one of
    // their last calls returns at once.
    mStopped = true;
    // Plug-ins that were loaded but not started get none of the closing calls; their widgets are
    // just destroyed below.
    if (mStarted) {
        for (Plugin& p : mPlugins) {
            if (!p.widget) {
                continue;
            }
            p.plugin->hidePlugin();
            p.plugin->cleanup();
            if (!p.widget) {
                continue;  // its cleanup destroyed it
            }
            p.plugin->startShutdown();
        }
    }
    for (Plugin& p : mPlugins) {
        // Deleting a null pointer does nothing, so a widget its plug-in has already destroyed
        // needs no test. The record itself stays, which keeps the page indices valid.
        delete p.widget.data();
        p.plugin = nullptr;
    }
    mStack->setCurrentWidget(mEmptyPage);
}

QString HostWindow::ServicePartName(const std::string& serviceName) {
    static const std::map<std::string, const char*> kParts{
        {"device", "camera connection"},   {"media", "media library"},     {"mediafolder", "media folder watch"},
        {"exporter", "export"},            {"identity", "sign-in"},        {"share", "sharing"},
        {"sync", "cloud sync"},            {"music", "music library"},     {"update", "application update"},
        {"pushnotification", "cloud notifications"}, {"analytics", "usage statistics"}, {"alert", "alerts"},
        {"system", "system information"}};
    // An unlisted name is returned as it is, so the message to the user still names something.
    auto found = kParts.find(serviceName);
    return QString::fromUtf8(found != kParts.end() ? found->second : serviceName.c_str());
}

QString HostWindow::showServiceStopped(const std::string& serviceName) {
    // The two-argument arg() fills both places in one pass, so a percent sign in a service name is
    // not taken for a place marker. For "device" the text begins: The camera connection part of
    // Kavro (the "device" service) stopped.
    const QString text = QStringLiteral("The %1 part of Kavro (the \"%2\" service) stopped and could not be started "
                                        "again. Quit Kavro and open it again to go on.")
                             .arg(ServicePartName(serviceName), QString::fromStdString(serviceName));
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Kavro: %1 stopped").arg(ServicePartName(serviceName)),
                                text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("serviceStopped-") + QString::fromStdString(serviceName));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
    return text;
}

}  // namespace kavro::host
