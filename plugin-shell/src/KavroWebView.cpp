#include "kavro/pluginshell/KavroWebView.h"

#include <QtCore/QDebug>
#include <QtCore/QElapsedTimer>
#include <QtCore/QMimeData>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QWheelEvent>
#include <QtWebKit/QWebSecurityOrigin>
#include <QtWebKit/QWebSettings>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>
#include <QtWidgets/QScrollBar>

#include <algorithm>

#include "kavro/host/KavroHost.h"
#include "kavro/pluginshell/EntryPage.h"
#include "kavro/pluginshell/PageSurface.h"
#include "kavro/pluginshell/WindowDrag.h"

namespace {

// Width of an overlay bar, and of the edge strip where a resting pointer shows it.
constexpr int kBarThickness = 16;
constexpr int kFadePeriodMs = 10;
constexpr qint64 kSlowPaintMs = 76;
// The web kit's shared object cache: no minimum, 8 MiB dead, 100 MiB in all.
constexpr int kCacheMinDead = 0;
constexpr int kCacheMaxDead = 8 * 1024 * 1024;
constexpr int kCacheTotal = 100 * 1024 * 1024;

}  // namespace

KavroWebView::KavroWebView(KavroHost* host, QWidget* parent, QString name)
    : QWebView(parent), pluginName_(std::move(name)), host_(host) {
    setContextMenuPolicy(Qt::NoContextMenu);
    confinePage(settings());
    QWebSettings::setObjectCacheCapacities(kCacheMinDead, kCacheMaxDead, kCacheTotal);
    connect(this, &QWebView::loadStarted, this, &KavroWebView::pageLoadStarted);
}

KavroWebView::~KavroWebView() {
    delete fadeTimer_;
    delete vBar_;
    delete hBar_;
}

void KavroWebView::confinePage(QWebSettings* settings) {
    // The web kit's "local content can access remote URLs" grants local
    // pages universal access, local files included. It stays off: pages of
    // the built-in resources reach remote addresses through their origin's
    // access list instead, which names the remote schemes alone. Local file
    // access stays on, as without it a built-in page could not read its own
    // built-in resources either; it never reaches from one scheme to
    // another, so a built-in page still reads no file.
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessFileUrls, true);
    //
    // The resource keys of bundles that may not be installed are listed as
    // well: a reference to one that no root maps keeps its own scheme, which
    // nothing serves, and the page must see that read fail as a missing file
    // (it then goes on without that bundle's string table), not be refused.
    static const bool listed = [] {
        QWebSecurityOrigin builtIn(QUrl(QStringLiteral("qrc:/")));
        for (const char* scheme : {"https", "http", "qrc-desktop", "qrc-player", "qrc-media", "qrc-storyteller",
                                   "qrc-settings", "qrc-devices", "qrc-login", "qrc-larkview"})
            builtIn.addAccessWhitelistEntry(QString::fromLatin1(scheme), QString(),
                                            QWebSecurityOrigin::AllowSubdomains);
        return true;
    }();
    (void)listed;
}

void KavroWebView::allowFolderRootReads() {
    // A folder root's scripts read their templates and string tables by
    // script, as file addresses. The access list names schemes, not
    // folders: once a view of the process has a folder root (a bundle given
    // with "-qrc-<key> FOLDER"), built-in pages may read local files.
    static const bool listed = [] {
        QWebSecurityOrigin(QUrl(QStringLiteral("qrc:/")))
            .addAccessWhitelistEntry(QStringLiteral("file"), QString(), QWebSecurityOrigin::AllowSubdomains);
        return true;
    }();
    (void)listed;
}

void KavroWebView::hidePlugin() {
    pendingShow_.hide();
}

void KavroWebView::pageReady() {
    pendingShow_.ready();
}

QString KavroWebView::folderRootUrl(const QString& folder) {
    return FolderRootUrl(folder);
}

void KavroWebView::loadUi(std::map<QString, QString>& roots) {
    if (pageLoaded_)
        return;
    pageLoaded_ = true;
    for (const auto& root : roots) {
        if (root.second != kBuiltInRoot)
            allowFolderRootReads();
    }
    qDebug().noquote() << "******* loading UI for" << pluginName_;
    // An unreadable entry page gives an empty page.
    const QString entry = getHtmlIndex();
    setHtml(ReadEntryPage(entry, getResourceKey(), roots), QUrl(EntryPageBase(entry)));
}

