#include "kavro/playersurface/AppOverlayWebView.h"

#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <QtGui/QPalette>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/host/KavroHost.h"
#include "kavro/pluginshell/KavroWebView.h"
#include "kavro/pluginshell/PageSurface.h"

static void initOverlayResources() {
    Q_INIT_RESOURCE(overlay);
}

AppOverlayWebView::AppOverlayWebView(KavroWebView* owner, QObject* player, QWidget* parent)
    : QWebView(parent), owner_(owner), player_(player) {
    initOverlayResources();
    setWindowOpacity(0.5);
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    QPalette colours = palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        colours.setBrush(group, QPalette::Base, Qt::transparent);
    page()->setPalette(colours);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this, &AppOverlayWebView::addJSObject);
    load(QUrl(QStringLiteral("qrc:/kavro/html/overlay.html")));
}

void AppOverlayWebView::doShowOverlay() {
    show();
    emit showOverlay();
}

void AppOverlayWebView::doHideOverlay() {
    hide();
    emit hideOverlay();
}

void AppOverlayWebView::doResizeOverlay(const QRect& rect) {
    setGeometry(rect);
    emit resizeOverlay();
}

void AppOverlayWebView::paintEvent(QPaintEvent* e) {
    {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(rect(), Qt::transparent);
    }
    QWebView::paintEvent(e);
}

void AppOverlayWebView::addJSObject() {
    QWebFrame* frame = page()->mainFrame();
    // Each behind its page surface: the page can neither delete nor move them.
    pluginshell::AddWindowObject(frame, QStringLiteral("KavroPlayerOverlay"), this);
    KavroHost* host = owner_ ? owner_->getKavroHost() : nullptr;
    if (host) {
        pluginshell::AddWindowObject(frame, QStringLiteral("qkavroapp"), host->getApplicationObject());
        pluginshell::AddWindowObject(frame, QStringLiteral("TKASettings"), host->getSettingsObject());
    }
    pluginshell::AddWindowObject(frame, QStringLiteral("KavroPlayerPlugin"), owner_);
    pluginshell::AddWindowObject(frame, QStringLiteral("KavroEditQtPlayer"), player_);
}
