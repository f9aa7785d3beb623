// The storyteller page in the real "zevidazaraz.kavro", beside the real
// media-library and player plug-ins whose bundles it loads modules of,
// under the host's own window on a private Xvfb server (xcb) and a private
// broker, with the media, music (material made by ffmpeg), analytics and
// identity stand-ins as processes. The page's modules are read from the
// source tree ("-qrc-storyteller"). The fixture of the page's tests.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebView>
#include <QtWidgets/QAction>
#include <QtWidgets/QMenu>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ApplicationObject.h"
#include "BusTestSupport.h"
#include "MediaStandInRequests.h"
#include "MusicMaterial.h"
#include "PluginHostSupport.h"
#include "kavro/pluginshell/EntryPage.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/services/testing/ServiceProcess.h"
// Last: Xlib's macros (Status, None, Bool) clash with the headers above.
// clang-format off
#include "PlayerTestSupport.h"
// clang-format on
#undef KeyPress
#undef KeyRelease

namespace storypage {

namespace kt = kavro::testing;
using kavro::services::testing::ServiceProcess;

// The private X server, started once for the test program.
inline const auto* const kX = ::testing::AddGlobalTestEnvironment(new playertest::XEnvironment);

const char kAnalytics[] = "kavro/analytics/command/event";
// The story document's key in the settings object's local storage, and
// where the suite's settings file keeps it.
const char kStateKey[] = "zevidazaraz_state";
const char kStoredStateKey[] = "LocalStorageDomain_zevidazaraz_state";

inline std::string Compact(const QJsonValue& v) {
    if (v.isObject()) {
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    }
    if (v.isArray()) {
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
    }
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString();
}

// A text as a JavaScript string literal.
inline QString Literal(const std::string& text) {
    const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// The suite's settings file under a home.
inline std::string SettingsFile(const std::string& home) {
    return home + "/.config/KavroApp/com.kavro.desktop-suite.json";
}
// Writes the suite's settings file of a home (before the host reads it).
inline bool WriteSettings(const std::string& home, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(SettingsFile(home)).parent_path());
    return kt::writeFile(SettingsFile(home), text);
}

// Rewrites the music stand-in's two click-track templates as the
// storyteller reads song data: one track each, as long as the song, with
// mark lists for one to three moments on its beats. Returns: whether both
// were written.
inline bool WriteStorySongData(const musictest::Material& material) {
    bool ok = true;
    for (const musictest::ClickTrack& t : musictest::Tracks()) {
        const double beat = 60 / t.bpm;
        std::string marks;
        for (int n = 1; n <= 3; ++n) {
            std::string list;
            for (int m = 0; m < n; ++m) {
                list +=
                    std::string(m ? "," : "") + "{\"music_seconds\":" + std::to_string(t.offset + 2 * m * beat) + "}";
            }
            marks += std::string(n > 1 ? "," : "") + "[" + list + "]";
        }
        ok = ok && kt::writeFile(material.file("click" + std::to_string(t.id) + ".json"),
                                 "{\"beats_per_minute\":" + std::to_string(int(t.bpm)) + ",\"music_title\":{\"en\":\"Click " +
                                     std::to_string(int(t.bpm)) + "\"},\"tracks\":[{\"music_source_file_short_name\":\"" +
                                     t.file + "\",\"duration_seconds\":" + std::to_string(t.seconds) + ",\"marks\":[" +
                                     marks + "]}]}");
    }
    return ok;
}

// The three plug-in files in one folder, loaded in name order: the media
// library is page 0, the player page 1, the storyteller page 2.
class StoryPage : public ::testing::Test {
protected:
    static constexpr int kStoryPage = 2;

    void SetUp() override {
        if (!playertest::XEnvironment::up()) {
            GTEST_SKIP() << "no Xvfb";
        }
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        pluginhost::EnsureApplication();
        const std::string folder = plugins.path();
        ASSERT_EQ(symlink(HALVANE_PLUGIN_FILE, (folder + "/halvane.kavro").c_str()), 0);
        ASSERT_EQ(symlink(PLAYER_PLUGIN_FILE, (folder + "/player.kavro").c_str()), 0);
        ASSERT_EQ(symlink(ZEVIDAZARAZ_PLUGIN_FILE, (folder + "/zevidazaraz.kavro").c_str()), 0);
        ASSERT_TRUE(material.ok());
    }
    void TearDown() override {
        host.reset();
        services.clear();
    }

