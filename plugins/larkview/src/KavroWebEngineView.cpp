#include "kavro/larkview/KavroWebEngineView.h"

#include <QtCore/QDebug>
#include <QtCore/QMimeData>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWebChannel/QWebChannel>
#include <QtWebEngineWidgets/QWebEnginePage>
#include <QtWebEngineWidgets/QWebEngineSettings>
#include <QtWebSockets/QWebSocketServer>

#include "kavro/host/KavroHost.h"
#include "kavro/larkview/WebSocketClientWrapper.h"
#include "kavro/larkview/WebSocketTransport.h"
#include "kavro/pluginshell/EntryPage.h"
#include "kavro/pluginshell/WindowDrag.h"

namespace {

// 128 bits from the system's random source, as 32 hexadecimal digits.
QString newToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 w : words)
        token += QStringLiteral("%1").arg(w, 8, 16, QLatin1Char('0'));
    return token;
}

}  // namespace

KavroWebEngineView::KavroWebEngineView(KavroHost* host, QWidget* parent, QString name)
    : QWebEngineView(parent),
      mName(std::move(name)),
      mHost(host),
      mToken(newToken()),
      mServer(std::make_unique<QWebSocketServer>(mName, QWebSocketServer::NonSecureMode)) {
    setContextMenuPolicy(Qt::NoContextMenu);
    // Drops on the page are the view's to report (dropEvent).
    setAcceptDrops(true);
    QWebEngineSettings* s = settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    s->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, true);
    if (mServer->listen(QHostAddress::LocalHost, 0))
        mPort = mServer->serverPort();
    else
        qWarning().noquote() << "Failed to open web socket server." << mServer->errorString();
    connect(this, &QWebEngineView::loadStarted, this, &KavroWebEngineView::pageLoadStarted);
}

KavroWebEngineView::~KavroWebEngineView() {
    // The server first: its sockets, and with them their transports, leave
    // the channel while it still exists.
    mServer.reset();
    mWrapper.reset();
    mChannel.reset();
}

bool KavroWebEngineView::isListening() const {
    return mServer && mServer->isListening();
}

QString KavroWebEngineView::channelAddress() const {
    return QString::number(mPort) + QLatin1Char('/') + mToken;
}

void KavroWebEngineView::hidePlugin() {
    mPendingShow.hide();
}

void KavroWebEngineView::pageReady() {
    mPendingShow.ready();
}

void KavroWebEngineView::loadUi(std::map<QString, QString>& roots) {
    if (mUiLoaded)
        return;
    mUiLoaded = true;
    const QString entry = getHtmlIndex();
    QString text = ReadEntryPage(entry, getResourceKey(), roots);
    text.replace(QStringLiteral("__PORT__"), channelAddress());
    setHtml(text, QUrl(EntryPageBase(entry)));
}

void KavroWebEngineView::cleanup() {
    delete this;
}

void KavroWebEngineView::pageLoadStarted() {
    configureJavascriptWindow(true);
    createServices();
}

void KavroWebEngineView::configureJavascriptWindow(bool ok) {
    Q_UNUSED(ok)
    // One wrapper and one channel per view: a second set on the same server
    // would serve every connection twice.
    if (mChannel)
        return;
    mWrapper = std::make_unique<WebSocketClientWrapper>(mServer.get(), mToken);
    mChannel = std::make_unique<QWebChannel>();
    connect(mWrapper.get(), &WebSocketClientWrapper::clientConnected, mChannel.get(), &QWebChannel::connectTo);
    mChannel->registerObject(mName, channelObject());
    if (!mHost)
        return;
    if (QObject* app = mHost->getApplicationObject())
        mChannel->registerObject(QStringLiteral("qkavroapp"), app);
    if (QObject* settings = mHost->getSettingsObject())
        mChannel->registerObject(QStringLiteral("TKASettings"), settings);
}

// --- Moving and resizing the host window (the parent widget) ---

void KavroWebEngineView::moveWindowBegin() {
    mDrag.beginMove(parentWidget());
}

void KavroWebEngineView::resizeWindowBegin(bool north, bool west) {
    mDrag.beginResize(parentWidget(), north, west);
}

void KavroWebEngineView::followCursor(QEvent::Type type) {
    if (!mDrag.running())
        return;
    if (type == QEvent::MouseMove)
        mDrag.follow(parentWidget());
    else if (type == QEvent::MouseButtonRelease)
        mDrag.finish(parentWidget());
}

bool KavroWebEngineView::event(QEvent* e) {
    // The page's mouse events go to the engine's own child widget: it is
    // watched as well, so that a move or resize follows the pointer there.
    if (e->type() == QEvent::ChildPolished) {
        QObject* child = static_cast<QChildEvent*>(e)->child();
        if (child && child->isWidgetType())
            child->installEventFilter(this);
    }
    followCursor(e->type());
    return QWebEngineView::event(e);
}

bool KavroWebEngineView::eventFilter(QObject* watched, QEvent* e) {
    followCursor(e->type());
    return QWebEngineView::eventFilter(watched, e);
}

void KavroWebEngineView::dropEvent(QDropEvent* e) {
    const QPoint at = DropPoint(e->posF());
    const QString text = e->mimeData() ? e->mimeData()->text() : QString();
    e->acceptProposedAction();
    emit onPluginDrop(at.x(), at.y(), text);
}
