// The host's application object, which every page sees as "qkavroapp": the
// system calls of the pages (links, folders, files, the pop-up window, the
// network state, cursors, the page's menu items) and the synchronous
// channel's host values.
//
// Every action a page starts is also announced as actionTaken(name, detail)
// (the URL, folder or file concerned), for the log and for tests.
//
// Ownership: the host window owns it; it owns the pop-up window. The
// settings facade, when given, is the host's and outlives it.
// Threads: GUI thread only.
#pragma once

#include <QtCore/QUrl>

#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtWebKitWidgets/QWebView>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class SettingsProxyQt;
namespace Kavro::Analytics::Desktop {
class AnalyticsInterface;
}

namespace kavro::host {

class ApplicationObject : public QObject {
    Q_OBJECT
    // The plug-in the host shows (empty before it shows one): the pages
    // leave the menu's items to that one.
    Q_PROPERTY(QString frontPlugin READ frontPlugin NOTIFY frontPluginChanged)
public:
    // Asks the user for a folder or a file: (title, is folder) -> the path,
    // empty when the user cancelled.
    using Chooser = std::function<QString(const QString& title, bool folder)>;

    // window: the widget whose cursor the cursor slots change (not owned).
    // settings: the settings facade, or null.
    explicit ApplicationObject(QWidget* window, SettingsProxyQt* settings = nullptr, QObject* parent = nullptr);
    ~ApplicationObject() override;

