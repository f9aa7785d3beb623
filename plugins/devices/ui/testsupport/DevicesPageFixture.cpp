/*
 * Runs the devices page inside a host window against a service process and a broker, and lets a
 * test play the user and the camera. Cameras are folders moved between staging, volumes and
 * unplugged under one root; the service watches volumes and reports over the bus, and the page's
 * topics and signals are recorded for the tests to query. The service has to be started before the
 * page, because startPage ends by waiting for a first device list. Recorded messages pile up for
 * the life of the page, so waits compare totals.
 */
#include "DevicesPageFixture.h"

#include <sys/stat.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtGui/QDesktopServices>
#include <QtWebKitWidgets/QWebFrame>

#include <cstdio>

#include "kavro/proxies/qt/QtDeviceServiceMsgBusProxy.h"

// The page bundles, linked from static libraries.
static void initBundles() {
    // Q_INIT_RESOURCE can't be used inside a namespace, which is why this function stands outside
    // devicestest.
    Q_INIT_RESOURCE(devicesplugin);
    Q_INIT_RESOURCE(halvane_ui);
}

namespace devicestest {

DevicesView::DevicesView(KavroHost* host, PVMsgBus* bus)
    : KavroWebView(host, nullptr, QStringLiteral("KavroDevicesPlugin")), bus_(bus) {}

DevicesView::~DevicesView() {
    delete device_;
}

void DevicesView::setApplicationArguments(int, char**) {
    getKavroHost()->addResourceRoot(QStringLiteral("qrc-devices"), QStringLiteral(":/"));
    getKavroHost()->addResourceRoot(QStringLiteral("qrc-media"), QStringLiteral(":/"));
}

void DevicesView::createServices() {
    // A repeated call keeps the first proxy, so pointers to it held elsewhere stay valid.
    if (!device_)
        device_ = new QtDeviceServiceMsgBusProxy(page()->mainFrame(), bus_);
}

QString DevicesView::eval(const QString& script) {
    // Results come back as text whatever their script type, so callers compare with "true" or "0".
    return page()->mainFrame()->evaluateJavaScript(script).toString();
}

UrlCatcher::UrlCatcher() {
    browser_.set("BROWSER", "true");
    // Qt calls the handler by its name, so open must stay a slot or invokable method under exactly
    // this name.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
}

UrlCatcher::~UrlCatcher() {
    // URL handlers are registered for the whole process, so they are given back when the catcher
    // goes.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

void UrlCatcher::open(const QUrl& url) {
    opened << url.toString();
}

// Every third file is a still and the rest are one-second clips: 4 gives GX010001.MP4,
// GX010002.MP4, G0000003.JPG and GX010004.MP4.
std::vector<CardFile> cardFiles(int n) {
    std::vector<CardFile> files;
    for (int i = 1; i <= n; ++i) {
        char name[32];
        if (i % 3 == 0) {
            std::snprintf(name, sizeof name, "G%07d.JPG", i);
            files.push_back({name, {"-f", "lavfi", "-i", "smptebars=size=160x120", "-frames:v", "1"}});
        } else {
            std::snprintf(name, sizeof name, "GX01%04d.MP4", i);
            files.push_back({name, {"-f", "lavfi", "-i", "testsrc=size=176x144:rate=25:duration=1", "-c:v", "mpeg4"}});
        }
    }
    return files;
}

void DevicesPage::SetUp() {
    initBundles();
    ASSERT_TRUE(broker.running());
    ASSERT_EQ(mkdir(dir.file("imports").c_str(), 0755), 0);
    ASSERT_TRUE(placeVolumesIn(dir.path()));
}

// Fails if one of the folders already exists; volumesRoot changes only once all three are made.
bool DevicesPage::placeVolumesIn(const std::string& folder) {
    for (const char* f : {"/volumes", "/staging", "/unplugged"}) {
        if (mkdir((folder + f).c_str(), 0755) != 0)
            return false;
    }
    volumesRoot = folder;
    return true;
}

void DevicesPage::TearDown() {
    // TearDown also runs when SetUp failed or the test never opened the page, so host may be null.
    if (host)
        host->stop();
    bus.disconnect();
    hostBus.disconnect();
    host.reset();
    service.reset();
}

void DevicesPage::startService(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"--volumes-dir",     volumesRoot + "/volumes", "--import-dir",
                                     dir.file("imports"), "--interval-ms",          "100"};
    // The extra arguments go in front of the defaults, so a repeated option such as --import-dir
    // appears twice, with the test's value first.
    args.insert(args.begin(), extra.begin(), extra.end());
    service = std::make_unique<kavro::services::testing::ServiceProcess>(DEVICE_SERVICE, broker.port(), args);
}

bool DevicesPage::restartService(const std::vector<std::string>& extra) {
    service.reset();
    // Counted after the old process is dropped: with 3 lists heard so far, only a fourth can end
    // the wait. The newest list must hold exactly one device, in state Ready, so this times out
    // with no camera or with two.
    const size_t lists = heard(QStringLiteral("ConnectedDevices")).size();
    startService(extra);
    return pagetest::waitFor([&] {
        const auto all = heard(QStringLiteral("ConnectedDevices"));
        if (all.size() <= lists)
            return false;
        const QJsonArray devices = all.back().toObject()["devices"].toArray();
        return devices.size() == 1 && devices[0].toObject()["state"] == "Ready";
    });
}

void DevicesPage::startPage(const QString& firstScript) {
    host = std::make_unique<kavro::host::HostWindow>(&hostBus);
    view = new DevicesView(host.get(), &bus);
    console = pagetest::recordConsole(view);
    view->resize(1100, 700);
    host->addPlugin(view, QStringLiteral("devices"));
    pagetest::recordTopics(view->page()->mainFrame());
    if (!firstScript.isEmpty()) {
        QWebFrame* frame = view->page()->mainFrame();
        // The signal comes at each load before the page's own scripts run, so firstScript can
        // prepare what they will find.
        QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared, frame,
                         [frame, firstScript] { frame->evaluateJavaScript(firstScript); });
    }
    char name[] = "kavro-host";
    char* argv[] = {name, nullptr};
    host->start(1, argv, broker.port());
    host->resize(1100, 760);
    host->show();
    ASSERT_TRUE(pagetest::waitFor([&] { return !topic(QStringLiteral("pluginReady")).empty(); }, 15000))
        << consoleText();
    // Recording starts before the buses connect; otherwise the first device list could pass
    // unheard.
    pagetest::recordSignals(view->page()->mainFrame(),
                            {QStringLiteral("qkavroapp"), QStringLiteral("KavroDeviceService")});
    ASSERT_EQ(hostBus.connect(), 0);
    // The service's retained device list reaches the page once it is up.
    ASSERT_EQ(bus.connect(), 0);
    // An empty list is enough here, so cameras may be added afterwards.
    ASSERT_TRUE(pagetest::waitFor([&] { return !heard(QStringLiteral("ConnectedDevices")).empty(); }, 15000));
}

