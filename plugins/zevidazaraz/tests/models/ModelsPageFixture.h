// The storyteller's models on a page in the real web kit (offscreen), read
// from the source tree, with the real "KavroMusicService" over a private
// broker and the stand-in music service as a process. The material is made
// by ffmpeg: a click track (a 10 ms 1 kHz click on every beat from an
// offset) and song templates whose tracks carry marks and the click tempo.
#pragma once

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtWebKitWidgets/QWebFrame>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/MediaServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtMediaServiceMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/Support.h"
#include "kavro/proxies/qt/QtMusicServiceMsgBusProxy.h"

namespace storymodels {

namespace kt = kavro::testing;

// Every topic, in order, for the tests to read.
const char kPageSupport[] = "window.topics = [];";

// A click track: 10 ms of 1 kHz on every beat from the offset.
inline bool MakeClickTrack(const std::string& path, double bpm, double offset, double seconds) {
    char expression[256];
    std::snprintf(expression, sizeof expression,
                  "aevalsrc=if(gte(t\\,%.3f)*lt(mod(t-%.3f\\,%.6f)\\,0.01)\\,0.9*sin(2*PI*1000*t)\\,0):s=44100:d=%.1f",
                  offset, offset, 60 / bpm, seconds);
    return kt::ffmpeg({"-f", "lavfi", "-i", expression, "-c:a", "aac", "-b:a", "128k", path});
}

// Where ffmpeg's silencedetect hears each click begin before `seconds`.
inline std::vector<double> ClickOnsets(const std::string& song, double seconds) {
    const kt::ProcessResult r =
        kt::run({"ffmpeg", "-nostdin", "-i", song, "-af", "silencedetect=n=-30dB:d=0.05", "-f", "null", "-"});
    std::vector<double> onsets;
    const std::string key = "silence_end: ";
    for (size_t at = r.err.find(key); at != std::string::npos; at = r.err.find(key, at + 1)) {
        const double end = std::stod(r.err.substr(at + key.size()));
        if (end < seconds - 0.05)
            onsets.push_back(end);
    }
    return onsets;
}

class ModelsPage : public ::testing::Test {
protected:
    // The music material ("music.json" and its files) is written by the
    // test before it calls start().
    // With media, the media stand-in runs too and the page has the real
    // "KavroMediaService" (the test adds files once the page is up).
    void start(bool withMedia = false) {
        pagetest::ensureApplication();
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(observer.ok());
        ASSERT_TRUE(observer.subscribe("kavro/music/command/+"));
        music = std::make_unique<kavro::services::testing::ServiceProcess>(
            MUSIC_SERVICE, broker.port(), std::vector<std::string>{"--material", material.path()});
        ASSERT_TRUE(music->started());
        ASSERT_EQ(observer.waitFor("kavro/music/command/ready", 1, 10000).size(), 1u);
        if (withMedia) {
            ASSERT_TRUE(observer.subscribe("kavro/media/command/+"));
            ASSERT_TRUE(observer.subscribe("kavro/sync/status/+"));
            media = std::make_unique<kavro::services::testing::ServiceProcess>(
                MEDIA_SERVICE, broker.port(),
                std::vector<std::string>{"--thumb-width", "64", "--cloud-proxy", "cloud.mp4"});
            ASSERT_TRUE(media->started());
            ASSERT_FALSE(observer.waitFor("kavro/media/command/ready", 1, 15000).empty());
        }
        std::string scripts;
        for (const char* f :
             {"pvMoleculeFramework.js", "pvDesktopAppPlugin.js", "pvModel.js", "pvSynchronousChannel.js"})
            scripts += std::string("<script src=\"qrc-desktop:/kavro/js/") + f + "\"></script>";
        scripts += "<script src=\"qrc-test:/support.js\"></script>";
        for (const char* f : {"pvStoryConstants.js", "pvStoryState.js", "pvStoryboardModel.js", "pvStoryModel.js",
                              "pvStoryMusicModel.js"})
            scripts += std::string("<script src=\"qrc-storyteller:/kavro/js/") + f + "\"></script>";
        ASSERT_TRUE(pagetest::writePageFile(pages.path(), "support.js", kPageSupport));
        ASSERT_TRUE(pagetest::writePageFile(
            pages.path(), "models.html",
            "<!DOCTYPE html><html><head><meta charset=\"utf-8\">" + scripts + "</head><body></body></html>"));
        view = std::make_unique<pagetest::TestView>(&host, nullptr, QStringLiteral("/models.html"));
        console = pagetest::recordConsole(view.get());
        view->addPageObject([this](QWebFrame* frame) { return new QtMusicServiceMsgBusProxy(frame, &bus); });
        if (withMedia)
            view->addPageObject([this](QWebFrame* frame) {
                mediaObject = new QtMediaServiceMsgBusProxy(frame, &bus);
                mediaProxy = std::make_unique<MediaServiceMsgBusProxy>(&bus, *mediaObject);
                mediaObject->SetMediaServiceInterface(mediaProxy.get());
                return mediaObject;
            });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-test"), QString::fromStdString(pages.path())},
                                            {QStringLiteral("qrc-desktop"), QStringLiteral(HOST_UI_DIR)},
                                            {QStringLiteral("qrc-storyteller"), QStringLiteral(STORY_UI_DIR)}};
        view->loadUi(roots);
        ASSERT_TRUE(pagetest::waitForScript(frame(), "document.readyState === 'complete' && !!window.KavroApp"));
        // Connected once the page objects exist, as the plug-in connects at
        // uiReady.
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, observer));
        eval(
            "KavroApp.setPluginName('KavroTestPlugin'); KavroApp.populateNamespace();"
            "KavroApp.subscribe('*', function (data, topic) { topics.push([topic, data]); });"
            "var storyboard; KavroApp.subscribe('storyboardModelReady', function (g) { storyboard = g; });"
            "var musicGetters; KavroApp.subscribe('modelPublishMusic', function (g) { musicGetters = g; });"
            "var mediaGetters; KavroApp.subscribe('modelPublishMedia', function (g) { mediaGetters = g; });"
            "var models = [new KavroApp.KavroStoryModel(), new KavroApp.KavroStoryboardModel(),"
            " new KavroApp.KavroStoryMusicModel()]; 1");
        ASSERT_TRUE(pagetest::waitForScript(frame(), "!!window.storyboard")) << consoleText();
    }
    void TearDown() override {
        if (mediaObject)
            mediaObject->SetMediaServiceInterface(nullptr);
        view.reset();
        mediaProxy.reset();
        bus.disconnect();
    }

    QWebFrame* frame() { return view->page()->mainFrame(); }
    QString eval(const std::string& script) { return view->eval(QString::fromStdString(script)); }
    // The compact JSON text of an expression's value.
    std::string text(const std::string& expression) { return eval("JSON.stringify(" + expression + ")").toStdString(); }
    QJsonValue json(const std::string& expression) {
        const QString text = eval("JSON.stringify(" + expression + ")");
        return QJsonDocument::fromJson(("[" + text + "]").toUtf8()).array().at(0);
    }
    // The data of every topic of that name so far.
    std::vector<QJsonValue> topic(const std::string& name) {
        std::vector<QJsonValue> out;
        for (const QJsonValue& t : json("topics").toArray())
            if (t.toArray().at(0).toString().toStdString() == name)
                out.push_back(t.toArray().at(1));
        return out;
    }
    std::string consoleText() const {
        return console ? console->messages.join(QLatin1Char('\n')).toStdString() : std::string();
    }
    // The music service's template requests so far: the song ids.
    std::vector<std::string> templateRequests() {
        std::vector<std::string> ids;
        for (const auto& r : observer.matching("kavro/music/command/+")) {
            const std::string key = "\"SongId\":";
            const size_t at = r.payload.find(key);
            if (r.topic.find("songtemplaterequest") != std::string::npos && at != std::string::npos) {
                std::string id = r.payload.substr(at + key.size(), r.payload.find_first_of(",}", at) - at - key.size());
                id.erase(0, id.find_first_not_of(" \t\n\""));
                id.erase(id.find_last_not_of(" \t\n\"") + 1);
                ids.push_back(id);
            }
        }
        return ids;
    }

    // First: the services keep their state under this home, one per test.
    kt::TempHome home;
    kt::TempDir material;
    kt::TempDir pages;
    kt::MosquittoBroker broker;
    bustest::MqttObserver observer{broker.port()};
    PVMsgBus bus{"zevidazaraz", "127.0.0.1", broker.port()};
    std::unique_ptr<kavro::services::testing::ServiceProcess> music;
    std::unique_ptr<kavro::services::testing::ServiceProcess> media;
    pagetest::TestHost host;
    std::unique_ptr<pagetest::TestView> view;
    QtMediaServiceMsgBusProxy* mediaObject = nullptr;  // owned by the page
    std::unique_ptr<MediaServiceMsgBusProxy> mediaProxy;
    pagetest::ConsolePage* console = nullptr;
};

}  // namespace storymodels