    // The host's analytics client for the pages' events (not owned; null
    // leaves them as analyticSent only).
    void setAnalytics(Kavro::Analytics::Desktop::AnalyticsInterface* analytics) { mAnalytics = analytics; }
    // Replaces the file dialogs (tests).
    void setChooser(Chooser chooser) { mChooser = std::move(chooser); }
    // Replaces the message box that tells the user a chosen file cannot be
    // played (tests): text -> shown.
    void setNotice(std::function<void(const QString& text)> notice) { mNotice = std::move(notice); }
    // The file dialog's filter: "Media (" and the name patterns of the
    // engine's table of accepted kinds, "*.mov *.MOV ...", then ")".
    static QString mediaFileFilter();
    // Gets each folder chosen through getWatchFolder, with its index flag.
    void setWatchFolderHandler(std::function<void(const QString& folder, bool index)> handler) {
        mWatchFolderHandler = std::move(handler);
    }
    // The pop-up window while it is open, else null.
    QWebView* popup() const { return mPopup; }
    const QString& frontPlugin() const { return mFrontPlugin; }
    // A new page in front: the play, full-screen and trim states of the
    // page that left go with it.
    void setFrontPlugin(const QString& name);
    // The menu items the page asked for last.
    const QStringList& menuOptions() const { return mMenuOptions; }
    // The storyteller menu's state the page gave last: its flags
    // "storyboard_view", "has_moments", "undo" and "moment_is_selected".
    const QJsonObject& storyMenu() const { return mStoryMenu; }
    // Whether the page last turned the moment-editing menu items on.
    bool momentEditMenu() const { return mMomentEditMenu; }
    // Whether the page's menu item of that name can be chosen now: the
    // storyteller's UNDO while it has something to undo; the library's
    // select-all while it shows items and its items that act on a selection
    // while one is made.
    bool menuItemEnabled(const QString& name) const;
    // The check mark of a menu item that shows a setting (the player's LOOP,
    // the library's SHOW_UNAVAIL and SHOW_CLOUD) as the settings hold it;
    // none for other items (and without settings).
    std::optional<bool> menuItemChecked(const QString& name) const;
    // The text a user reads for a menu item: PLAY reads "Pause" while the
    // page plays, FULLSCREEN "Exit Full Screen" while it is in full screen;
    // an item of no known name reads its name.
    QString menuItemLabel(const QString& name) const;
    // Whether the player's page is trimming (its menu then offers the trim
    // items and the transport that still works).
    bool trimMode() const { return mTrimMode; }
    // Announces a page menu item as clicked.
    void menuItem(const QString& name, bool checked) { emit menuItemTriggered(name, checked); }
    // Announces the network state when it changed (and the first time).
    void setNetworkAvailable(bool online);

public slots:
    // Opens an http or https page (with a host) or a mailto address with
    // the desktop's handler. Returns: whether it was handed over (false for
    // other schemes, file: included, and where the computer has no program
    // that opens it: see noOpener).
    bool openUrl(const QString& url);
    // Opens the folder holding path (a path or a file: URL; the folder
    // itself for a folder), resolved to its canonical form: no "." or ".."
    // and no links. Returns: whether the path exists and its folder was
    // handed over (false where the computer has no program that opens it:
    // see noOpener).
    bool showInFolder(const QString& path);
    // Opens an http or https page in the host's pop-up window (one at a
    // time: a second call loads the new page there). Returns: false for
    // other schemes.
    bool openPopup(const QString& url, int width, int height);
    // The same as a page asks for a modal pop-up (the host's pop-up is one
    // window whichever it asks).
    bool openPopup(const QString& url, int width, int height, bool modal);
    // The installation's value of a page setting: the environment variable
    // "KAVRO_PAGE_" + name, for names of capitals, digits and underscores
    // only (so that a page reaches no other variable); empty when unset.
    QString configurationValue(const QString& name);
    // Closes the pop-up window, when open.
    void closePopup();
    // Asks for a media folder to watch; the choice arrives as
    // SetWatchFolder and goes to the watch-folder handler (the host window
    // hands it to the plug-in in front). index: the folder is to be indexed
    // at once (true) or only watched (false).
    void getWatchFolder(bool index);
    // Asks for the import folder; stores it in the settings and announces
    // it as SetOffloadFolder.
    void getOffloadFolder();
    // Asks for a media file. Returns: its path, empty when cancelled (also
    // announced as SetSourceFile). A file the engine cannot open (by its
    // table of accepted kinds: a ".mp4" holding Matroska, say) is refused
    // with a message that it cannot be played: empty, and not announced.
    QString getSourceFile();
    // Opens the camera maker's companion editor (its address is the setting
    // "KAVRO_MONTARA_URL" of the environment, else its download page).
    bool openMontara();
    // The same for the media a page hands over (a JSON list of its media
    // records), which the editor finds in the library itself.
    bool openMontara(const QString& jsonMedia);
    // Whether path (or a file: URL) names a readable file.
    bool fileAvailable(const QString& path);
    bool isNetworkAvailable() const { return mOnline; }
    // The settings' import folder, empty without settings.
    QString getOffloadFolderPath();
    // The frame-grab rate and scale (frames per second is scale / rate);
    // 1 and 1 when never set.
    int GetFrameExtractionFrameRate();
    int GetFrameExtractionFrameScale();
    // The menu items the page offers (a JSON list of object names).
    void setMenuOptions(const QString& jsonNames);
    // The storyteller menu's state (a JSON object of the four flags; a
    // member that is no boolean, or a text that is no object, counts as
    // false).
    void setZevidazarazMenuOptions(const QString& jsonFlags);
    // The player's menu items for the item it shows ({"current_source":
    // its record}, as an object or its JSON text): the moves, the trip back
    // to the library, information, delete and date; a picture that moves
    // (any type but "photo") adds the transport items. A new item is shown
    // paused: PLAY reads "Play" until the page says it plays.
    void setPlayerMenuOptions(const QVariant& options);
    // The cloud player's menu items: its transport (play, restart, loop),
    // the moves and the trip back to the library.
    void setLarkviewMenuOptions();
    // The media library's menu items ({"thumb_count": the number of items
    // it shows}, as an object or its JSON text): selecting, importing, the
    // editor, the items that act on the selection, what it shows and the
    // thumbnail sizes. Select-all is offered while thumb_count is above 0.
    void setHalvaneMenuOptions(const QVariant& options);
    // The library's select-all item is offered (or not).
    void enableSelectAll(bool on);
    // The library's selection changed (a JSON list of its items): the items
    // that act on a selection are offered while it is not empty.
    void selectThumbnails(const QString& jsonSelection);
    // Turns the menu items of the storyteller's moment editor (its frame
    // steps and play) on while the editor is open, off when it closes.
    void setMomentEditMenuOptions(bool on);
    // The page plays (true) or stands still (false): the PLAY item's label.
    void updatePlayMenuItemLabel(bool playing);
    // The page's picture fills the screen (or no longer): the FULLSCREEN
    // item's label.
    void updateFullscreenMenuItemLabel(bool fullScreen);
    // The player's trimming opens (true) or closes (false). While it is
    // open the menu adds CLIP_SAVE and CLIP_CANCEL and offers only them,
    // PLAY and RESTART; closing gives the page's own menu back as it was.
    void setTrimModeMenuOptions(bool on);
    // A page hands the user to another plug-in (target: its plug-in name)
    // with the JSON object that plug-in's page gets as its show request; a
    // text that is no JSON object counts as "{}". Announced as
    // switchRequested, which the host window follows once the page's
    // script has returned.
    void switchPlugin(const QString& target, const QString& jsonData);
    // An analytics event of the page: its type and its attributes as a JSON
    // object of texts, booleans and numbers (other members are left out).
    // The member "event_category" names the category ("page" without it);
    // a text "session_id" is the event's session (a new one without it).
    void sendAnalytic(const QString& event, const QString& jsonAttributes);
    // Sets the window's cursor by name ("OpenHand", "ClosedHand", "Arrow",
    // "PointingHand", "Wait", "IBeam", "SizeAll", "SizeHor", "SizeVer");
    // an unknown name restores the cursor.
    void SetCursor(const QString& name);
    void RestoreCursor();

signals:
    // Emitted for every URL or folder to be handed to the desktop.
    void opened(QString url);
    // Emitted after it where no desktop program opens URLs or folders (no
    // xdg-open, no browser), which are then not handed over: what the user
    // wanted opened, for the window to say so.
    void noOpener(QString what);
    void actionTaken(QString name, QString detail);
    void popupOpened(QString url);
    void popupUrlChanged(QString url);
    // A link the user followed in the pop-up (which then loads it).
    void popupLinkClicked(QString url);
    void popupClosed();
    void SetWatchFolder(QString folder);
    void SetOffloadFolder(QString folder);
    void SetSourceFile(QString path);
    void NetworkAvailable(bool online);
    void menuItemTriggered(QString name, bool checked);
    void menuOptionsChanged(QStringList names);
    void frontPluginChanged(QString name);
    // Which menu items are offered, checked or how they read changed (not
    // the items).
    void menuStateChanged();
    void storyMenuChanged(QJsonObject flags);
    void momentEditMenuChanged(bool on);
    void switchRequested(QString target, QString jsonData);
    void analyticSent(QString event, QString jsonAttributes);

private:
    QString choose(const QString& title, bool folder);
    // Hands url to the desktop (after opened), or emits noOpener(what)
    // where no program opens it. Returns: whether it was handed over.
    bool openWithDesktop(const QUrl& url, const QString& what);
    void setMenu(const QStringList& names, bool library);
    // Announces the page's items, with the trim items in trim mode.
    void showMenu();

    QWidget* mWindow;
    SettingsProxyQt* mSettings;
    Kavro::Analytics::Desktop::AnalyticsInterface* mAnalytics = nullptr;
    Chooser mChooser;
    std::function<void(const QString&)> mNotice;
    std::function<void(const QString&, bool)> mWatchFolderHandler;
    QPointer<QWebView> mPopup;
    QPointer<QWebView> mClosedPopup;  // closed by a page, not yet deleted
    QString mFrontPlugin;
    QStringList mMenuOptions;
    // The page's own items, which trim mode extends.
    QStringList mPageMenu;
    bool mPlaying = false;
    bool mFullScreen = false;
    bool mTrimMode = false;
    // The menu is the library's, whose select-all and selection items
    // follow the two below.
    bool mLibraryMenu = false;
    bool mSelectAll = false;
    bool mHasSelection = false;
    QJsonObject mStoryMenu;
    bool mMomentEditMenu = false;
    bool mOnline = false;
    bool mOnlineKnown = false;
};

}  // namespace kavro::host