    // Loads the plug-ins (the storyteller page recording its topics and
    // console, its alerts turned into console lines, a script given running
    // first in each new document), starts the stand-ins and the host (prepare
    // gets the temporary home before the plug-ins load), waits until the
    // storyteller's page is ready and shows it.
    void startPage(const QString& firstScript = QString(),
                   const std::function<void(const std::string& home)>& prepare = nullptr) {
        std::vector<std::string> args;
        if (!fromBundle) {
            args = {"-qrc-storyteller", ZEVIDAZARAZ_UI_DIR};
        }
        host = std::make_unique<pluginhost::Host>(plugins.path(), args, prepare);
        ASSERT_TRUE(host->broker().running());
        ASSERT_EQ(host->window().pluginCount(), 3) << host->window().skipped().join(' ').toStdString();
        console = pagetest::recordConsole(view());
        frame = view()->page()->mainFrame();
        const QString script =
            QStringLiteral("window.alert = function (m) { console.log('alert: ' + m); };") + firstScript;
        QWebFrame* f = frame;
        QObject::connect(f, &QWebFrame::javaScriptWindowObjectCleared, f,
                         [f, script] { f->evaluateJavaScript(script); });
        pagetest::recordTopics(frame);
        obs = std::make_unique<bustest::MqttObserver>(host->port());
        ASSERT_TRUE(obs->ok());
        ASSERT_TRUE(obs->subscribe(kAnalytics));
        ASSERT_TRUE(obs->subscribe("kavro/+/command/ready"));
        ASSERT_TRUE(obs->subscribe(mediastandin::InfoTopic()));
        startServices();
        ASSERT_TRUE(host->start());
        // The user picks the storyteller in the host's View menu once its
        // page is there.
        ASSERT_TRUE(waitReady()) << consoleText();
        auto* item = host->window().findChild<QAction*>(QStringLiteral("KavroStoryPluginMenuItem"));
        ASSERT_NE(item, nullptr);
        item->trigger();
        ASSERT_TRUE(view()->isVisible());
    }

    void startServices() {
        services.push_back(std::make_unique<ServiceProcess>(MEDIA_SERVICE, host->port(), mediaArgs));
        services.push_back(std::make_unique<ServiceProcess>(MUSIC_SERVICE, host->port(),
                                                            std::vector<std::string>{"--material", material.folder()}));
        services.push_back(std::make_unique<ServiceProcess>(ANALYTICS_SERVICE, host->port()));
        services.push_back(std::make_unique<ServiceProcess>(IDENTITY_SERVICE, host->port()));
        for (const auto& s : services) {
            ASSERT_TRUE(s->started());
        }
    }

    // Adds a file to the media stand-in with a subtype (none when empty) and
    // n Spotmarks. Returns: its kumi, empty on failure.
    std::string addMedia(const std::string& path, const std::string& subtype = std::string(), int spotmarks = 0) {
        return mediastandin::AddMedia(*obs, path, subtype, spotmarks);
    }

    // Waits until the page's controller has made its components.
    bool waitReady(int timeoutMs = 30000) {
        return pagetest::waitForScript(frame,
                                       QStringLiteral("!!(window.KavroApp && KavroApp.storyController &&"
                                                      " KavroApp.storyController._ready)"),
                                       timeoutMs);
    }
    // Loads the page anew in the same plug-in, as the plug-in loads it (its
    // entry page read from the recorded root), waits until it is ready, and
    // has the user come back to it from the media library.
    bool reload() {
        const QString entry = QStringLiteral("/kavro/html/zevidazaraz.html");
        view()->setHtml(ReadEntryPage(entry, QStringLiteral("qrc-storyteller"), host->window().resourceRoots()),
                        QUrl(EntryPageBase(entry)));
        if (!waitReady()) {
            return false;
        }
        host->window().showPage(0);
        host->window().showPage(kStoryPage);
        return true;
    }

