// KavroWebView: the base of every web-kit plug-in's view. A QWebView that is
// also the plug-in the host drives.
//
// It loads the plug-in's entry page once (loadUi), rewriting every reference
// that begins with a registered resource key and a colon to that key's root.
// Whenever the page's script window is cleared it adds itself under its
// plug-in name, the host's "qkavroapp" and "TKASettings", and then the page
// objects the concrete view made in createServices (which runs at every load
// start), each behind its page surface (PageSurface.h): the page reaches the
// view's own members, never QWidget's or QObject's. Pages from built-in
// resources may read them and reach remote addresses, never local files
// unless a folder root is in use (confinePage). It lets the page move and resize the frameless host window (the
// view's parent), reports drops as onPluginDrop, and offers overlay scroll
// bars that float over its edges and fade in and out. Its shows and hides
// reach the page through a PendingShow (PendingShow.h): a show given before
// the page's framework has called pageReady reaches the page then.
//
// Ownership: the view owns its overlay bars and fade timer; the host is not
// owned. Threading: GUI thread only; nothing is locked.
#pragma once

#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtWebKitWidgets/QWebView>

#include <map>
#include <memory>

#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/pluginshell/PendingShow.h"
#include "kavro/pluginshell/WindowDrag.h"

class QHelpEvent;
class QScrollBar;
class QWebSettings;
class QTimer;
class QWheelEvent;

class KavroWebView : public QWebView, public KavroPlugin {
    Q_OBJECT
    // Whether the host shows the view, for the page to read (QWidget's own
    // property, which the page would also set, is not on its surface).
    Q_PROPERTY(bool visible READ isVisible)
public:
    // name: the plug-in's name and its window-object name on the page.
    KavroWebView(KavroHost* host, QWidget* parent, QString name);
    ~KavroWebView() override;

    QWidget* getWidget() override { return this; }
    // Emits onPluginHide through the interface, or cancels a show that is
    // still waiting for the page.
    void hidePlugin() override;
    // True once loadUi has started a load, even of an unreadable page.
    bool getUiLoaded() override { return pageLoaded_; }
    // Loads the entry page once; later calls do nothing.
    void loadUi(std::map<QString, QString>& roots) override;
    // The entry page's path inside the resource root, beginning with "/".
    virtual QString getHtmlIndex() = 0;
    // The plug-in's resource key, such as "qrc-media".
    virtual QString getResourceKey() = 0;
    // Redraws a video surface over the page; empty here.
    virtual void RefreshGLSurface() {}
    // Creates the page objects that do not exist yet; runs at every load start.
    virtual void createServices() {}

    KavroHost* getKavroHost() const { return host_; }

    // The encoded file URL of a folder root, as references are rewritten to.
    static QString folderRootUrl(const QString& folder);
    // What a page of these settings may read: its own built-in resources,
    // and remote HTTP(S) addresses from pages of the built-in resources;
    // no local file by script (images and scripts still load) unless the
    // process runs a folder root (allowFolderRootReads). The view does it
    // for its own page; a view that replaces its page does it again for the
    // new one.
    static void confinePage(QWebSettings* settings);
    // Lets built-in pages of the whole process read local files by script,
    // as the scripts of a folder root read their templates; loadUi calls it
    // when the roots hold a folder. Never undone.
    static void allowFolderRootReads();

signals:
    void onPluginDrop(int x, int y, QString mimeText);

public slots:
    // Called by the page's framework once its listeners are connected: a
    // show that waited for the page reaches it now.
    void pageReady();
    void moveWindowBegin();
    void resizeWindowBegin(bool north, bool west);
    void enableAutoVerticalScrollbar();
    void disableAutoVerticalScrollbar();
    void enableAutoHorizontalScrollbar();
    void disableAutoHorizontalScrollbar();
    void hideAutoScrollbars();
    void setAutoVerticalScrollbarMax(int size);
    void setAutoHorizontalScrollbarMax(int size);
    void setAutoVerticalScrollbarStep(int step);
    void setAutoHorizontalScrollbarStep(int step);
    void animateShowVerticalScroll();
    void animateShowHorizontalScroll();

protected:
    // Emits onPluginShow through the interface once the page is ready; a
    // concrete view's showPlugin calls it.
    void deliverShow(const QString& json) { pendingShow_.show(json); }

    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    // For tests of the overlay bars and their fade.
    QScrollBar* verticalOverlayBar() const { return vBar_; }
    QScrollBar* horizontalOverlayBar() const { return hBar_; }
    bool fadeRunning() const { return fadeTimer_ != nullptr; }

private slots:
    void horizontalScrollValueChanged(int value);
    void verticalScrollValueChanged(int value);
    void scrollAnimation();
    void pageLoadStarted();
    void configureJavascriptWindow();

private:
    bool wheel(QWheelEvent* e);
    bool toolTip(QHelpEvent* e);
    QScrollBar* makeOverlayBar(Qt::Orientation orientation);
    void startFade(bool vertical);

    WindowDrag drag_;
    QString pluginName_;
    KavroHost* host_;
    bool pageLoaded_ = false;
    QScrollBar* vBar_ = nullptr;  // owned, top-level
    QScrollBar* hBar_ = nullptr;  // owned, top-level
    int hOffset_ = 0;
    int vOffset_ = 0;
    QTimer* fadeTimer_ = nullptr;  // owned; exists only while a bar fades
    bool fadingIn_ = false;
    bool fadeVertical_ = false;
    int fadeCounter_ = 0;
    bool hBarEnabled_ = false;
    bool vBarEnabled_ = false;
    int hMax_ = 200;
    int vMax_ = 200;
    int hStep_ = 10;
    int vStep_ = 10;
    PendingShow pendingShow_{*this};
};