bool plugInCamera(const std::string& root, const std::string& folder, const std::string& model,
                  const std::string& serial, const std::vector<CardFile>& files, const std::string& firmware,
                  const QJsonObject& extra) {
    // The card is built in staging and renamed into volumes in one step, so the service can't list
    // it half filled. A failed attempt leaves its staged folder behind, and the same name then
    // fails at mkdir.
    const std::string staged = root + "/staging/" + folder;
    for (const std::string& f : {staged, staged + "/DCIM", staged + "/DCIM/100KAVRO", staged + "/MISC"}) {
        if (mkdir(f.c_str(), 0755) != 0)
            return false;
    }
    // Model, serial and a non-empty firmware overwrite equal keys in extra.
    QJsonObject version = extra;
    version["model"] = QString::fromStdString(model);
    version["serial"] = QString::fromStdString(serial);
    if (!firmware.empty())
        version["firmware"] = QString::fromStdString(firmware);
    if (!kavro::testing::writeFile(staged + "/MISC/version.txt",
                                   QJsonDocument(version).toJson(QJsonDocument::Compact).toStdString()))
        return false;
    for (const CardFile& f : files) {
        std::vector<std::string> args = f.ffmpegArgs;
        args.push_back(staged + "/DCIM/100KAVRO/" + f.name);
        if (!kavro::testing::ffmpeg(args))
            return false;
    }
    return std::rename(staged.c_str(), (root + "/volumes/" + folder).c_str()) == 0;
}

bool DevicesPage::addCamera(const std::string& folder, const std::string& model, const std::string& serial,
                            const std::vector<CardFile>& files, const std::string& firmware, const QJsonObject& extra) {
    return plugInCamera(volumesRoot, folder, model, serial, files, firmware, extra);
}

bool DevicesPage::removeCamera(const std::string& folder) {
    // The folder is moved, not deleted, so a test can plug the same camera in again by renaming it
    // back.
    return std::rename(volume(folder).c_str(), (volumesRoot + "/unplugged/" + folder).c_str()) == 0;
}

bool DevicesPage::visible(const QString& selector) {
    // The selector lands inside a single-quoted script string, so it must hold no single quotes.
    // True if at least one match is visible.
    return eval("$('" + selector + "').is(':visible')") == QLatin1String("true");
}

QString DevicesPage::text(const QString& selector) {
    return eval("$('" + selector + "').first().text()").trimmed();
}

bool DevicesPage::waitVisible(const QString& selector, bool shown) {
    // Waiting for hidden also succeeds when nothing matches the selector.
    return pagetest::waitForScript(view->page()->mainFrame(),
                                   "$('" + selector + "').is(':visible') === " + (shown ? "true" : "false"));
}

std::vector<QJsonValue> DevicesPage::topic(const QString& name) {
    return pagetest::topicData(view->page()->mainFrame(), name);
}

std::vector<QJsonValue> DevicesPage::topicFor(const QString& name, const QString& deviceId) {
    std::vector<QJsonValue> out;
    for (const QJsonValue& v : topic(name)) {
        if (v.toObject()["device_id"].toString() == deviceId)
            out.push_back(v);
    }
    return out;
}

bool DevicesPage::waitForTopicFor(const QString& name, const QString& deviceId, size_t n, int timeoutMs) {
    // n is the total since recording began, not the number of new messages: to wait for a second
    // one, pass 2.
    return pagetest::waitFor([&] { return topicFor(name, deviceId).size() >= n; }, timeoutMs);
}

std::string DevicesPage::consoleText() const {
    return console ? console->messages.join(QLatin1Char('\n')).toStdString() : std::string();
}

}  // namespace devicestest