void KavroWebView::pageLoadStarted() {
    // Once only: a connection made at every load start would add the window
    // objects once more per navigation.
    connect(page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &KavroWebView::configureJavascriptWindow, Qt::UniqueConnection);
    createServices();
}

void KavroWebView::configureJavascriptWindow() {
    QWebFrame* frame = page()->mainFrame();
    // Each behind its page surface: the page can neither delete nor move them.
    pluginshell::AddWindowObject(frame, pluginName_, this);
    if (!host_)
        return;
    pluginshell::AddWindowObject(frame, QStringLiteral("qkavroapp"), host_->getApplicationObject());
    pluginshell::AddWindowObject(frame, QStringLiteral("TKASettings"), host_->getSettingsObject());
}

// --- Moving and resizing the host window (the parent widget) ---

void KavroWebView::moveWindowBegin() {
    drag_.beginMove(parentWidget());
}

void KavroWebView::resizeWindowBegin(bool north, bool west) {
    drag_.beginResize(parentWidget(), north, west);
}

bool KavroWebView::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::MouseMove:
            if (drag_.running())
                drag_.follow(parentWidget());
            break;
        case QEvent::MouseButtonRelease:
            if (drag_.running())
                drag_.finish(parentWidget());
            break;
        case QEvent::Wheel:
            if (vBarEnabled_)
                return wheel(static_cast<QWheelEvent*>(e));
            break;
        case QEvent::ToolTip:
            if (toolTip(static_cast<QHelpEvent*>(e)))
                return true;
            break;
        default:
            break;
    }
    return QWebView::event(e);
}

// --- Overlay scroll bars ---

bool KavroWebView::wheel(QWheelEvent* e) {
    // A wheel on X11 usually has no pixel delta: its direction is then in the
    // angle delta. With neither, the wheel scrolls forward.
    int delta = e->pixelDelta().y();
    if (delta == 0)
        delta = e->angleDelta().y();
    const bool forward = delta <= 0;
    QWebFrame* frame = page()->mainFrame();
    if (hBar_ && hBar_->isVisible()) {
        const int value = std::clamp(hBar_->value() + (forward ? hStep_ : -hStep_), 0, hMax_);
        hBar_->setValue(value);
        frame->scroll(value - hOffset_, 0);
        hOffset_ = value;
        fadingIn_ = true;
        return true;
    }
    const int start = vBar_ ? vBar_->value() : vOffset_;
    const int value = std::clamp(start + (forward ? vStep_ : -vStep_), 0, vMax_);
    if (vBar_)
        vBar_->setValue(value);
    frame->scroll(0, value - vOffset_);
    vOffset_ = value;
    fadingIn_ = true;
    if (!vBar_ || !vBar_->isVisible())
        animateShowVerticalScroll();
    e->accept();
    return true;
}

bool KavroWebView::toolTip(QHelpEvent* e) {
    if (vBarEnabled_ && e->pos().x() >= width() - kBarThickness) {
        animateShowVerticalScroll();
        return true;
    }
    if (hBarEnabled_ && e->pos().y() >= height() - kBarThickness) {
        animateShowHorizontalScroll();
        return true;
    }
    return false;
}

void KavroWebView::enableAutoVerticalScrollbar() {
    page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    vBarEnabled_ = true;
}

void KavroWebView::enableAutoHorizontalScrollbar() {
    page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    hBarEnabled_ = true;
}

void KavroWebView::disableAutoVerticalScrollbar() {
    vBarEnabled_ = false;
    if (vBar_)
        vBar_->hide();
}

void KavroWebView::disableAutoHorizontalScrollbar() {
    hBarEnabled_ = false;
    if (hBar_)
        hBar_->hide();
}

void KavroWebView::hideAutoScrollbars() {
    if (vBar_)
        vBar_->hide();
    if (hBar_)
        hBar_->hide();
}

