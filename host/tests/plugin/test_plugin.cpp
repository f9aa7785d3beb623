// The host's test plug-in. Its name is its file's (so that copies of the
// file are plug-ins of their own). It writes every call it gets, in order,
// to the file named by HOSTTEST_LOG (one line each, the name first), and
// publishes what it and its page received, retained, on
// "kavro/<name>/event/<what>" through its own bus client (client id: the
// name) on the port the host gave it:
//  - "host": the host operations' answers (settings and application
//    objects, shared OpenGL context, normalizeJsonQuotes of a sample);
//  - "page": the window objects the page found;
//  - "shown": the text of the last showPlugin, as the page got it;
//  - "media": the page's first non-empty answer to getAllMedia from
//    "KavroMediaService" (the media service's library);
//  - "login": the page's LoginCallback after signing in through
//    "KavroIdentityService" with HOSTTEST_EMAIL and HOSTTEST_PASSWORD;
//  - "cameras": the first ConnectedDevices text of "KavroDeviceService"
//    that names a camera.
// The page objects and their proxies live on the plug-in's bus, which
// connects in uiReady, as in the real plug-ins.
// With HOSTTEST_DELETE_IN_CLEANUP set, cleanup() destroys the plug-in. With
// HOSTTEST_SWITCH_TO=<menu item>, the first page shown asks the host to
// trigger that menu item once, as a click in the page would.
// Options: "-qrc-hosttest FOLDER" loads the page from a folder.
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include "kavro/host/KavroHost.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/KavroPlugin.h"
#include "kavro/pluginshell/KavroWebView.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"

namespace {

// The stem of the file this code was loaded from.
QByteArray fileStem() {
    Dl_info info{};
    static int anchor = 0;
    if (dladdr(&anchor, &info) == 0 || info.dli_fname == nullptr) {
        return "hosttest";
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).completeBaseName().toUtf8();
}

const QByteArray& pluginName() {
    static const QByteArray name = fileStem();
    return name;
}

void logLine(const QString& line) {
    const char* path = std::getenv("HOSTTEST_LOG");
    if (!path || !path[0]) {
        return;
    }
    if (FILE* f = std::fopen(path, "ae")) {
        std::fprintf(f, "%s %s\n", pluginName().constData(), line.toUtf8().constData());
        std::fclose(f);
    }
}

}  // namespace

class HostTestView : public KavroWebView {
    Q_OBJECT
public:
    explicit HostTestView(KavroHost* host)
        : KavroWebView(host, nullptr, QStringLiteral("KavroHostTestPlugin")),
          mBus(std::make_unique<PVMsgBus>(pluginName().toStdString(), "127.0.0.1", busPort)) {
        logLine(QStringLiteral("make"));
    }
    ~HostTestView() override {
        logLine(QStringLiteral("destroyed"));
        endServices();
        delete mDevice;
        delete mIdentity;
        delete mMedia;
    }

