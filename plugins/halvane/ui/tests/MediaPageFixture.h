// The media-library page in the real "halvane.kavro", loaded by the host's
// own window (offscreen) beside the real devices plug-in, on a private
// broker with the media and device stand-ins (and, when asked, the
// media-folder stand-in) as processes: the fixture of the page's tests.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationObject.h"
#include "BusTestSupport.h"
#include "DevicesPageFixture.h"
#include "MediaStandInRequests.h"
#include "PluginHostSupport.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVMsgMediaReplies.h"
#include "kavro/messages/media/PVMsgMediaRequests.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"

namespace mediapage {

namespace kt = kavro::testing;
using kavro::services::testing::ReadAs;
using kavro::services::testing::ServiceProcess;
using kavro::services::testing::Wire;
using namespace PVMessageBus;
using namespace PVMessageBus::MediaService;

const char kMediaInfo[] = "kavro/media/command/mediainfo";
const char kAnalytics[] = "kavro/analytics/command/event";
const char kLanguages[] = "de,en,es,fr,it,ja,ko,pt,ru,zh";

inline std::string Compact(const QJsonValue& v) {
    return QString::fromUtf8(v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact)
                                          : QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact))
        .toStdString();
}

// Both plug-in files in one folder, loaded in name order: the devices page
// is page 0, the media library page 1.
class MediaPage : public ::testing::Test {
protected:
    void SetUp() override {
        pluginhost::EnsureApplication();
        const std::string folder = plugins.path();
        ASSERT_EQ(symlink(HALVANE_PLUGIN_FILE, (folder + "/halvane.kavro").c_str()), 0);
        ASSERT_EQ(symlink(DEVICES_PLUGIN_FILE, (folder + "/devices.kavro").c_str()), 0);
        for (const char* f : {"/volumes", "/staging", "/imports"}) {
            std::filesystem::create_directories(volumes.path() + f);
        }
    }
    void TearDown() override {
        host.reset();
        services.clear();
    }

    // Loads the plug-ins (the media-library page recording its topics and
    // console, a script given running first in each new document), starts
    // the services (then runs beforeHost) and the host, shows the media
    // library and waits until its page is ready.
    void startPage(const QString& firstScript = QString(), const std::function<void()>& beforeHost = nullptr,
                   const std::function<void()>& beforeMedia = nullptr) {
        host = std::make_unique<pluginhost::Host>(plugins.path(), std::vector<std::string>{});
        ASSERT_TRUE(host->broker().running());
        ASSERT_EQ(host->window().pluginCount(), 2) << host->window().skipped().join(' ').toStdString();
        frame = view()->page()->mainFrame();
        console = pagetest::recordConsole(view());
        frame = view()->page()->mainFrame();
        if (!firstScript.isEmpty()) {
            QWebFrame* f = frame;
            QObject::connect(f, &QWebFrame::javaScriptWindowObjectCleared, f,
                             [f, firstScript] { f->evaluateJavaScript(firstScript); });
        }
        pagetest::recordTopics(frame);
        devicesFrame = qobject_cast<QWebView*>(host->window().plugin(0)->getWidget())->page()->mainFrame();
        pagetest::recordTopics(devicesFrame);
        obs = std::make_unique<bustest::MqttObserver>(host->port());
        ASSERT_TRUE(obs->ok());
        ASSERT_TRUE(obs->subscribe(kMediaInfo));
        ASSERT_TRUE(obs->subscribe(kAnalytics));
        ASSERT_TRUE(obs->subscribe("kavro/media/command/ready"));
        if (!mediaAfterPage) {
            startServices();
        }
        if (beforeHost) {
            beforeHost();
        }
        ASSERT_TRUE(host->start());
        host->window().showPage(1);
        ASSERT_TRUE(pagetest::waitFor([&] { return !topic("pluginReady").empty(); }, 20000)) << consoleText();
        if (mediaAfterPage) {
            pagetest::recordSignals(frame, {"KavroMediaService"});
            if (beforeMedia) {
                beforeMedia();
            }
            startServices();
        }
    }

    void startServices() {
        services.push_back(std::make_unique<ServiceProcess>(
            MEDIA_SERVICE, host->port(), std::vector<std::string>{"--thumb-width", "64", "--cloud-proxy", cloudNames}));
        ASSERT_FALSE(obs->waitFor("kavro/media/command/ready", 1, 15000).empty());
        services.push_back(std::make_unique<ServiceProcess>(
            DEVICE_SERVICE, host->port(),
            std::vector<std::string>{"--volumes-dir", volumes.path() + "/volumes", "--import-dir",
                                     volumes.path() + "/imports", "--interval-ms", "100"}));
        if (withFolders) {
            services.push_back(std::make_unique<ServiceProcess>(MEDIAFOLDER_SERVICE, host->port()));
        }
    }

    QWebView* view() { return qobject_cast<QWebView*>(host->window().plugin(1)->getWidget()); }
    // The host's "qkavroapp".
    kavro::host::ApplicationObject* app() {
        return qobject_cast<kavro::host::ApplicationObject*>(host->window().getApplicationObject());
    }
    KavroPlugin* plugin() { return host->window().plugin(1); }
    QString eval(const QString& script) { return frame->evaluateJavaScript(script).toString(); }
    std::vector<QJsonValue> topic(const QString& name) { return pagetest::topicData(frame, name); }
    std::string consoleText() const {
        return console ? console->messages.join(QLatin1Char('\n')).toStdString() : std::string();
    }
    // Console lines other than the page's own notices.
    QStringList consoleErrors() const {
        QStringList out;
        for (const QString& m : console->messages) {
            if (!m.contains(QLatin1String("NOTICE:"))) {
                out << m;
            }
        }
        return out;
    }

    // Adds a file to the media stand-in with a subtype and n Spotmarks.
    // Returns: its kumi, empty on failure.
    std::string addMedia(const std::string& path, const std::string& subtype, int spotmarks) {
        return mediastandin::AddMedia(*obs, path, subtype, spotmarks);
    }
    std::string ask(PVMsgBase& request) { return mediastandin::Ask(*obs, request); }
    // The attributes of the analytics events of that type, as JSON texts
    // (each event read once by Python).
    std::vector<std::string> analytics(const std::string& type) {
        const auto received = obs->matching(kAnalytics);
        for (size_t i = events.size(); i < received.size(); ++i) {
            const std::string text = received[i].payload.substr(0, received[i].payload.find('\0'));
            // The analytics event's record: {type: {attributes}}.
            events.push_back(pluginhost::PythonJson(text, "list(json.loads(m['payload']).values())[0]"));
        }
        std::vector<std::string> out;
        for (const std::string& e : events) {
            if (e.find("\"event_type\":\"" + type + "\"") != std::string::npos) {
                out.push_back(e);
            }
        }
        return out;
    }

    kt::TempDir plugins;
    kt::TempDir volumes;
    kt::TempDir media;
    std::string cloudNames = "cloud.jpg";
    // The services start once the page is ready (its media signals are
    // recorded from the first), rather than before the host.
    bool mediaAfterPage = false;
    bool withFolders = false;  // also start the media-folder stand-in
    std::unique_ptr<pluginhost::Host> host;
    std::unique_ptr<bustest::MqttObserver> obs;
    std::vector<std::unique_ptr<ServiceProcess>> services;
    std::vector<std::string> events;    // analytics records read so far
    QWebFrame* frame = nullptr;         // the media library's page
    QWebFrame* devicesFrame = nullptr;  // the devices page
    pagetest::ConsolePage* console = nullptr;
};

}  // namespace mediapage