void KavroWebView::setAutoVerticalScrollbarMax(int size) {
    vMax_ = size;
}
void KavroWebView::setAutoHorizontalScrollbarMax(int size) {
    hMax_ = size;
}
void KavroWebView::setAutoVerticalScrollbarStep(int step) {
    vStep_ = step;
}
void KavroWebView::setAutoHorizontalScrollbarStep(int step) {
    hStep_ = step;
}

QScrollBar* KavroWebView::makeOverlayBar(Qt::Orientation orientation) {
    auto* bar = new QScrollBar(orientation);
    bar->setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                        Qt::NoDropShadowWindowHint);
    if (orientation == Qt::Vertical)
        connect(bar, &QScrollBar::valueChanged, this, &KavroWebView::verticalScrollValueChanged);
    else
        connect(bar, &QScrollBar::valueChanged, this, &KavroWebView::horizontalScrollValueChanged);
    return bar;
}

void KavroWebView::startFade(bool vertical) {
    // One fade timer at a time.
    delete fadeTimer_;
    fadeTimer_ = new QTimer();
    fadeTimer_->setInterval(kFadePeriodMs);
    connect(fadeTimer_, &QTimer::timeout, this, &KavroWebView::scrollAnimation);
    fadeTimer_->start();
    fadeCounter_ = 0;
    fadingIn_ = true;
    fadeVertical_ = vertical;
    (vertical ? vBar_ : hBar_)->show();
}

void KavroWebView::animateShowVerticalScroll() {
    if (!vBar_)
        vBar_ = makeOverlayBar(Qt::Vertical);
    const QPoint at = mapToGlobal(QPoint(width() - kBarThickness, 0));
    vBar_->setGeometry(at.x(), at.y(), kBarThickness, height());
    // The range first, so that an offset beyond the default range is kept.
    vBar_->setMaximum(vMax_);
    vBar_->setValue(vOffset_);
    vBar_->setWindowOpacity(0);
    startFade(true);
}

void KavroWebView::animateShowHorizontalScroll() {
    if (!hBar_)
        hBar_ = makeOverlayBar(Qt::Horizontal);
    const QPoint at = mapToGlobal(QPoint(0, height() - kBarThickness));
    hBar_->setGeometry(at.x(), at.y(), width(), kBarThickness);
    hBar_->setMaximum(hMax_);
    hBar_->setValue(hOffset_);
    hBar_->setWindowOpacity(0);
    startFade(false);
}

void KavroWebView::scrollAnimation() {
    QScrollBar* bar = fadeVertical_ ? vBar_ : hBar_;
    if (fadingIn_) {
        ++fadeCounter_;
        bar->setWindowOpacity(std::min(fadeCounter_ * 0.01f, 0.5f));
        if (fadeCounter_ > 200) {
            fadeCounter_ = 100;
            fadingIn_ = false;
        }
        return;
    }
    --fadeCounter_;
    bar->setWindowOpacity(std::clamp(fadeCounter_ * 0.01f, 0.0f, 0.5f));
    if (fadeCounter_ < 0) {
        // This runs inside the timer's own signal: it is deleted afterwards.
        fadeTimer_->stop();
        fadeTimer_->deleteLater();
        fadeTimer_ = nullptr;
        bar->hide();
    }
}

void KavroWebView::verticalScrollValueChanged(int value) {
    page()->mainFrame()->scroll(0, value - vOffset_);
    vOffset_ = value;
    fadingIn_ = true;
}

void KavroWebView::horizontalScrollValueChanged(int value) {
    page()->mainFrame()->scroll(value - hOffset_, 0);
    hOffset_ = value;
    fadingIn_ = true;
}

// --- Drops and paints ---

void KavroWebView::dropEvent(QDropEvent* e) {
    const QPoint at = DropPoint(e->posF());
    const QString text = e->mimeData() ? e->mimeData()->text() : QString();
    e->acceptProposedAction();
    emit onPluginDrop(at.x(), at.y(), text);
}

void KavroWebView::paintEvent(QPaintEvent* e) {
    QElapsedTimer clock;
    clock.start();
    QWebView::paintEvent(e);
    const qint64 ms = clock.elapsed();
    if (ms >= kSlowPaintMs)
        qDebug().noquote() << "slow  paint event on " << e->region() << ", took to render =  " << ms;
}
