#include "kavro/larkview/KavroWebEngineView.h"

#include <QtCore/QDebug>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QMutex>
#include <QtCore/QRandomGenerator>
#include <QtCore/QStringList>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtWebChannel/QWebChannel>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>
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

// Lets the page's requests for local files through only below its bundle's
// folders (the folder roots loadUi was given): the engine lets a built-in
// ("qrc:") page read any local file whatever its settings say, and a script
// of the page must read none of the user's. Other schemes pass.
// Threading: the engine may ask from its own thread; the folders are
// guarded by mLock.
class KavroWebEngineView::BundleFileFilter final : public QWebEngineUrlRequestInterceptor {
public:
    // folders: canonical paths.
    void setFolders(const QStringList& folders) {
        QMutexLocker lock(&mLock);
        mFolders = folders;
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        if (url.scheme() == QLatin1String("file") && !withinBundle(url)) {
            info.block(true);
        }
    }

private:
    bool withinBundle(const QUrl& url) {
        const QString path = url.host().isEmpty() ? QFileInfo(url.toLocalFile()).canonicalFilePath() : QString();
        QMutexLocker lock(&mLock);
        for (const QString& folder : mFolders) {
            if (!path.isEmpty() && path.startsWith(folder + QLatin1Char('/'))) {
                return true;
            }
        }
        return false;
    }

    QMutex mLock;
    QStringList mFolders;  // guarded by mLock
};

KavroWebEngineView::KavroWebEngineView(KavroHost* host, QWidget* parent, QString name)
    : QWebEngineView(parent),
      mName(std::move(name)),
      mHost(host),
      mToken(newToken()),
      mServer(std::make_unique<QWebSocketServer>(mName, QWebSocketServer::NonSecureMode)),
      mFileFilter(std::make_unique<BundleFileFilter>()) {
    setContextMenuPolicy(Qt::NoContextMenu);
    page()->setUrlRequestInterceptor(mFileFilter.get());
    // Drops on the page are the view's to report (dropEvent).
    setAcceptDrops(true);
    QWebEngineSettings* s = settings();
    // The page loads its bundle's resources through its own references and
    // its streams from the cloud over http(s) under the cloud's CORS rules;
    // no script of it reads a local file or reaches past those rules.
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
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
    // The page outlives this body: it asks no filter about to go.
    page()->setUrlRequestInterceptor(nullptr);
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
    QStringList folders;
    for (const auto& root : roots) {
        const QString folder = root.second == kBuiltInRoot ? QString() : QFileInfo(root.second).canonicalFilePath();
        if (!folder.isEmpty()) {
            folders << folder;
        }
    }
    mFileFilter->setFolders(folders);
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