    QWebView* view() { return qobject_cast<QWebView*>(host->window().plugin(kStoryPage)->getWidget()); }
    KavroPlugin* plugin() { return host->window().plugin(kStoryPage); }
    // The host's "qkavroapp", whose menu items the tests click.
    kavro::host::ApplicationObject* app() {
        return qobject_cast<kavro::host::ApplicationObject*>(host->window().getApplicationObject());
    }
    // A flag of the storyteller menu as the host's menu was given it last
    // ("storyboard_view", "has_moments", "undo", "moment_is_selected").
    bool menuFlag(const char* name) { return app()->storyMenu().value(QLatin1String(name)).toBool(); }
    // The item of that name in the host's page menu ("Edit"), or null.
    QAction* menuItem(const QString& name) {
        QMenu* menu = host->window().findChild<QMenu*>(QStringLiteral("pageMenu"));
        for (QAction* action : menu ? menu->actions() : QList<QAction*>()) {
            if (action->objectName() == name) {
                return action;
            }
        }
        return nullptr;
    }
    // Clicks an item of the host's page menu, as the user does: an item
    // that is not there or disabled does nothing. Returns: whether it was
    // clicked.
    bool clickMenu(const QString& name) {
        QAction* action = menuItem(name);
        if (!action || !action->isEnabled()) {
            return false;
        }
        action->trigger();
        pluginhost::Spin(20);
        return true;
    }
    // The centre of the first element matching a selector, in the view's
    // coordinates; (-1, -1) when there is none or it is not laid out.
    QPoint centreOf(const QString& selector, double fraction = 0.5) {
        const QString script =
            QStringLiteral(
                "(function () { var e = document.querySelector(%1); if (!e) return '-1,-1';"
                " if (e.scrollIntoViewIfNeeded) e.scrollIntoViewIfNeeded(); var r = e.getBoundingClientRect(); if "
                "(!r.width || !r.height) return '-1,-1';"
                " return Math.round(r.left + r.width * %2) + ',' + Math.round(r.top + r.height / 2); })()")
                .arg(Literal(selector.toStdString()))
                .arg(fraction);
        const QStringList xy = eval(script).split(QLatin1Char(','));
        return xy.size() == 2 ? QPoint(xy[0].toInt(), xy[1].toInt()) : QPoint(-1, -1);
    }
    // Waits until the element is laid out, then clicks it as the user does.
    bool click(const QString& selector, double fraction = 0.5) {
        QPoint at;
        const bool shown = pagetest::waitFor(
            [&] {
                at = centreOf(selector, fraction);
                return at.x() >= 0;
            },
            10000);
        if (!shown) {
            ADD_FAILURE() << "not shown: " << selector.toStdString();
            return false;
        }
        QTest::mouseMove(view(), at);
        pluginhost::Spin(30);
        QTest::mouseClick(view(), Qt::LeftButton, Qt::NoModifier, at);
        pluginhost::Spin(100);
        return true;
    }
    // The moments of the storyboard's last update.
    QJsonArray storyboard() {
        const auto updates = topic(QStringLiteral("userUpdateStoryboard"));
        return updates.empty() ? QJsonArray() : updates.back().toObject().value(QLatin1String("moments")).toArray();
    }
    bool waitTrue(const QString& script, int timeoutMs = 20000) {
        return pagetest::waitFor([&] { return eval(script) == QLatin1String("true"); }, timeoutMs);
    }
    QString eval(const QString& script) { return frame->evaluateJavaScript(script).toString(); }
    std::string json(const QString& script) {
        return eval(QStringLiteral("JSON.stringify(%1)").arg(script)).toStdString();
    }
    // Publishes a page-wide topic synchronously, as a component does.
    void publish(const QString& name, const QString& data = QStringLiteral("{}")) {
        eval(QStringLiteral("KavroApp.publish(%1, %2, true)").arg(Literal(name.toStdString()), data));
    }
    std::vector<QJsonValue> topic(const QString& name) { return pagetest::topicData(frame, name); }
    std::string consoleText() const {
        return console ? console->messages.join(QLatin1Char('\n')).toStdString() : std::string();
    }

    // The suite's settings file as Python's json reads it; expression picks
    // what is printed from the document m.
    std::string storedSettings(const std::string& expression = "m") const {
        const std::string file = SettingsFile(host->home());
        const kt::ProcessResult r =
            kt::run({"python3", "-c",
                     "import json, sys\n"
                     "m = json.load(open(sys.argv[1], encoding='utf-8'))\n"
                     "print(json.dumps(" +
                         expression + ", sort_keys=True, ensure_ascii=False, separators=(',', ':')))",
                     file});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        std::string out = r.out;
        while (!out.empty() && out.back() == '\n') {
            out.pop_back();
        }
        return out;
    }
    // The stored story document as Python's json reads it (the settings
    // file's text member parsed again); expression picks from the document d.
    std::string storedStory(const std::string& expression = "d") const {
        return storedSettings("(lambda d: " + expression + ")(json.loads(m['" + kStoredStateKey + "']))");
    }

    // The attributes of the analytics events of that type as the bus
    // carried them (the analytics client lowers the case of texts), as JSON
    // texts read by Python (each event read once).
    std::vector<std::string> analytics(const std::string& type) {
        const auto received = obs->matching(kAnalytics);
        for (size_t i = events.size(); i < received.size(); ++i) {
            const std::string text = received[i].payload.substr(0, received[i].payload.find('\0'));
            // The record {type: {attributes}}, without the time the
            // analytics client stamped on it.
            events.push_back(pluginhost::PythonJson(
                text,
                "{k: v for k, v in list(json.loads(m['payload']).values())[0].items() if k != 'event_action_ts'}"));
        }
        std::vector<std::string> out;
        for (const std::string& e : events) {
            if (e.find("\"event_type\":\"" + type + "\"") != std::string::npos) {
                out.push_back(e);
            }
        }
        return out;
    }
    // Waits until n events of that type have arrived; returns them.
    std::vector<std::string> waitAnalytics(const std::string& type, size_t n, int timeoutMs = 10000) {
        std::vector<std::string> got;
        pagetest::waitFor(
            [&] {
                got = analytics(type);
                return got.size() >= n;
            },
            timeoutMs);
        return got;
    }

    kt::TempDir plugins;
    kt::TempDir media;  // the tests' media files
    // The page from the bundle built into the plug-in file, as the
    // application shows it, rather than from the source tree.
    bool fromBundle = false;
    // The media stand-in's options (its test switches).
    std::vector<std::string> mediaArgs;
    musictest::Material material;
    std::unique_ptr<pluginhost::Host> host;
    std::unique_ptr<bustest::MqttObserver> obs;
    std::vector<std::unique_ptr<ServiceProcess>> services;
    std::vector<std::string> events;  // analytics records read so far
    QWebFrame* frame = nullptr;       // the storyteller's page
    pagetest::ConsolePage* console = nullptr;
};

}  // namespace storypage