    void setApplicationArguments(int argc, char** argv) override {
        logLine(QStringLiteral("setApplicationArguments %1").arg(argc));
        for (int i = 1; i + 1 < argc; ++i) {
            if (QLatin1String(argv[i]) == QLatin1String("-qrc-hosttest")) {
                mRoot = QString::fromLocal8Bit(argv[i + 1]);
            }
        }
        getKavroHost()->addResourceRoot(getResourceKey(), mRoot);
    }
    const char* getPluginName() override { return pluginName().constData(); }
    void loadUi(std::map<QString, QString>& roots) override {
        QStringList pairs;
        for (const auto& entry : roots) {
            pairs << entry.first + QLatin1Char('=') + entry.second;
        }
        logLine(QStringLiteral("loadUi %1").arg(pairs.join(QLatin1Char(' '))));
        KavroWebView::loadUi(roots);
    }
    void showPlugin(const QString& json) override {
        logLine(QStringLiteral("showPlugin %1").arg(json));
        emit onPluginShow(json);
        const char* item = std::getenv("HOSTTEST_SWITCH_TO");
        if (item && item[0] && !mSwitched) {
            mSwitched = true;
            QTimer::singleShot(0, this, [this, name = QString::fromUtf8(item)] {
                getKavroHost()->triggerMenuItem(name);
            });
        }
    }
    void hidePlugin() override {
        logLine(QStringLiteral("hidePlugin"));
        KavroWebView::hidePlugin();
    }
    void getConfigurationJSONSchema(QString& out) override {
        getKavroHost()->normalizeJsonQuotes(QStringLiteral("{'title':'Host test'}"), out, 39);
    }
    void getPreferences(QString& out) override { out = QStringLiteral("{}"); }
    int setPreferences(const QString&) override { return 0; }
    void uiReady() override {
        logLine(QStringLiteral("uiReady %1").arg(busPort));
        mBus->setPort(busPort);
        mConnected = mBus->connect() == 0;
        KavroHost* host = getKavroHost();
        QString normalized;
        host->normalizeJsonQuotes(QStringLiteral("{'a':'it\\'s \"x\"','b':[1,'c']}"), normalized, 39);
        QJsonObject answers{{QStringLiteral("settings"), host->getSettingsObject() != nullptr},
                            {QStringLiteral("application"), host->getApplicationObject() != nullptr},
                            {QStringLiteral("glContext"), host->getSharedOpenGLContext() != nullptr},
                            {QStringLiteral("normalized"), normalized},
                            {QStringLiteral("busPort"), busPort}};
        report(QStringLiteral("host"), QString::fromUtf8(QJsonDocument(answers).toJson(QJsonDocument::Compact)));
        for (const auto& pending : mPending) {
            publish(pending.first, pending.second);
        }
        mPending.clear();
        const char* email = std::getenv("HOSTTEST_EMAIL");
        const char* password = std::getenv("HOSTTEST_PASSWORD");
        mDevice->UIReady();
        page()->mainFrame()->evaluateJavaScript(
            QStringLiteral("window.hosttestStart && hosttestStart(%1, %2)")
                .arg(jsString(email ? email : ""), jsString(password ? password : "")));
    }
    void createServices() override {
        if (mMedia) {
            return;
        }
        QWebFrame* frame = page()->mainFrame();
        mMedia = new QtMediaServiceMsgBusProxy(frame, mBus.get());
        mMediaProxy = std::make_unique<MediaServiceMsgBusProxy>(mBus.get(), *mMedia);
        mMedia->SetMediaServiceInterface(mMediaProxy.get());
        mIdentity = new QtIdentityMsgBusProxy(frame, mBus.get());
        mDevice = new QtDeviceServiceMsgBusProxy(frame, mBus.get());
    }
    void cleanup() override {
        logLine(QStringLiteral("cleanup"));
        endServices();
        if (std::getenv("HOSTTEST_DELETE_IN_CLEANUP")) {
            delete this;
        }
    }
    void startShutdown() override { logLine(QStringLiteral("startShutdown")); }
    QString getHtmlIndex() override { return QStringLiteral("/hosttest/index.html"); }
    QString getResourceKey() override { return QStringLiteral("qrc-hosttest"); }

public slots:
    // From the page: a record to log and publish.
    void report(const QString& what, const QString& json) {
        logLine(QStringLiteral("report %1 %2").arg(what, json));
        if (mConnected) {
            publish(what, json);
        } else {
            mPending[what] = json;
        }
    }

signals:
    void onPluginShow(const QString& json) override;
    void onPluginHide() override;

private:
    static QString jsString(const char* text) {
        return QString::fromUtf8(QJsonDocument(QJsonArray{QString::fromUtf8(text)}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    }
    // As the plug-ins do: unlink the media object, stop the plain proxy,
    // then leave the bus. The page objects stay until the view goes.
    void endServices() {
        if (mMedia) {
            mMedia->SetMediaServiceInterface(nullptr);
        }
        mMediaProxy.reset();
        if (mConnected) {
            mBus->disconnect();
        }
        mConnected = false;
    }

    void publish(const QString& what, const QString& json) {
        PVMsgBusMessage message(json.toStdString(), 2, 1);
        mBus->publish("kavro/" + pluginName().toStdString() + "/event/" + what.toStdString(), message, nullptr);
    }

    QString mRoot = QStringLiteral(":/");
    std::unique_ptr<PVMsgBus> mBus;  // outlives the page objects and the proxy
    QtMediaServiceMsgBusProxy* mMedia = nullptr;  // owned
    std::unique_ptr<MediaServiceMsgBusProxy> mMediaProxy;
    QtIdentityMsgBusProxy* mIdentity = nullptr;  // owned
    QtDeviceServiceMsgBusProxy* mDevice = nullptr;  // owned
    bool mConnected = false;
    bool mSwitched = false;
    std::map<QString, QString> mPending;
};

extern "C" KavroPlugin* makePluginWidget(KavroHost* host) {
    return new HostTestView(host);
}

#include "test_plugin.moc"
