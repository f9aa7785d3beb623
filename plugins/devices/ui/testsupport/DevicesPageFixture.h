// The devices page as the host shows it, for tests: the host window (with
// its application object and settings facade) drives a devices view whose
// page is the built-in bundle, the page object "KavroDeviceService" talks
// to the device stand-in, started as a process on a real broker, and the
// cameras are volume folders that the test makes with ffmpeg-made clips.
//
// Threading: GUI thread only, like the web kit.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>
#include <string>
#include <vector>

#include "HostWindow.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/pluginshell/KavroWebView.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/Support.h"

class QtDeviceServiceMsgBusProxy;

namespace devicestest {

// The devices plug-in's view as far as the page needs it: window object
// "KavroDevicesPlugin", page "/kavro/html/devices.html" under "qrc-devices"
// (the media library's bundle under "qrc-media"), and the device page
// object on the plug-in's own bus.
class DevicesView : public KavroWebView {
    Q_OBJECT
public:
    DevicesView(KavroHost* host, PVMsgBus* bus);
    ~DevicesView() override;

    void setApplicationArguments(int argc, char** argv) override;
    const char* getPluginName() override { return "KavroDevicesPlugin"; }
    void showPlugin(const QString& json) override { emit onPluginShow(json); }
    void getConfigurationJSONSchema(QString& out) override { out = QStringLiteral("{}"); }
    void getPreferences(QString& out) override { out = QStringLiteral("{}"); }
    int setPreferences(const QString&) override { return 0; }
    void uiReady() override {}
    QString getHtmlIndex() override { return QStringLiteral("/kavro/html/devices.html"); }
    QString getResourceKey() override { return QStringLiteral("qrc-devices"); }
    void createServices() override;

    QtDeviceServiceMsgBusProxy* deviceService() const { return device_; }
    // Evaluates a script in the page. Returns: its value as text.
    QString eval(const QString& script);

signals:
    void onPluginShow(const QString& json) override;
    void onPluginHide() override;

private:
    PVMsgBus* bus_;
    QtDeviceServiceMsgBusProxy* device_ = nullptr;  // owned
};

// The web addresses the page has the desktop open, caught before a browser
// would start (while it lives).
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    UrlCatcher();
    ~UrlCatcher() override;
    QStringList opened;

private:
    // A browser named while it catches, as on a desktop, so that the
    // application hands its addresses to the desktop services at all.
    kavro::testing::ScopedEnv browser_;

public:
public slots:
    void open(const QUrl& url);
};

// One file on a camera's card, made by ffmpeg (the output path appended).
struct CardFile {
    std::string name;
    std::vector<std::string> ffmpegArgs;
};

// n small clips and stills, as a camera names them.
std::vector<CardFile> cardFiles(int n);

// Makes the volume folder of a camera below root/staging (DCIM with the
// files, MISC with a version.txt naming model and serial, the firmware
// when given, and the members of extra) and moves it whole into
// root/volumes, as a mount appears. Returns: success.
bool plugInCamera(const std::string& root, const std::string& folder, const std::string& model,
                  const std::string& serial, const std::vector<CardFile>& files, const std::string& firmware = "",
                  const QJsonObject& extra = QJsonObject());

class DevicesPage : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the device stand-in with these further arguments (before the
    // fixture's own, so that they win).
    void startService(const std::vector<std::string>& extra = {});
    // Starts the stand-in afresh with these further arguments and waits
    // until the page hears it list the one camera ready again (a new
    // process lists nothing at first). Returns: whether it did.
    bool restartService(const std::vector<std::string>& extra);
    // Shows the page under the host and waits until it is ready; a script
    // given runs in each new document before the page's own.
    void startPage(const QString& firstScript = QString());

    // Makes the volume folder of a camera (DCIM with the files, MISC with a
    // version.txt naming model and serial, and the members of extra) and
    // moves it in whole, as a mount appears. Returns: success.
    bool addCamera(const std::string& folder, const std::string& model, const std::string& serial,
                   const std::vector<CardFile>& files, const std::string& firmware = "",
                   const QJsonObject& extra = QJsonObject());
    // Moves a camera's volume out, as it is unplugged. Returns: success.
    bool removeCamera(const std::string& folder);
    std::string volume(const std::string& folder) const { return volumesRoot + "/volumes/" + folder; }
    // Keeps the volumes below folder from now on (before startService), for
    // a file system whose use does not change under the test. Returns:
    // success.
    bool placeVolumesIn(const std::string& folder);

    QString eval(const QString& script) { return view->eval(script); }
    // Whether the page shows an element of selector (jQuery's :visible).
    bool visible(const QString& selector);
    // The text of the first element of selector, trimmed.
    QString text(const QString& selector);
    // Waits until visible(selector) is shown. Returns: whether it came.
    bool waitVisible(const QString& selector, bool shown = true);
    bool click(const QString& selector) { return pagetest::clickSelector(view, selector); }
    // The page's recorded topics of that name, in order.
    std::vector<QJsonValue> topic(const QString& name);
    // The same, only those whose data names the device.
    std::vector<QJsonValue> topicFor(const QString& name, const QString& deviceId);
    bool waitForTopicFor(const QString& name, const QString& deviceId, size_t n = 1, int timeoutMs = 15000);
    // The first argument of each signal of "KavroDeviceService" or
    // "qkavroapp" of that name the page heard, in order.
    std::vector<QJsonValue> heard(const QString& signal) {
        return pagetest::firstArguments(view->page()->mainFrame(), signal);
    }
    // The console so far, one message a line.
    std::string consoleText() const;

    bool application = (pagetest::ensureApplication(), true);  // before any widget
    kavro::testing::TempHome home;
    kavro::testing::TempDir dir;
    std::string volumesRoot;  // holds volumes/, staging/ and unplugged/
    kavro::testing::MosquittoBroker broker;
    std::unique_ptr<kavro::services::testing::ServiceProcess> service;
    PVMsgBus hostBus{"kavrohost", "127.0.0.1", broker.port()};
    // The devices plug-in's own bus client id.
    PVMsgBus bus{"deviceplugin", "127.0.0.1", broker.port()};
    std::unique_ptr<kavro::host::HostWindow> host;
    DevicesView* view = nullptr;  // owned by the host window
    pagetest::ConsolePage* console = nullptr;
};

}  // namespace devicestest
