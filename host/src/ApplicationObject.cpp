/*
 * Carries out what the pages ask of the host: opening addresses and folders, a pop-up browser
 * window, file and folder choosers, the menu, the cursor and analytics events. Results go out as
 * signals, and actionTaken reports many of the requests as they are handled. The menu is kept as
 * state: the page's own list of names, flags for playing, full screen, trimming and selection, and
 * the story flags. The setters change that state and then emit a signal, after which label,
 * enabled state and check mark can be asked for by item name. Settings, analytics and the menu
 * state therefore have to be updated before the signal that announces them.
 */
#include "ApplicationObject.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QStandardPaths>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWebKitWidgets/QWebPage>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QWidget>

#include <climits>
#include <cmath>
#include <cstdlib>

#include "kavro/analytics/AnalyticsMsgBusProxy.h"
#include "kavro/importers/MediaKinds.h"
#include "kavro/proxies/qt/SettingsProxyQt.h"

namespace kavro::host {

namespace {

// The store's keys of the frame-grab rate and scale.
const char* const kFrameRateKey = "FrameExtractionFrameRate";
const char* const kFrameScaleKey = "FrameExtractionFrameScale";

QString localPath(const QString& path) {
    return path.startsWith(QLatin1String("file:")) ? QUrl(path).toLocalFile() : path;
}

bool isWebAddress(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

// A page's options: an object, or the JSON text of one (anything else is
// an empty object).
QJsonObject ObjectOf(const QVariant& options) {
    // Text that does not parse gives a null document, whose object() is empty, and a variant that
    // holds no map converts to an empty map, so callers need no error path.
    return options.type() == QVariant::String ? QJsonDocument::fromJson(options.toString().toUtf8()).object()
                                              : QJsonObject::fromVariantMap(options.toMap());
}

// The player's items while it trims: the two that end trimming, and the
// transport that plays the trimmed stretch over again.
const char* const kClipSave = "CLIP_SAVE";
const char* const kClipCancel = "CLIP_CANCEL";
// Matches exact names, so an item that a page adds under another name is disabled for as long as
// trimming lasts.
bool OfferedWhileTrimming(const QString& name) {
    for (const char* offered : {"PLAY", "RESTART", kClipSave, kClipCancel}) {
        if (name == QLatin1String(offered)) {
            return true;
        }
    }
    return false;
}

}  // namespace

ApplicationObject::ApplicationObject(QWidget* window, SettingsProxyQt* settings, QObject* parent)
    : QObject(parent), mWindow(window), mSettings(settings) {
    // The check marks of the items that show a setting follow it, whoever
    // changed it.
    if (mSettings) {
        // Signal is tied to signal because nothing is cached here: menuItemChecked reads the
        // setting afresh whenever the menu asks.
        connect(mSettings, &SettingsProxyQt::GlobalSettingUpdate, this, &ApplicationObject::menuStateChanged);
    }
}

// The pop-ups are created without a parent, so no other object deletes them. Deleting one that is
// still open queues its closing notice to this object, and Qt discards that queued call when this
// object goes, so the pages get no popupClosed at shutdown.
ApplicationObject::~ApplicationObject() {
    delete mPopup.data();
    delete mClosedPopup.data();
}

// An installed mChooser takes the place of both dialogs. Callers treat an empty answer as
// "cancelled".
QString ApplicationObject::choose(const QString& title, bool folder) {
    if (mChooser) {
        return mChooser(title, folder);
    }
    return folder ? QFileDialog::getExistingDirectory(mWindow, title)
                  : QFileDialog::getOpenFileName(mWindow, title, QString(), mediaFileFilter());
}

QString ApplicationObject::mediaFileFilter() {
    // Qt takes the name patterns from between the parentheses, so a translation has to keep them
    // around %1.
    return tr("Media (%1)").arg(QString::fromStdString(kavro::media_kinds::DialogPatterns()));
}

namespace {

// Whether the desktop services find a program to open URLs and folders
// with, as they look for one on a desktop they do not know: xdg-open, a
// browser the environment names, or a known browser on the path.
bool DesktopOpenerAvailable() {
    // A variable that is set and not empty is enough; whether the program it names exists is not
    // checked here.
    for (const char* variable : {"DEFAULT_BROWSER", "BROWSER"}) {
        const char* value = std::getenv(variable);
        if (value && *value) {
            return true;
        }
    }
    for (const char* program : {"xdg-open", "google-chrome", "firefox", "mozilla", "opera"}) {
        if (!QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Hands url to the desktop, or says that nothing here opens it.
bool ApplicationObject::openWithDesktop(const QUrl& url, const QString& what) {
    // Emitted before the check, so listeners learn of the address even when no program can open
    // it. A result of false means either that no opener was found, which noOpener also reports, or
    // that the desktop services did not take the address.
    emit opened(url.toString());
    if (!DesktopOpenerAvailable()) {
        emit noOpener(what);
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool ApplicationObject::openUrl(const QString& url) {
    // Web pages go to the browser and mail addresses to the mail program;
    // nothing else reaches the desktop's handlers (a file: address would
    // open any of the user's files with whatever program claims it).
    const QUrl parsed(url);
    // For mailto the recipient is the path of the address, so "mailto:?subject=x" has an empty
    // path and is refused.
    const bool mail =
        parsed.isValid() && parsed.scheme().toLower() == QLatin1String("mailto") && !parsed.path().isEmpty();
    if (!mail && !isWebAddress(parsed)) {
        return false;
    }
    // Reported only once the address has passed the test; a refused one ends above with false and
    // no signal.
    emit actionTaken(QStringLiteral("openUrl"), parsed.toString());
    return openWithDesktop(parsed, parsed.toString());
}

bool ApplicationObject::showInFolder(const QString& path) {
    // The folder that really holds the file: ".." and links resolved, so
    // that the desktop is handed the folder the user sees the file in.
    const QString canonical = QFileInfo(localPath(path)).canonicalFilePath();
    // canonicalFilePath() is empty for a file that does not exist, which also covers a link whose
    // target is gone.
    if (canonical.isEmpty()) {
        return false;
    }
    const QFileInfo info(canonical);
    // A folder opens itself and a file opens the folder around it: "/media/a.mp4" and "/media"
    // both open "/media".
    const QString folder = info.isDir() ? canonical : info.absolutePath();
    emit actionTaken(QStringLiteral("showInFolder"), folder);
    return openWithDesktop(QUrl::fromLocalFile(folder), folder);
}

bool ApplicationObject::openPopup(const QString& url, int width, int height) {
    const QUrl parsed(url);
    if (!isWebAddress(parsed)) {
        return false;
    }
    // One pop-up is reused for later addresses. Its connections are made only when it is created;
    // making them on each call would send every signal to the pages several times.
    if (!mPopup) {
        mPopup = new QWebView();
        mPopup->setAttribute(Qt::WA_DeleteOnClose);
        mPopup->setObjectName(QStringLiteral("kavroPopup"));
        connect(mPopup, &QWebView::urlChanged, this, [this](const QUrl& u) { emit popupUrlChanged(u.toString()); });
        // Links are announced first and then followed in the pop-up.
        mPopup->page()->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
        connect(mPopup, &QWebView::linkClicked, this, [this](const QUrl& u) {
            emit popupLinkClicked(u.toString());
            // A page that handles popupLinkClicked may call closePopup, which clears mPopup, so
            // the pointer is tested again after the signal.
            if (mPopup) {
                mPopup->load(u);
            }
        });
        // Closed by the user: the pages hear of it once the window is gone,
        // not from inside its destruction (a page's handler would run
        // while the web kit takes the pop-up's page down).
        connect(mPopup, &QObject::destroyed, this, [this] {
            QMetaObject::invokeMethod(
                this,
                [this] {
                    emit actionTaken(QStringLiteral("closePopup"), QString());
                    emit popupClosed();
                },
                Qt::QueuedConnection);
        });
    }
    // Width and height fall back separately: 0 by 300 gives a window of 800 by 300. A pop-up that
    // is already open is resized too.
    mPopup->resize(width > 0 ? width : 800, height > 0 ? height : 600);
    mPopup->load(parsed);
    mPopup->show();
    emit actionTaken(QStringLiteral("openPopup"), parsed.toString());
    emit popupOpened(parsed.toString());
    return true;
}

// The fourth argument is accepted so that calls that pass it find a match; it has no effect.
bool ApplicationObject::openPopup(const QString& url, int width, int height, bool) {
    return openPopup(url, width, height);
}

QString ApplicationObject::configurationValue(const QString& name) {
    // A page names only the part after the fixed prefix, in capitals, digits and underscores, at
    // most 64 characters: "API_URL" reads KAVRO_PAGE_API_URL, while "path" is refused. The rest of
    // the environment stays out of a page's reach.
    static const QRegularExpression kName(QStringLiteral("^[A-Z][A-Z0-9_]{0,63}$"));
    if (!kName.match(name).hasMatch()) {
        return QString();
    }
    const QByteArray variable = "KAVRO_PAGE_" + name.toLatin1();
    const char* value = std::getenv(variable.constData());
    // A refused name, an unset variable and an empty one all reach the page as an empty string.
    return value ? QString::fromUtf8(value) : QString();
}

void ApplicationObject::closePopup() {
    if (!mPopup) {
        return;
    }
    // A page may close the pop-up from one of the pop-up's own signals (on
    // the address it landed on), while the web kit is still inside that
    // load: the window is hidden and gone for the pages at once, and
    // deleted when the event loop next comes round (or with this object).
    QWebView* popup = mPopup.data();
    // Cleared before any signal goes out, so a page that answers popupClosed by opening another
    // pop-up gets a new window and not the one being taken down.
    mPopup = nullptr;
    // Without this the window's later destruction would run the handler set in openPopup and
    // announce the same closing a second time.
    popup->disconnect(this);
    popup->hide();
    // Only the latest closed window is remembered. An earlier one still waiting for its deferred
    // deletion is deleted now, and its pending event goes with it.
    delete mClosedPopup.data();
    mClosedPopup = popup;
    popup->deleteLater();
    emit actionTaken(QStringLiteral("closePopup"), QString());
    emit popupClosed();
}

void ApplicationObject::getWatchFolder(bool index) {
    const QString folder = choose(tr("Add a media folder"), true);
    // Sent on cancel too, with an empty folder; the signal and the handler below run only for a
    // real choice. The index flag is passed on to the handler unread.
    emit actionTaken(QStringLiteral("getWatchFolder"), folder);
    if (!folder.isEmpty()) {
        emit SetWatchFolder(folder);
        if (mWatchFolderHandler) {
            mWatchFolderHandler(folder, index);
        }
    }
}

void ApplicationObject::getOffloadFolder() {
    const QString folder = choose(tr("Choose the import folder"), true);
    emit actionTaken(QStringLiteral("getOffloadFolder"), folder);
    if (folder.isEmpty()) {
        return;
    }
    // The setting is stored before the signal, so a listener that calls getOffloadFolderPath reads
    // from settings that have already been given the new folder.
    if (mSettings) {
        mSettings->SetOffloadDirectory(KavroFileURIObj::CreateKavroFileURI(folder.toStdString(), nullptr));
    }
    emit SetOffloadFolder(folder);
}

QString ApplicationObject::getSourceFile() {
    QString path = choose(tr("Choose a media file"), false);
    // The dialog's filter does not bind an injected chooser or a typed name, so the kind is
    // checked again here. The name is encoded as the file system has it before the check.
    if (!path.isEmpty() &&
        kavro::media_kinds::KindOfFile(QFile::encodeName(path).toStdString()) == kavro::media_kinds::Kind::None) {
        const QString text =
            tr("%1 cannot be played: its kind of file is not one the player opens.").arg(QFileInfo(path).fileName());
        if (mNotice) {
            mNotice(text);
        } else {
            QMessageBox::warning(mWindow, tr("Not playable"), text);
        }
        // Cleared before the report below, so a file that cannot be played looks to the page and
        // to listeners just like a cancelled dialog.
        path.clear();
    }
    emit actionTaken(QStringLiteral("getSourceFile"), path);
    if (!path.isEmpty()) {
        emit SetSourceFile(path);
    }
    return path;
}

bool ApplicationObject::openMontara() {
    // An unset or empty variable selects the built-in address. A configured one still passes
    // through openUrl, so it has to be a web or mail address to be opened.
    const char* configured = std::getenv("KAVRO_MONTARA_URL");
    const QString url =
        configured && *configured ? QString::fromUtf8(configured) : QStringLiteral("https://kavro.example/montara");
    emit actionTaken(QStringLiteral("openMontara"), url);
    return openUrl(url);
}

bool ApplicationObject::openMontara(const QString&) {
    return openMontara();
}

bool ApplicationObject::fileAvailable(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QFileInfo info(localPath(path));
    // Follows links and needs a regular file: a folder, a missing file or one without read
    // permission counts as not available.
    return info.isFile() && info.isReadable();
}

void ApplicationObject::setNetworkAvailable(bool online) {
    // The first report is always passed on, even when it equals the initial value of mOnline;
    // after that only changes are.
    if (mOnlineKnown && online == mOnline) {
        return;
    }
    mOnlineKnown = true;
    mOnline = online;
    emit NetworkAvailable(online);
}

QString ApplicationObject::getOffloadFolderPath() {
    return mSettings ? mSettings->GetOffloadDirectory() : QString();
}

int ApplicationObject::GetFrameExtractionFrameRate() {
    // Without settings, or before a value was ever stored, the rate is 1.
    return mSettings && mSettings->ValueExistsForKey(kFrameRateKey) ? mSettings->ValueForKeyInt(kFrameRateKey) : 1;
}

int ApplicationObject::GetFrameExtractionFrameScale() {
    return mSettings && mSettings->ValueExistsForKey(kFrameScaleKey) ? mSettings->ValueForKeyInt(kFrameScaleKey) : 1;
}

void ApplicationObject::setMenuOptions(const QString& jsonNames) {
    QStringList names;
    // Text that is not a JSON array reads as an empty one and so empties the menu. Entries that
    // are not strings, and empty strings, are skipped.
    for (const QJsonValue& v : QJsonDocument::fromJson(jsonNames.toUtf8()).array()) {
        if (v.isString() && !v.toString().isEmpty()) {
            names << v.toString();
        }
    }
    setMenu(names, false);
}

void ApplicationObject::setMenu(const QStringList& names, bool library) {
    mPageMenu.clear();
    for (const QString& name : names) {
        // Each name is kept once, at its first place: PLAY, LOOP, PLAY becomes PLAY, LOOP.
        if (!mPageMenu.contains(name)) {
            mPageMenu << name;
        }
    }
    // Has to be set before showMenu, whose signal may make listeners ask menuItemEnabled, which
    // depends on it.
    mLibraryMenu = library;
    showMenu();
}

void ApplicationObject::showMenu() {
    // The page's list itself is never altered. With PLAY and CLIP in it, trimming shows PLAY,
    // CLIP, CLIP_SAVE, CLIP_CANCEL, and showing the menu again after trimming gives back PLAY,
    // CLIP.
    mMenuOptions = mPageMenu;
    if (mTrimMode) {
        for (const char* name : {kClipSave, kClipCancel}) {
            if (!mMenuOptions.contains(QLatin1String(name))) {
                mMenuOptions << QString::fromLatin1(name);
            }
        }
    }
    emit menuOptionsChanged(mMenuOptions);
}

void ApplicationObject::setFrontPlugin(const QString& name) {
    // Remembered before the flags are cleared: a menu that was trimming has two extra items to
    // lose and must be rebuilt, while otherwise only labels and enabled states can have changed.
    // The page list stays until the next setMenu.
    const bool trimmed = mTrimMode;
    mPlaying = mFullScreen = mTrimMode = false;
    mFrontPlugin = name;
    emit frontPluginChanged(name);
    if (trimmed) {
        showMenu();
    } else {
        emit menuStateChanged();
    }
}

void ApplicationObject::updatePlayMenuItemLabel(bool playing) {
    mPlaying = playing;
    emit menuStateChanged();
}

void ApplicationObject::updateFullscreenMenuItemLabel(bool fullScreen) {
    mFullScreen = fullScreen;
    emit menuStateChanged();
}

void ApplicationObject::setTrimModeMenuOptions(bool on) {
    // A repeated call would only rebuild the same menu, so it ends here without a signal.
    if (on == mTrimMode) {
        return;
    }
    mTrimMode = on;
    showMenu();
}

QString ApplicationObject::menuItemLabel(const QString& name) const {
    if (name == QLatin1String("PLAY")) {
        return mPlaying ? tr("Pause") : tr("Play");
    }
    if (name == QLatin1String("FULLSCREEN")) {
        return mFullScreen ? tr("Exit Full Screen") : tr("Enter Full Screen");
    }
    // The table holds the untranslated texts, marked for the translation tools; tr() runs at each
    // lookup, so a translator installed later still takes effect.
    static const struct {
        const char* name;
        const char* label;
    } labels[] = {
        {"RESTART", QT_TR_NOOP("Restart")},
        {"FORWARD", QT_TR_NOOP("Step Forward")},
        {"BACKWARD", QT_TR_NOOP("Step Backward")},
        {"LOOP", QT_TR_NOOP("Loop")},
        {"CLIP", QT_TR_NOOP("Create a Clip")},
        {"CLIP_SAVE", QT_TR_NOOP("Save Clip")},
        {"CLIP_CANCEL", QT_TR_NOOP("Cancel Clip")},
        {"SPOTMARK", QT_TR_NOOP("Add Spotmark")},
        {"EXTRACT", QT_TR_NOOP("Grab a Photo")},
        {"PREV_ITEM", QT_TR_NOOP("Previous Item")},
        {"NEXT_ITEM", QT_TR_NOOP("Next Item")},
        {"GOTO_MEDIA", QT_TR_NOOP("Go to Media")},
        {"GOTO_EDITOR", QT_TR_NOOP("Open in Create Mode")},
        {"INFO", QT_TR_NOOP("Get Info")},
        {"ROTATE", QT_TR_NOOP("Rotate 90\u00b0")},
        {"ADJUST", QT_TR_NOOP("Adjust Date...")},
        {"DELETE", QT_TR_NOOP("Delete")},
        {"SELECT", QT_TR_NOOP("Select All")},
        {"IMPORT", QT_TR_NOOP("Add Media...")},
        {"FINDER", QT_TR_NOOP("Show in Folder")},
        {"SHOW_UNAVAIL", QT_TR_NOOP("Show Unavailable Media")},
        {"SHOW_CLOUD", QT_TR_NOOP("Show Cloud Media")},
        {"CLOUD", QT_TR_NOOP("Check for New Cloud Media")},
        {"LARGE_THUMB", QT_TR_NOOP("Large Thumbnails")},
        {"MEDIUM_THUMB", QT_TR_NOOP("Medium Thumbnails")},
        {"SMALL_THUMB", QT_TR_NOOP("Small Thumbnails")},
        {"UNDO", QT_TR_NOOP("Undo")},
    };
    for (const auto& l : labels) {
        if (name == QLatin1String(l.name)) {
            return tr(l.label);
        }
    }
    // A name without an entry is shown as it stands, so a page's own item still has a label.
    return name;
}

void ApplicationObject::setPlayerMenuOptions(const QVariant& options) {
    const QJsonObject given = ObjectOf(options);
    // Only the exact type "photo" drops the playback items; options without a current_source, or
    // with another type, get the full list.
    const bool photo = given.value(QLatin1String("current_source")).toObject().value(QLatin1String("type")).toString() ==
                       QLatin1String("photo");
    QStringList names;
    if (!photo) {
        names << QStringLiteral("PLAY") << QStringLiteral("RESTART") << QStringLiteral("FORWARD")
              << QStringLiteral("BACKWARD") << QStringLiteral("LOOP") << QStringLiteral("CLIP")
              << QStringLiteral("SPOTMARK") << QStringLiteral("EXTRACT");
    }
    names << QStringLiteral("PREV_ITEM") << QStringLiteral("NEXT_ITEM") << QStringLiteral("FULLSCREEN")
          << QStringLiteral("GOTO_MEDIA") << QStringLiteral("INFO") << QStringLiteral("ROTATE")
          << QStringLiteral("ADJUST") << QStringLiteral("DELETE");
    // A new item is shown paused.
    mPlaying = false;
    setMenu(names, false);
}

void ApplicationObject::setLarkviewMenuOptions() {
    setMenu({QStringLiteral("PLAY"), QStringLiteral("RESTART"), QStringLiteral("LOOP"), QStringLiteral("PREV_ITEM"),
             QStringLiteral("NEXT_ITEM"), QStringLiteral("GOTO_MEDIA")},
            false);
}

void ApplicationObject::setHalvaneMenuOptions(const QVariant& options) {
    // A missing count, or one sent as text, reads as 0 and leaves Select All disabled.
    mSelectAll = ObjectOf(options).value(QLatin1String("thumb_count")).toDouble() > 0;
    setMenu({QStringLiteral("SELECT"), QStringLiteral("IMPORT"), QStringLiteral("GOTO_EDITOR"), QStringLiteral("PLAY"),
             QStringLiteral("CLIP"), QStringLiteral("ROTATE"), QStringLiteral("INFO"), QStringLiteral("FINDER"),
             QStringLiteral("ADJUST"), QStringLiteral("DELETE"), QStringLiteral("SHOW_UNAVAIL"),
             QStringLiteral("SHOW_CLOUD"), QStringLiteral("CLOUD"), QStringLiteral("LARGE_THUMB"),
             QStringLiteral("MEDIUM_THUMB"), QStringLiteral("SMALL_THUMB")},
            true);
}

void ApplicationObject::enableSelectAll(bool on) {
    mSelectAll = on;
    emit menuStateChanged();
}

void ApplicationObject::selectThumbnails(const QString& jsonSelection) {
    // Only whether something is selected is kept: "[]" and unreadable text give false, "[7]" gives
    // true.
    mHasSelection = !QJsonDocument::fromJson(jsonSelection.toUtf8()).array().isEmpty();
    emit menuStateChanged();
}

bool ApplicationObject::menuItemEnabled(const QString& name) const {
    // The order of the tests matters. Trimming overrides everything, then UNDO follows the story
    // flags in any menu, and only a library menu looks at the selection. With nothing selected
    // there, DELETE is off and IMPORT is on; in a player menu both would be on.
    if (mTrimMode) {
        return OfferedWhileTrimming(name);
    }
    if (name == QLatin1String("UNDO")) {
        return mStoryMenu.value(QLatin1String("undo")).toBool();
    }
    if (!mLibraryMenu) {
        return true;
    }
    if (name == QLatin1String("SELECT")) {
        return mSelectAll;
    }
    static const QStringList onSelection{QStringLiteral("PLAY"),   QStringLiteral("CLIP"),   QStringLiteral("ROTATE"),
                                         QStringLiteral("INFO"),   QStringLiteral("FINDER"), QStringLiteral("ADJUST"),
                                         QStringLiteral("DELETE")};
    return !onSelection.contains(name) || mHasSelection;
}

// No value means that the item has no check mark at all, as opposed to false, an item that can be
// checked and is not. Without settings no item has one.
std::optional<bool> ApplicationObject::menuItemChecked(const QString& name) const {
    if (!mSettings) {
        return std::nullopt;
    }
    if (name == QLatin1String("LOOP")) {
        return mSettings->GetLoopMediaPlayback();
    }
    if (name == QLatin1String("SHOW_UNAVAIL")) {
        return mSettings->GetShowUnavailableMedia();
    }
    if (name == QLatin1String("SHOW_CLOUD")) {
        return mSettings->GetShowCloudMedia();
    }
    return std::nullopt;
}

void ApplicationObject::setZevidazarazMenuOptions(const QString& jsonFlags) {
    const QJsonObject given = QJsonDocument::fromJson(jsonFlags.toUtf8()).object();
    QJsonObject flags;
    // Just these four flags are passed on, and each is present in the result. A missing flag or
    // one that is not a JSON boolean becomes false, so "undo": 1 counts as false.
    for (const char* name : {"storyboard_view", "has_moments", "undo", "moment_is_selected"}) {
        flags.insert(QLatin1String(name), given.value(QLatin1String(name)).toBool(false));
    }
    mStoryMenu = flags;
    emit storyMenuChanged(flags);
}

void ApplicationObject::switchPlugin(const QString& target, const QString& jsonData) {
    QJsonParseError error{};
    const QJsonDocument data = QJsonDocument::fromJson(jsonData.toUtf8(), &error);
    // The receiver can count on the text of a JSON object: a valid object is passed on unchanged,
    // while "[1]", an empty string or broken text becomes "{}".
    const QString json = error.error == QJsonParseError::NoError && data.isObject() ? jsonData : QStringLiteral("{}");
    emit actionTaken(QStringLiteral("switchPlugin"), target);
    emit switchRequested(target, json);
}

void ApplicationObject::setMomentEditMenuOptions(bool on) {
    mMomentEditMenu = on;
    emit momentEditMenuChanged(on);
}

void ApplicationObject::sendAnalytic(const QString& event, const QString& jsonAttributes) {
    emit actionTaken(QStringLiteral("sendAnalytic"), event);
    emit analyticSent(event, jsonAttributes);
    // Listeners have been told by now, so they see events without a name and events sent while no
    // analytics are attached; neither is reported further.
    if (!mAnalytics || event.isEmpty()) {
        return;
    }
    using Kavro::Analytics::Desktop::AnalyticsMsgBusProxy;
    const QJsonObject attributes = QJsonDocument::fromJson(jsonAttributes.toUtf8()).object();
    std::string category = "page";
    std::string session;
    Kavro::Analytics::Desktop::AnalyticsAttributeList list;
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        const std::string name = it.key().toStdString();
        const QJsonValue& v = it.value();
        // The two reserved names are taken out of the list only when they hold text. A numeric
        // event_category, or an empty session_id, falls through and travels as an ordinary
        // attribute. A null value matches no branch and is left out.
        if (name == "event_category" && v.isString()) {
            category = v.toString().toStdString();
        } else if (name == "session_id" && v.isString() && !v.toString().isEmpty()) {
            session = v.toString().toStdString();
        } else if (v.isString()) {
            AnalyticsMsgBusProxy::AppendAttributeValue(list, name, v.toString().toStdString());
        } else if (v.isBool()) {
            AnalyticsMsgBusProxy::AppendAttributeValue(list, name, v.toBool());
        } else if (v.isDouble()) {
            const double d = v.toDouble();
            // Whole numbers go as integers; a file size in bytes may be
            // beyond int, and only then goes as a 64-bit count.
            if (d >= INT_MIN && d <= INT_MAX && d == std::floor(d)) {
                AnalyticsMsgBusProxy::AppendAttributeValue(list, name, static_cast<int>(d));
            } else if (d >= 0 && d < 18446744073709551616.0 && d == std::floor(d)) {
                // For example 3000000000 goes as a 64-bit count, while -3000000000 and 2.5 go on
                // as doubles. The upper bound is 2 to the power 64, exclusive, because converting
                // a larger double to uint64_t is undefined.
                AnalyticsMsgBusProxy::AppendAttributeValue(list, name, static_cast<uint64_t>(d));
            } else {
                AnalyticsMsgBusProxy::AppendAttributeValue(list, name, d);
            }
        } else if (v.isObject() || v.isArray()) {
            // A nested record (such as a page's gauge attributes) travels
            // as its compact JSON text: the event's attributes are flat.
            const QJsonDocument nested = v.isObject() ? QJsonDocument(v.toObject()) : QJsonDocument(v.toArray());
            AnalyticsMsgBusProxy::AppendAttributeValue(list, name, nested.toJson(QJsonDocument::Compact).toStdString());
        }
    }
    // A page's own session (a view, a story) is the event's session; an
    // event without one gets a session of its own.
    if (session.empty()) {
        mAnalytics->reportAnalyticEvent(category, event.toStdString(), &list);
    } else {
        mAnalytics->reportAnalyticSequenceEvent(category, event.toStdString(), session, &list, false);
    }
}

void ApplicationObject::SetCursor(const QString& name) {
    static const struct {
        const char* name;
        Qt::CursorShape shape;
    } shapes[] = {{"OpenHand", Qt::OpenHandCursor}, {"ClosedHand", Qt::ClosedHandCursor},
                  {"Arrow", Qt::ArrowCursor},       {"PointingHand", Qt::PointingHandCursor},
                  {"Wait", Qt::WaitCursor},         {"IBeam", Qt::IBeamCursor},
                  {"SizeAll", Qt::SizeAllCursor},   {"SizeHor", Qt::SizeHorCursor},
                  {"SizeVer", Qt::SizeVerCursor}};
    for (const auto& s : shapes) {
        if (name == QLatin1String(s.name)) {
            if (mWindow) {
                mWindow->setCursor(s.shape);
            }
            return;
        }
    }
    // An unknown name gives the normal cursor back, so the shape set before does not linger.
    RestoreCursor();
}

void ApplicationObject::RestoreCursor() {
    if (mWindow) {
        // Drops the window's own cursor, so the one it inherits applies again; this is not the
        // same as setting the arrow.
        mWindow->unsetCursor();
    }
}

}  // namespace kavro::host
