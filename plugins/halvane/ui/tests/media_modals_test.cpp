// The media library's context menu and media modals on the real page in the
// real "halvane.kavro" (see MediaPageFixture.h): media made by ffmpeg and
// added to the media stand-in, whose records reach the page through the
// plug-in's media object and the page's media model. The facts the info
// modal shows are compared with ffprobe's and with the same texts computed
// by Python; the date rules with Python's strict datetime.strptime; the
// requests that the modals cause are read from the broker. Watch folders
// are real temporary folders, listed by the media-folder stand-in.
#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include "MediaLibraryFixture.h"
#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/messages/mediafolder/PVMediaFolderMessages.h"

namespace {

namespace kt = kavro::testing;
using mediapage::Compact;
using mediapage::kMediaInfo;
using mediapage::MediaPage;
using mediapage::ServiceProcess;
using mediapage::Wire;
using pluginhost::PythonJson;

const char kMediaRequest[] = "kavro/media/command/mediareq";

// Page helpers: the model's records as the grid publishes them in a
// selection ("entry"), and as a thumbnail hands them on ("media").
const char kHelpers[] = R"JS(
window.__t = {
    model: function () { return KavroApp.mediaController._models.media; },
    record: function (kumi) { return __t.model().item(kumi); },
    entry: function (kumi) {
        var r = __t.record(kumi), e = {};
        ["type", "subtype", "thumb_url", "duration", "item_count", "rotation", "date", "download_status",
         "is_proxy", "file_size", "import_date", "is_spanvue", "total_size", "latMin", "latMax", "lonMin",
         "lonMax", "has_telemetry"].forEach(function (k) { e[k] = r[k]; });
        e.file_size_bytes = r.file_size;
        e.kumi = kumi;
        e.path = r.file_path;
        e.tags = r.spotmarks;
        return e;
    },
    media: function (kumi) {
        var r = __t.record(kumi), m = __t.entry(kumi);
        m.guid = kumi;
        m.url = r.thumb_url;
        m.state = r.state;
        m.timestamp = r.date;
        m.width = r.width;
        m.height = r.height;
        m.frame_rate = r.frame_rate;
        m.frame_scale = r.frame_scale;
        m.bitrate = r.bitrate;
        m.file_size = String(r.file_size) + " Bytes";
        return m;
    },
    select: function (kumis) {
        KavroApp.publish("userSelectThumbnails", {media: kumis.map(__t.entry)}, true);
    },
    contextClick: function (kumi, x, y) {
        KavroApp.publish("userContextClickThumbnail",
                         {contextMenuEvent: {clientX: x, clientY: y}, media: __t.media(kumi)}, true);
    },
    visible: function (selector) {
        var e = document.querySelector(selector);
        return !!e && e.offsetParent !== null && getComputedStyle(e).display !== "none";
    }
};
)JS";

class MediaModals : public MediaPage {
protected:
    // One media file made by ffmpeg (arguments after "-f lavfi -i"), added
    // with a subtype. Returns: its kumi.
    std::string make(const std::string& name, const std::vector<std::string>& source, const std::string& subtype = "") {
        const std::string path = media.file(name);
        std::vector<std::string> args = {"-f", "lavfi", "-i"};
        args.insert(args.end(), source.begin(), source.end());
        args.push_back(path);
        EXPECT_TRUE(kt::ffmpeg(args)) << name;
        const std::string kumi = addMedia(path, subtype, 0);
        EXPECT_FALSE(kumi.empty()) << name;
        kumis[name] = kumi;
        return kumi;
    }

    // Starts the page with the files of make() in the library, then waits
    // until the page's model holds them all.
    void startWith(const std::function<void()>& library) {
        startPage(QString(), library);
        eval(kHelpers);
        ASSERT_TRUE(obs->subscribe(kMediaRequest));
        // The service's readiness again: its first announcement may reach
        // the plug-in before the page listens.
        ASSERT_TRUE(obs->publish("kavro/media/command/ready", std::string("true", 5)));
        ASSERT_TRUE(pagetest::waitFor(
            [&] {
                for (const auto& k : kumis) {
                    if (eval("__t.record('" + q(k.second) + "').kumi") != q(k.second)) {
                        return false;
                    }
                }
                return true;
            },
            20000))
            << consoleText();
    }

    static QString q(const std::string& s) { return QString::fromStdString(s); }
    QString k(const char* name) { return q(kumis[name]); }
    bool visible(const QString& selector) { return eval("String(__t.visible('" + selector + "'))") == "true"; }
    // The host's actions of that name since the fixture began recording.
    std::vector<std::string> actions(const std::string& name) {
        std::vector<std::string> out;
        for (const auto& a : taken) {
            if (a.first == name) {
                out.push_back(a.second);
            }
        }
        return out;
    }
    void recordActions() {
        QObject::connect(app(), &kavro::host::ApplicationObject::actionTaken, app(),
                         [this](const QString& name, const QString& detail) {
                             taken.emplace_back(name.toStdString(), detail.toStdString());
                         });
    }
    // The requests of one message class the page's objects sent the media
    // service, parsed by Python.
    std::vector<std::string> mediaRequests(const std::string& guid) {
        std::vector<std::string> out;
        for (const auto& r : obs->matching(kMediaRequest)) {
            const std::string parsed = PythonJson(r.payload.substr(0, r.payload.find('\0')));
            if (parsed.find("\"msgGUID\":\"" + guid + "\"") != std::string::npos) {
                out.push_back(parsed);
            }
        }
        return out;
    }

    // Stops the media stand-in (the first service), changes its records
    // with a Python statement over its list `media`, and starts it again.
    void restartMedia(const std::string& statement) {
        const size_t readies = obs->matching("kavro/media/command/ready").size();
        ASSERT_TRUE(obs->publish("kavro/media/command/quit", std::string("quit", 5)));
        EXPECT_EQ(services[0]->waitForExit(), 0);
        const char* data = std::getenv("XDG_DATA_HOME");
        const std::string state = (data && *data ? std::string(data) : host->home() + "/.local/share") +
                                  "/com.Kavro.kavroapp/services/media/state.json";
        const kt::ProcessResult r = kt::run({"python3", "-c",
                                             "import json,sys\ns=json.load(open(sys.argv[1]));media=s['media']\n" +
                                                 statement + "\njson.dump(s,open(sys.argv[1],'w'))\n",
                                             state});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        services[0] = std::make_unique<ServiceProcess>(
            MEDIA_SERVICE, host->port(), std::vector<std::string>{"--thumb-width", "64", "--cloud-proxy", cloudNames});
        ASSERT_GT(obs->waitFor("kavro/media/command/ready", readies + 1, 15000).size(), readies);
    }

    std::map<std::string, std::string> kumis;  // file name -> kumi
    std::vector<std::pair<std::string, std::string>> taken;
};

const std::vector<std::string> kSmallClip = {"testsrc=size=96x72:rate=25:duration=1", "-c:v", "mpeg4"};
const std::vector<std::string> kStill = {"testsrc=size=96x72", "-frames:v", "1"};

// Which items act for which selection, as the enable rules say: cloud
// proxies waiting for download cannot be shared or shown in a folder, two
// items cannot be viewed or inspected; Download shows only for a proxy.
TEST_F(MediaModals, ContextMenuItemsFollowTheSelection) {
    cloudNames = "cloud.jpg";
    startWith([&] {
        make("clip.mp4", kSmallClip);
        make("still.jpg", kStill);
        make("cloud.jpg", kStill);
    });
    ASSERT_EQ(eval("String(__t.record('" + k("cloud.jpg") + "').is_proxy)"), "true");
    struct Case {
        std::vector<const char*> selection;
        const char* enabled;  // the items not greyed, in menu order
        bool download;        // the Download item shown
    } cases[] = {
        {{"clip.mp4"}, "View,Share,ShowInfo,OpenInEditor,Montara,Folder,Delete", false},
        {{"clip.mp4", "still.jpg"}, "Share,OpenInEditor,Montara,Delete", false},
        {{"cloud.jpg"}, "View,ShowInfo,OpenInEditor,Download,Delete", true},
        {{"clip.mp4", "cloud.jpg"}, "Share,OpenInEditor,Montara,Download,Delete", true},
        {{}, "View,ShowInfo,OpenInEditor,Delete", false},
    };
    for (const Case& c : cases) {
        QStringList list;
        for (const char* name : c.selection) {
            list << "'" + k(name) + "'";
        }
        SCOPED_TRACE(list.join(',').toStdString());
        eval("__t.select([" + list.join(',') + "])");
        eval("__t.contextClick('" + (c.selection.empty() ? k("clip.mp4") : k(c.selection[0])) + "', 40, 50)");
        EXPECT_EQ(eval("$('#context-menu .context-menu--item').filter(function () {"
                       " return !$(this).hasClass('context-menu--disabled') && $(this).css('display') !== 'none'; })"
                       ".map(function () { return this.className.match(/KavroJSMenu(\\w+)/)[1]; }).get().join()"),
                  c.enabled);
        EXPECT_EQ(visible(".KavroJSMenuDownload"), c.download);
        EXPECT_TRUE(visible("#context-menu"));
        EXPECT_EQ(eval("[$('#context-menu').css('left'), $('#context-menu').css('top')].join()"), "40px,50px");
    }
    // The labels, the platform's folder browser among them.
    EXPECT_EQ(
        eval("$('#context-menu .context-menu--item').map(function () { return $(this).text(); }).get().join('|')"),
        "View|Share|Get Info|Open In Create Mode|Open In Montara|Show In Explorer|Download|Delete");
    // A greyed item does nothing; the menu stays.
    const size_t infos = topic("userShowInfo").size();
    eval("__t.select(['" + k("clip.mp4") + "', '" + k("still.jpg") + "'])");
    eval("__t.contextClick('" + k("clip.mp4") + "', 40, 50)");
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroJSMenuShowInfo"));
    EXPECT_EQ(topic("userShowInfo").size(), infos);
    EXPECT_TRUE(visible("#context-menu"));
    // A new selection hides it; the same selection again does not.
    eval("__t.select(['" + k("clip.mp4") + "', '" + k("still.jpg") + "'])");
    EXPECT_TRUE(visible("#context-menu"));
    eval("__t.select(['" + k("clip.mp4") + "'])");
    EXPECT_FALSE(visible("#context-menu"));
    // So do a new view, filter and zoom.
    for (const char* t : {"userChangeView", "userChangeFilter", "userZoomMedia"}) {
        SCOPED_TRACE(t);
        eval("__t.contextClick('" + k("clip.mp4") + "', 40, 50)");
        ASSERT_TRUE(visible("#context-menu"));
        eval(QStringLiteral("KavroApp.publish('%1', {}, true)").arg(t));
        EXPECT_FALSE(visible("#context-menu"));
    }
    // An unavailable item shows no menu.
    eval("__t.record('" + k("still.jpg") + "').state = 'unavailable'");
    eval("__t.select(['" + k("still.jpg") + "'])");
    eval("__t.contextClick('" + k("still.jpg") + "', 40, 50)");
    EXPECT_FALSE(visible("#context-menu"));
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleText();
}

// Near the right and bottom edges the menu moves inside the window: its
// size plus 4 pixels, then 14 pixels from the right and 16 from the bottom.
TEST_F(MediaModals, ContextMenuStaysInsideTheWindow) {
    startWith([&] { make("clip.mp4", kSmallClip); });
    eval("__t.select(['" + k("clip.mp4") + "'])");
    const int width = eval("String(window.innerWidth)").toInt();
    const int height = eval("String(window.innerHeight)").toInt();
    eval("__t.contextClick('" + k("clip.mp4") + "', 10, 10)");
    const int w = eval("String($('#context-menu').outerWidth())").toInt() + 4;
    const int h = eval("String($('#context-menu').outerHeight())").toInt() + 4;
    ASSERT_GT(w, 100);
    ASSERT_GT(h, 100);
    struct Case {
        int x, y, left, top;
    } cases[] = {
        {10, 10, 10, 10},
        {width - w, height - h, width - w, height - h},
        {width - w + 1, 20, width - w - 14, 20},
        {30, height - h + 1, 30, height - h - 16},
        {width - 2, height - 2, width - w - 14, height - h - 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        eval(QStringLiteral("__t.contextClick('%1', %2, %3)").arg(k("clip.mp4")).arg(c.x).arg(c.y));
        EXPECT_EQ(
            eval("String(Math.round(document.getElementById('context-menu').getBoundingClientRect().left))").toInt(),
            c.left);
        EXPECT_EQ(
            eval("String(Math.round(document.getElementById('context-menu').getBoundingClientRect().top))").toInt(),
            c.top);
    }
}

// Each enabled item does its one thing and hides the menu; Show In and Open
// In Montara reach the host's application object.
TEST_F(MediaModals, ContextMenuActions) {
    cloudNames = "cloud.jpg";
    startWith([&] {
        make("clip.mp4", kSmallClip);
        make("still.jpg", kStill);
        make("cloud.jpg", kStill);
    });
    recordActions();
    auto menuClick = [&](const std::vector<QString>& selection, const QString& clicked, const QString& item) {
        QStringList list;
        for (const QString& s : selection) {
            list << "'" + s + "'";
        }
        eval("__t.select([" + list.join(',') + "])");
        eval("__t.contextClick('" + clicked + "', 40, 50)");
        EXPECT_TRUE(pagetest::clickSelector(view(), ".KavroJSMenu" + item)) << item.toStdString();
        EXPECT_FALSE(visible("#context-menu")) << item.toStdString();
    };
    const QString clip = k("clip.mp4"), still = k("still.jpg"), cloud = k("cloud.jpg");

    menuClick({clip}, clip, "View");
    ASSERT_FALSE(topic("userOpenMedia").empty());
    EXPECT_EQ(Compact(topic("userOpenMedia")[0]),
              R"({"analyticsInfo":{"action_origin_id":"right_click"},"kumi":")" + clip.toStdString() + "\"}");

    menuClick({clip}, clip, "ShowInfo");
    ASSERT_EQ(topic("userShowInfo").size(), 1u);
    EXPECT_EQ(topic("userShowInfo")[0].toObject()["caller"].toString(), "KavroUIMediaContextMenu");
    EXPECT_EQ(topic("userShowInfo")[0].toObject()["media"].toObject()["kumi"].toString(), clip);
    eval("$('.KavroUIMediaShowInfoModal .modal-close').click()");

    // One item: the clicked one is shared; two: the selection.
    // The share modal each share opens is closed before the next click.
    menuClick({clip}, clip, "Share");
    pagetest::closeModals(frame);
    menuClick({clip, cloud}, clip, "Share");
    pagetest::closeModals(frame);
    const auto shares = topic("userStartShare");
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_EQ(PythonJson(Compact(shares[0]), "[m['origin'], [x['kumi'] for x in m['media']]]"),
              "[\"context_menu\",[\"" + clip.toStdString() + "\"]]");
    EXPECT_EQ(PythonJson(Compact(shares[1]), "[x['kumi'] for x in m['media']]"),
              "[\"" + clip.toStdString() + "\",\"" + cloud.toStdString() + "\"]");

    menuClick({clip, still}, still, "Delete");
    ASSERT_EQ(topic("userClickDeleteMenu").size(), 1u);
    EXPECT_EQ(PythonJson(Compact(topic("userClickDeleteMenu")[0]), "[m['action_origin_id'], len(m['media'])]"),
              "[\"delete_context_menu\",2]");
    eval("$('.KavroJSMediaDeleteCancel').click()");

    menuClick({clip}, clip, "OpenInEditor");
    ASSERT_EQ(topic("userOpenMediaInEditor").size(), 1u);
    EXPECT_EQ(Compact(topic("userOpenMediaInEditor")[0]), R"({"action_origin_id":"KavroUIMediaContextMenu"})");

    menuClick({cloud}, cloud, "Download");
    ASSERT_EQ(topic("userDownloadMedia").size(), 1u);
    EXPECT_EQ(topic("userDownloadMedia")[0].toObject()["kumi"].toObject()["kumi"].toString(), cloud);

    // The host opens the folder of the clicked item, and the companion
    // editor for the media that are on this computer.
    menuClick({still}, still, "Folder");
    EXPECT_EQ(actions("showInFolder"), std::vector<std::string>{media.path()});
    ASSERT_TRUE(kt::eventually([&] { return analytics("show_in_folder").size() == 1; }, 10000));
    EXPECT_EQ(PythonJson(analytics("show_in_folder")[0], "m['action_origin_id']"), "\"context_menu\"");
    menuClick({clip, cloud}, clip, "Montara");
    EXPECT_EQ(actions("openMontara").size(), 1u);
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleText();
}

// Delete asks first, singular or plural; confirming passes the request to
// the model, which asks the media service to delete each item; Cancel
// sends nothing.
TEST_F(MediaModals, DeleteModalConfirmsFirst) {
    startWith([&] {
        make("one.mp4", kSmallClip);
        make("two.jpg", kStill);
        make("three.jpg", kStill);
    });
    auto ask = [&](const std::vector<const char*>& names) {
        QStringList list;
        for (const char* n : names) {
            list << "{kumi: '" + k(n) + "'}";
        }
        eval("KavroApp.publish('userClickDeleteMenu', {media: [" + list.join(',') +
             "], action_origin_id: 'delete_menu_item'}, true)");
        EXPECT_TRUE(visible(".KavroUIMediaDeleteModal .modal-body"));
        return eval("$('.KavroUIMediaDeleteModal .media-delete-warning').text()").toStdString();
    };
    EXPECT_EQ(ask({"one.mp4"}),
              "This file will be permanently deleted locally and from the cloud. This cannot be undone.");
    EXPECT_EQ(eval("$('.KavroUIMediaDeleteModal .modal-header').text()"), "ARE YOU SURE?");
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroJSMediaDeleteCancel"));
    EXPECT_FALSE(visible(".KavroUIMediaDeleteModal .modal-body"));
    EXPECT_TRUE(topic("userDeleteMedia").empty());

    EXPECT_EQ(ask({"two.jpg", "three.jpg"}),
              "These files will be permanently deleted locally and from the cloud. This cannot be undone.");
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroJSMediaDeleteConfirm"));
    EXPECT_FALSE(visible(".KavroUIMediaDeleteModal .modal-body"));
    ASSERT_EQ(topic("userDeleteMedia").size(), 1u);
    EXPECT_EQ(Compact(topic("userDeleteMedia")[0]), R"({"action_origin_id":"delete_menu_item","media":[{"kumi":")" +
                                                        kumis["two.jpg"] + R"("},{"kumi":")" + kumis["three.jpg"] +
                                                        "\"}]}");
    ASSERT_TRUE(kt::eventually([&] { return mediaRequests("MediaService::DeleteMediaRequest").size() == 2; }, 10000));
    std::string both;
    for (const std::string& r : mediaRequests("MediaService::DeleteMediaRequest")) {
        both += r;
    }
    EXPECT_NE(both.find(kumis["two.jpg"]), std::string::npos);
    EXPECT_NE(both.find(kumis["three.jpg"]), std::string::npos);
    EXPECT_EQ(both.find(kumis["one.mp4"]), std::string::npos);
    // Each opening and closing covered the video surface and gave it back.
    EXPECT_EQ(topic("openModal").size(), 2u);
    EXPECT_EQ(topic("closeModal").size(), 2u);
}

// The missing-media modal names the folder of the file (cut at "/" here),
// filled anew on every opening; the offline modal and the how-to-connect
// modal with its support link open on their own triggers.
TEST_F(MediaModals, MissingOfflineAndHowToConnectModals) {
    startWith(nullptr);
    recordActions();
    struct Case {
        const char* path;
        const char* text;
    } cases[] = {
        {"/media/card/DCIM/100KAVRO/clip.mp4", "To view, please connect /media/card/DCIM/100KAVRO/"},
        {"/clip.mp4", "To view, please connect /"},
        {"clip.mp4", "To view, please connect "},
        {"/data/<b>x</b>/a.mp4", "To view, please connect /data/<b>x</b>/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        eval(QStringLiteral("KavroApp.publish('userOpenMedia', {kumi: 'k', path: %1, state: 'unavailable'}, true)")
                 .arg(QString::fromStdString(PythonJson(std::string("\"") + c.path + "\""))));
        EXPECT_TRUE(visible(".KavroUIMediaMissingModal .modal-body"));
        EXPECT_EQ(eval("$('.KavroUIMediaMissingModal .missing-media-body').text()"), c.text);
        EXPECT_EQ(eval("$('.KavroUIMediaMissingModal b').length"), "0");
        ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroUIMediaMissingModal .button"));
        EXPECT_FALSE(visible(".KavroUIMediaMissingModal .modal-body"));
    }
    // An open request of an available item is not the modal's.
    eval("KavroApp.publish('userOpenMedia', {kumi: 'k', path: '/a/b.mp4'}, true)");
    EXPECT_FALSE(visible(".KavroUIMediaMissingModal .modal-body"));

    eval("KavroApp.publish('proxyNoInternet', {}, true)");
    EXPECT_TRUE(visible(".KavroUIMediaProxyDownloadNoInternetModal .modal--no-internet"));
    EXPECT_EQ(eval("$('.KavroUIMediaProxyDownloadNoInternetModal .modal-header').text()"), "No Internet");
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroUIMediaProxyDownloadNoInternetModal .modal-close"));
    EXPECT_FALSE(visible(".KavroUIMediaProxyDownloadNoInternetModal .modal-body"));

    // The empty library's "Show me how".
    ASSERT_TRUE(pagetest::waitFor(
        [&] { return visible(".KavroUIMediaGridEmptyStateAllMedia .KavroJSHowToConnectCameraButton"); }));
    ASSERT_TRUE(
        pagetest::clickSelector(view(), ".KavroUIMediaGridEmptyStateAllMedia .KavroJSHowToConnectCameraButton"));
    EXPECT_TRUE(visible(".KavroUIHowToConnectCameraModal .modal-body"));
    EXPECT_EQ(eval("$('.how-to-connect-camera--steps li').map(function () { return $(this).text(); }).get().join('|')"),
              "Plug your camera into the computer.|Turn the camera on.|Select \"Import Files\" when prompted.");
    ASSERT_TRUE(pagetest::clickSelector(view(), ".help-with-camera"));
    EXPECT_EQ(actions("openUrl"), std::vector<std::string>{"https://support.kavro.example/desktop?lang=en"});
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroUIHowToConnectCameraModal .button"));
    EXPECT_FALSE(visible(".KavroUIHowToConnectCameraModal .modal-body"));
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleText();
}

// The facts of the info modal, opened from the context menu of an item,
// compared with the texts Python computes from ffprobe's
// reading of each file and its size on disk (sizes in 1024s here). A
// 4096 x 2160 clip at 30000/1001 reads "4K (17:9)" and 30 FPS, a SpanVue
// 1920 x 1080 clip "1080 S", a 4000 x 3000 still 12.0 MP.
TEST_F(MediaModals, InfoModalShowsTheFacts) {
    cloudNames = "cloud.mp4";
    const std::string longName = std::string(56, 'n') + ".mp4";
    const std::vector<std::pair<std::string, std::vector<std::string>>> files = {
        {"uhd.mp4",
         {"testsrc=size=4096x2160:rate=30000/1001:duration=1", "-c:v", "mpeg4", "-q:v", "31", "-metadata",
          "creation_time=2016-05-01T12:00:00Z"}},
        {"span.mp4", {"testsrc=size=1920x1080:rate=25:duration=1", "-c:v", "mpeg4", "-q:v", "31"}},
        {"hour.mp4", {"testsrc=size=64x48:rate=1:duration=3700", "-c:v", "mpeg4"}},
        {"minute.mp4", {"testsrc=size=64x48:rate=12.5:duration=65", "-c:v", "mpeg4"}},
        {"wvga.mp4", {"testsrc=size=848x480:rate=24:duration=1", "-c:v", "mpeg4"}},
        {"still.jpg", {"testsrc=size=4000x3000", "-frames:v", "1"}},
        {longName, {"testsrc=size=96x72:rate=25:duration=1", "-c:v", "mpeg4"}},
        {"cloud.mp4", {"testsrc=size=96x72:rate=25:duration=1", "-c:v", "mpeg4"}},
    };
    startWith([&] {
        for (const auto& f : files) {
            make(f.first, f.second);
        }
        // The SpanVue flag, which no probe finds, set in the stand-in's
        // records while it is stopped.
        restartMedia("for m in media:\n  if m['Url'].endswith('/span.mp4'): m['SpanVue'] = 1");
    });
    const kt::ProcessResult py =
        kt::run({"python3", "-c", R"PY(
import json, math, os, subprocess, sys
from decimal import Decimal, ROUND_HALF_UP
def fixed(v, digits):
    return str(Decimal(v).quantize(Decimal(1).scaleb(-digits), rounding=ROUND_HALF_UP))
def size(b, d=1024):
    if b <= 0: return "0 Byte"
    i = min(max(math.floor(math.log(b) / math.log(d)), 0), 4)
    v = b / d ** i
    return fixed(v, max(0, 3 - len(str(int(v))))) + " " + ["Bytes", "KB", "MB", "GB", "TB"][i]
def length(t):
    t = math.floor(t)
    if t <= 0: t += 1
    h, m, s = t // 3600, t % 3600 // 60, t % 60
    return ("%02d:%02d" % (h, m) if h else str(m)) + ":%02d" % s
def bitrate(bits):
    i = min(max(math.floor(math.log(bits) / math.log(1024)), 0), 4)
    return "%d %s<span class=\"lowercase\">b/s</span>" % (math.floor(bits / 1024 ** i + 0.5), ["", "K", "M", "G", "T"][i])
def resolution(w, h, spanvue, num, den):
    if h <= 1440: name = "WVGA" if h == 480 else "2.7K (17:9)" if w == 2704 else str(h)
    else: name = {2704: "2.7K", 3840: "4K", 4096: "4K (17:9)"}.get(w, str(w))
    if spanvue: name += " S"
    fps = num / den
    return name + "<br>" + ("12.5" if fps == 12.5 else str(math.floor(fps + 0.5))) + " FPS"
out = {}
for path in sys.argv[1:]:
    p = json.loads(subprocess.run(["ffprobe", "-v", "error", "-show_format", "-show_streams", "-of", "json", path],
                                  capture_output=True, check=True).stdout)
    v = p["streams"][0]
    name = os.path.basename(path)
    w, h = v["width"], v["height"]
    facts = {"size": size(os.path.getsize(path))}
    if name.endswith(".jpg"):
        facts.update(type="Photo", megapixels=fixed(w * h / 1000000, 1) + " MP", length=None, resolution=None, bitrate=None)
    else:
        num, den = (int(x) for x in v["r_frame_rate"].split("/"))
        seconds = float(p["format"]["duration"])
        facts.update(type="Video", megapixels=None, length=length(math.floor(seconds + 0.5)),
                     resolution=resolution(w, h, name == "span.mp4", num, den), bitrate=bitrate(int(p["format"]["bit_rate"])))
    facts["name"] = name if len(name) <= 48 else name[:45] + "..."
    facts["itemcount"] = None
    if name == "cloud.mp4":
        facts.update(name=None, bitrate=None)
    out[name] = facts
print(json.dumps(out, sort_keys=True, separators=(",", ":")))
)PY",
                 media.file("uhd.mp4"), media.file("span.mp4"), media.file("hour.mp4"), media.file("minute.mp4"),
                 media.file("wvga.mp4"), media.file("still.jpg"), media.file(longName), media.file("cloud.mp4")});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    const std::string expected = py.out.substr(0, py.out.find('\n'));
    // The modal's items: text, or markup for resolution and bitrate; null
    // for a hidden item.
    const QString shown = R"JS((function () {
        var m = $(".KavroUIMediaShowInfoModal");
        var item = function (name, markup) {
            var e = m.find(".show-info-" + name);
            if (e.css("display") === "none") return null;
            return markup ? e.find(".show-info-value").html() : e.find(".show-info-value").text();
        };
        var url = m.find("#show-info-url");
        return {size: item("size"), type: item("type"), megapixels: item("megapixels"), length: item("length"),
                resolution: item("resolution", true), bitrate: item("bitrate", true), itemcount: item("itemcount"),
                name: url.css("display") === "none" ? null : url.find(".show-info-file-name").text()};
    })())JS";
    std::string page = "{";
    for (const auto& f : files) {
        SCOPED_TRACE(f.first);
        eval("__t.select(['" + k(f.first.c_str()) + "']); __t.contextClick('" + k(f.first.c_str()) + "', 40, 50)");
        ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroJSMenuShowInfo"));
        ASSERT_TRUE(visible(".KavroUIMediaShowInfoModal .modal-body"));
        EXPECT_EQ(eval("$('.KavroUIMediaShowInfoModal .modal-header').text()"), "INFO");
        page += (page.size() > 1 ? "," : "") + PythonJson("\"" + f.first + "\"") + ":" +
                eval("JSON.stringify(" + shown + ")").toStdString();
        ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroUIMediaShowInfoModal .modal-close"));
        EXPECT_FALSE(visible(".KavroUIMediaShowInfoModal .modal-body"));
    }
    page += "}";
    EXPECT_EQ(PythonJson(page), expected);
    EXPECT_NE(expected.find(R"("resolution":"4K (17:9)<br>30 FPS")"), std::string::npos) << expected;
    EXPECT_NE(expected.find(R"("resolution":"1080 S<br>25 FPS")"), std::string::npos) << expected;
    EXPECT_NE(expected.find(R"("megapixels":"12.0 MP")"), std::string::npos) << expected;
    EXPECT_NE(expected.find(R"("length":"01:01:40")"), std::string::npos) << expected;
    EXPECT_NE(expected.find(R"("length":"1:05","megapixels":null,"name":"minute.mp4","resolution":"48<br>12.5 FPS")"),
              std::string::npos)
        << expected;
    EXPECT_EQ(topic("userCloseInfo").size(), files.size());

    // The host menu's INFO item on the selection: the date as the model hands
    // it over, the file name as the way to the file's folder, the pencil as
    // the way to the date modal.
    recordActions();
    eval("__t.select(['" + k("uhd.mp4") + "'])");
    app()->menuItem("INFO", false);
    ASSERT_TRUE(pagetest::waitFor([&] { return visible(".KavroUIMediaShowInfoModal .modal-body"); }));
    EXPECT_EQ(eval("$('.show-info-created .show-info-value').text()"), "2016-05-01");
    ASSERT_TRUE(pagetest::clickSelector(view(), ".show-info-file-name"));
    EXPECT_EQ(actions("showInFolder"), std::vector<std::string>{media.path()});
    ASSERT_TRUE(kt::eventually([&] { return analytics("show_in_folder").size() == 1; }, 10000));
    EXPECT_EQ(PythonJson(analytics("show_in_folder")[0], "m['action_origin_id']"), "\"get_info\"");
    ASSERT_TRUE(pagetest::clickSelector(view(), "#show-info-edit-date-created"));
    EXPECT_FALSE(visible(".KavroUIMediaShowInfoModal .modal-body"));
    EXPECT_TRUE(visible(".KavroUIMediaAdjustDateTimeModal .modal-body"));
    EXPECT_EQ(topic("userDisplayAdjustDateTime").size(), 1u);
    // Size texts over both divisors (macOS counts in thousands), as Python
    // computes them with the same rule.
    const std::string sizes = "[0, 1, 999, 1000, 1023, 1024, 1536, 2176, 999999, 2500000, 1073741824, 5497558138880]";
    const kt::ProcessResult ref = kt::run({"python3", "-c", R"PY(
import json, math, sys
from decimal import Decimal, ROUND_HALF_UP
def size(b, d):
    if b <= 0: return "0 Byte"
    i = min(max(math.floor(math.log(b) / math.log(d)), 0), 4)
    v = b / d ** i
    digits = max(0, 3 - len(str(int(v))))
    return str(Decimal(v).quantize(Decimal(1).scaleb(-digits), rounding=ROUND_HALF_UP)) + " " + ["Bytes", "KB", "MB", "GB", "TB"][i]
print(json.dumps([[size(b, d) for b in json.loads(sys.argv[1])] for d in (1000, 1024)], separators=(",", ":")))
)PY",
                                           sizes});
    ASSERT_EQ(ref.exitCode, 0) << ref.err;
    EXPECT_EQ(eval(QStringLiteral("JSON.stringify([1000, 1024].map(function (d) { return %1.map(function (b) {"
                                  " return KavroApp.KavroUIMediaInfo.format.size(b, d); }); }))")
                       .arg(q(sizes)))
                      .toStdString() +
                  "\n",
              ref.out);
    EXPECT_NE(ref.out.find("\"2.50 MB\""), std::string::npos) << ref.out;
    // Unreadable dates and sizes.
    eval(
        "KavroApp.publish('userShowInfo', {caller: 't', media: {type: 'photo', path: '/a/b.jpg', timestamp: 'soon',"
        " width: 10, height: 10, file_size: '3 KB', file_size_bytes: 0}}, true)");
    EXPECT_EQ(eval("$('.show-info-created .show-info-value').text()"), "INVALID DATE");
    EXPECT_EQ(eval("$('.show-info-size').css('display')"), "none");
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleText();
}

// The date modal: the selection oldest first, the rules of each field and
// of the whole date against Python's strict strptime over a table, and Save
// with the time 00:00:00 read from the broker.
TEST_F(MediaModals, DateModalRules) {
    startWith([&] {
        make("new.mp4", {"testsrc=size=96x72:rate=25:duration=1", "-c:v", "mpeg4", "-metadata",
                         "creation_time=2017-01-20T12:00:00Z"});
        make("mid.mp4", {"testsrc=size=96x72:rate=25:duration=1", "-c:v", "mpeg4", "-metadata",
                         "creation_time=2016-05-01T12:00:00Z"});
        make("old.mp4", {"testsrc=size=96x72:rate=25:duration=1", "-c:v", "mpeg4", "-metadata",
                         "creation_time=2015-03-02T12:00:00Z"});
    });
    // Newest first as published; put in place oldest first when the modal
    // opens, the model's selection too.
    eval("window.__sel = ['" + k("new.mp4") + "', '" + k("mid.mp4") + "', '" + k("old.mp4") +
         "'].map(__t.entry); KavroApp.publish('userSelectThumbnails', {media: __sel}, true)");
    EXPECT_EQ(eval("__sel.map(function (e) { return e.date; }).join()"), "2017-01-20,2016-05-01,2015-03-02");
    eval("KavroApp.publish('userDisplayAdjustDateTime', {}, true)");
    EXPECT_EQ(eval("__sel.map(function (e) { return e.date; }).join()"), "2015-03-02,2016-05-01,2017-01-20");
    EXPECT_EQ(eval("KavroApp.mediaController._models.media._selection === __sel"), "true");
    ASSERT_TRUE(visible(".KavroUIMediaAdjustDateTimeModal .modal-body"));
    EXPECT_EQ(eval("$('.adjust-date-subheader').text()"),
              "The date of the oldest selection is shown below. Adjust it and all 3 items will be corrected "
              "accordingly.");
    EXPECT_EQ(eval("[$('.adjust-date-original').text(), $('.adjust-date-year').val(), $('.adjust-date-month').val(),"
                   " $('.adjust-date-day').val(), $('.KavroJSAdjustDateSave').prop('disabled')].join()"),
              "2015-03-02,2015,03,02,true");

    const int year = eval("String(new Date().getFullYear())").toInt();
    const std::vector<std::vector<std::string>> entries = {
        {"2016", "02", "29"},
        {"2015", "02", "29"},
        {"2016", "02", "30"},
        {"1989", "05", "01"},
        {"1990", "01", "01"},
        {std::to_string(year), "01", "01"},
        {std::to_string(year + 1), "01", "01"},
        {"2016", "2", "5"},
        {"2016", "13", "01"},
        {"2016", "00", "10"},
        {"2016", "1a", "10"},
        {"16", "05", "01"},
        {"2016", "04", "31"},
        {"2016", "12", "31"},
        {"2016", "10", ""},
        {"2016", "05", "5"},
        {"2016", "5", "05"},
        {"2016", "13", "05"},
        {"20x6", "05", "05"},
    };
    std::string table, page;
    for (const auto& e : entries) {
        table += e[0] + " " + e[1] + " " + (e[2].empty() ? "-" : e[2]) + "\n";
        // Typed field by field, each key release checked.
        eval(QStringLiteral("$('.KavroJSAdjustDateCancel').click(); KavroApp.publish('userDisplayAdjustDateTime', {}, "
                            "true); [['year', '%1'], ['month', '%2'], ['day', '%3']].forEach(function (f) {"
                            " $('.adjust-date-' + f[0]).val(f[1]).trigger('keyup'); })")
                 .arg(q(e[0]), q(e[1]), q(e[2])));
        page += eval(
                    "[$('.KavroJSAdjustDateSave').prop('disabled') ? 'off' : 'on'].concat(['year', 'month', 'day']"
                    ".filter(function (f) { return $('.adjust-date-' + f).hasClass('is-error'); })).join(' ')")
                    .toStdString() +
                "\n";
    }
    kt::TempDir dir;
    kt::writeFile(dir.file("table.txt"), table);
    const kt::ProcessResult py = kt::run({"python3", "-c", R"PY(
import datetime, re, sys
def reads(text, form):
    try:
        datetime.datetime.strptime(text, form)
        return True
    except ValueError:
        return False
now = datetime.date.today().year
out = []
for line in open(sys.argv[1]):
    y, m, d = [("" if x == "-" else x) for x in line.split()]
    ok = {"year": re.fullmatch(r"\d{4}", y) is not None and 1990 <= int(y) <= now,
          "month": re.fullmatch(r"\d{1,2}", m) is not None and reads(m, "%m"),
          "day": re.fullmatch(r"\d{1,2}", d) is not None and re.fullmatch(r"\d{1,2}", m) is not None
                 and re.fullmatch(r"\d{4}", y) is not None and reads("%s-%s-%s" % (m, d, y), "%m-%d-%Y")}
    text = "%s/%s/%s" % (m, d, y)
    whole = all(ok.values()) and (reads(text, "%m/%d/%Y") or
                                  (re.fullmatch(r"\d\d/\d\d/\d{4}", text) is not None and reads(text, "%d/%m/%Y")))
    out.append(" ".join(["on" if whole else "off"] + [f for f in ("year", "month", "day") if not ok[f]]))
print("\n".join(out))
)PY",
                                          dir.file("table.txt")});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    EXPECT_EQ(page, py.out) << table;
    EXPECT_NE(py.out.find("on\noff day\noff day\noff year\non\non\noff year\n"), std::string::npos) << py.out;

    // A field left as shown counts with its value; Save sends the date at
    // midnight with the kumis oldest first.
    eval(
        "$('.KavroJSAdjustDateCancel').click(); KavroApp.publish('userDisplayAdjustDateTime', {}, true);"
        "$('.adjust-date-day').val('29').trigger('keyup'); $('.adjust-date-month').val('2').trigger('keyup');"
        "$('.adjust-date-year').val('2016').trigger('keyup')");
    ASSERT_EQ(eval("String($('.KavroJSAdjustDateSave').prop('disabled'))"), "false");
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroJSAdjustDateSave"));
    EXPECT_FALSE(visible(".KavroUIMediaAdjustDateTimeModal .modal-body"));
    ASSERT_EQ(topic("userAdjustDateTime").size(), 1u);
    EXPECT_EQ(Compact(topic("userAdjustDateTime")[0]), R"({"dateTime":"2016-02-29T00:00:00","media":[")" +
                                                           kumis["old.mp4"] + R"(",")" + kumis["mid.mp4"] + R"(",")" +
                                                           kumis["new.mp4"] + "\"]}");
    ASSERT_TRUE(kt::eventually([&] { return !mediaRequests("MediaService::ChangeMediaDateTime").empty(); }, 10000));
    const std::string change = mediaRequests("MediaService::ChangeMediaDateTime")[0];
    EXPECT_NE(change.find("\"2016-02-29T00:00:00\""), std::string::npos) << change;
    EXPECT_NE(change.find(kumis["old.mp4"]), std::string::npos) << change;
    // One item: the singular sub-header.
    eval("__t.select(['" + k("mid.mp4") + "']); KavroApp.publish('userDisplayAdjustDateTime', {}, true)");
    EXPECT_EQ(eval("$('.adjust-date-subheader').text()"),
              "The date of your selection is shown below. Adjust it, and it will be corrected accordingly.");
    EXPECT_EQ(eval("$('.adjust-date-original').text()"), "2016-05-01");
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleText();
}

// Watch folders over real folders and the media-folder stand-in. The page
// has heard no list when the modal first opens (the folders were watched
// before it started): the list that the opening asks for becomes the
// baseline, so that Cancel after adding a folder removes that folder only
// and never the two that were there. Save then indexes the new connected
// folder alone and shows the recently added media; the new folder whose
// drive went away stays listed as not connected. The removal and index
// requests are read from the broker.
TEST_F(MediaModals, WatchFoldersCancelAndSave) {
    withFolders = true;
    kt::TempDir folders;
    const std::string a = folders.path() + "/A", b = folders.path() + "/B", c = folders.path() + "/C",
                      d = folders.path() + "/D", e = folders.path() + "/E";
    for (const std::string& f : {a, b, c, d, e}) {
        std::filesystem::create_directories(f);
    }
    startWith([&] {
        ASSERT_TRUE(obs->subscribe("kavro/mediafolder/#"));
        for (const std::string& f : {a, b}) {
            PVMessageBus::MediaFolderService::PVAddWatchFolderMsg add;
            add.SetWatchFolder(KavroFileURIObj::CreateKavroFileURI(f, nullptr));
            // Retained, as the service takes it: it may not listen yet.
            ASSERT_TRUE(obs->publish(add.Topic(), Wire(add), 2, true));
            ASSERT_TRUE(kt::eventually(
                [&] {
                    const auto lists = obs->matching("kavro/mediafolder/status/folderList");
                    return !lists.empty() && lists.back().payload.find(f) != std::string::npos;
                },
                20000));
        }
    });
    // B's drive is gone.
    std::filesystem::remove(b);
    ASSERT_TRUE(topic("modelPublishWatchFolderData").empty()) << "a list reached the page before the modal opened";
    recordActions();
    std::string chosen;
    app()->setChooser([&](const QString&, bool) { return QString::fromStdString(chosen); });
    auto listed = [&] {
        return eval(
                   "$('#watch-folder-list li').map(function () { return $(this).find('.watch-folder-path').text() +"
                   " ($(this).hasClass('watch-folder-missing') ? ' ' + $(this).find('.drive-disconnected').text() :"
                   " ''); }).get().join('|')")
            .toStdString();
    };
    auto waitListed = [&](const std::string& text) {
        return pagetest::waitFor([&] { return listed() == text; }, 10000);
    };
    auto add = [&](const std::string& folder) {
        chosen = folder;
        ASSERT_TRUE(pagetest::clickSelector(view(), "#add-watch-folder"));
    };
    auto requests = [&](const char* name, const char* expression) {
        std::vector<std::string> out;
        for (const auto& r : obs->matching(std::string("kavro/mediafolder/command/") + name)) {
            out.push_back(PythonJson(r.payload.substr(0, r.payload.find('\0')), expression));
        }
        return out;
    };

    // The host menu's IMPORT item opens the modal; the list arrives while
    // it is open.
    app()->menuItem("IMPORT", false);
    ASSERT_TRUE(pagetest::waitFor([&] { return visible(".KavroUIWatchFolderModal .modal-body"); }));
    EXPECT_EQ(eval("$('.KavroUIWatchFolderModal .modal-header').text()"), "LET'S FIND YOUR KAVRO MEDIA");
    ASSERT_TRUE(waitListed(a + "|" + b + " Not Connected")) << listed();
    add(c);
    ASSERT_TRUE(waitListed(a + "|" + b + " Not Connected|" + c)) << listed();
    EXPECT_EQ(actions("getWatchFolder"), std::vector<std::string>{c});
    // The reference numbers as the list gave them.
    const QJsonArray list = topic("modelPublishWatchFolderData").back().toObject()["watch_folder_list"].toArray();
    std::map<std::string, int> reference;
    for (const QJsonValue& f : list) {
        reference[f.toObject()["watch_path"].toString().toStdString()] = f.toObject()["watch_reference_number"].toInt();
    }
    ASSERT_EQ(reference.size(), 3u);
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroJSWatchFolderCancel"));
    EXPECT_FALSE(visible(".KavroUIWatchFolderModal .modal-body"));
    ASSERT_EQ(topic("userCancelAddMedia").size(), 1u);
    EXPECT_EQ(topic("userCancelAddMedia")[0].toObject()["watch_path"].toString().toStdString(), c);
    ASSERT_TRUE(kt::eventually([&] { return requests("deleteWatch", "m['watchReference']").size() == 1; }, 10000));
    EXPECT_EQ(requests("deleteWatch", "m['watchReference']"), std::vector<std::string>{std::to_string(reference[c])});
    ASSERT_TRUE(waitListed(a + "|" + b + " Not Connected")) << "the stand-in's list after the removal";

    // Again, now with the list known: two folders added, one of them on a
    // drive that goes away before Save.
    eval("KavroApp.publish('userEditWatchFolders', {}, true)");
    ASSERT_TRUE(visible(".KavroUIWatchFolderModal .modal-body"));
    add(e);
    ASSERT_TRUE(waitListed(a + "|" + b + " Not Connected|" + e)) << listed();
    std::filesystem::remove(e);
    add(d);
    ASSERT_TRUE(waitListed(a + "|" + b + " Not Connected|" + e + " Not Connected|" + d)) << listed();
    const size_t views = topic("userChangeView").size();
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroJSWatchFolderSave"));
    EXPECT_FALSE(visible(".KavroUIWatchFolderModal .modal-body"));
    EXPECT_EQ(topic("userStartIndexingWatchFolders").size(), 1u);
    // The folder goes as a bookmark: a magic line, then JSON with the path.
    const char* path =
        "json.loads(__import__('base64').b64decode(m['folder']['FileURI']).decode().split('\\n', 1)[1])['path']";
    ASSERT_TRUE(kt::eventually([&] { return !requests("indexFolder", path).empty(); }, 10000));
    pluginhost::Spin(300);
    EXPECT_EQ(requests("indexFolder", path), std::vector<std::string>{"\"" + d + "\""});
    ASSERT_EQ(topic("userChangeView").size(), views + 1);
    EXPECT_EQ(Compact(topic("userChangeView").back()), R"({"view":"recently_added"})");
    EXPECT_EQ(requests("deleteWatch", "m['watchReference']").size(), 1u);

    // After Save the folders are known: a plain Cancel removes nothing.
    eval("KavroApp.publish('userEditWatchFolders', {}, true)");
    ASSERT_TRUE(waitListed(a + "|" + b + " Not Connected|" + e + " Not Connected|" + d)) << listed();
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroJSWatchFolderCancel"));
    EXPECT_EQ(topic("userCancelAddMedia").size(), 1u);

    // The error stripe stands in for the sub-header; the close cross only
    // closes; the settings link goes to the settings page.
    eval("KavroApp.publish('userEditWatchFolders', {}, true); KavroApp.publish('watchFolderError', {}, true)");
    EXPECT_EQ(eval("$('#watch-folder-error .watch-folder-error-stripe').text()"),
              "ERROR: Could not add directory as watch folder");
    EXPECT_FALSE(visible(".watch-folder-subheader"));
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroUIWatchFolderModal .modal-close-cross"));
    EXPECT_FALSE(visible(".KavroUIWatchFolderModal .modal-body"));
    EXPECT_EQ(topic("userCancelAddMedia").size(), 1u);
    EXPECT_EQ(topic("userStartIndexingWatchFolders").size(), 1u);
    eval("KavroApp.publish('userEditWatchFolders', {}, true)");
    EXPECT_TRUE(visible(".watch-folder-subheader"));
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroJSWatchFolderManage"));
    EXPECT_EQ(Compact(topic("userSwitchApp").back()), R"({"target":"KavroSettingsPlugin"})");
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleText();
}

// The menu over the grid's real thumbnails (the library of the grid's
// fixture: clones of one ffmpeg-made still of 1536 bytes, item 3
// unavailable, item 5 a cloud proxy), right-clicked with the window
// system's context-menu event at the thumbnail's middle.
class ThumbnailMenu : public mediapage::MediaLibrary {
protected:
    // Right-clicks (or, with modifiers, clicks) item index. Returns: the
    // point, in the page's coordinates.
    QPoint clickItem(int index, bool context, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        char kumi[16];
        std::snprintf(kumi, sizeof kumi, "grid-%04d", index);
        const QString at = eval(QStringLiteral("(function () { var t = %1._kumiMap['%2']; if (!t) return '';"
                                               " var b = t.figure().getBoundingClientRect(); return Math.round(b.left"
                                               " + b.width / 2) + ',' + Math.round(b.top + b.height / 2); })()")
                                    .arg(mediapage::kGrid, kumi));
        EXPECT_FALSE(at.isEmpty()) << kumi << " is not loaded";
        const QPoint p(at.section(',', 0, 0).toInt(), at.section(',', 1, 1).toInt());
        if (context) {
            QTest::mousePress(view(), Qt::RightButton, modifiers, p);
            QContextMenuEvent event(QContextMenuEvent::Mouse, p, view()->mapToGlobal(p), modifiers);
            QApplication::sendEvent(view(), &event);
            QTest::mouseRelease(view(), Qt::RightButton, modifiers, p);
        } else {
            QTest::mouseClick(view(), Qt::LeftButton, modifiers, p);
        }
        QCoreApplication::processEvents();
        return p;
    }
    std::string selected() {
        const auto s = topic("userSelectThumbnails");
        if (s.empty()) {
            return "";
        }
        std::string out;
        for (const QJsonValue& m : s.back().toObject()["media"].toArray()) {
            out += (out.empty() ? "" : ",") + m.toObject()["kumi"].toString().mid(5).toStdString();
        }
        return out;
    }
    std::string enabled() {
        return eval(
                   "$('#context-menu .context-menu--item').filter(function () {"
                   " return !$(this).hasClass('context-menu--disabled') && $(this).css('display') !== 'none'; })"
                   ".map(function () { return this.className.match(/KavroJSMenu(\\w+)/)[1]; }).get().join()")
            .toStdString();
    }
    bool menuShown() { return eval("String($('#context-menu').hasClass('context-menu--active'))") == "true"; }
};

// A right-click on an unselected thumbnail selects it alone and shows the
// menu at the pointer; on one of two selected it keeps both (View, Get Info
// and Show In greyed); on the cloud proxy Share, Open In Montara and Show
// In are greyed and Download shows; on an unavailable one no menu shows.
// Get Info then describes the clicked thumbnail.
TEST_F(ThumbnailMenu, RightClicksOnRealThumbnails) {
    startLibrary(6, 2, "3", true, "1536", "5");
    app()->setNetworkAvailable(true);
    // Room for the six in one row and for the menu below the pointer.
    host->window().resize(1800, 1000);
    pagetest::waitFor([&] { return eval("String(window.innerWidth > 1500)") == "true"; });
    const QPoint p = clickItem(1, true);

    EXPECT_EQ(selected(), "0001");
    ASSERT_TRUE(menuShown());
    EXPECT_EQ(eval("[$('#context-menu').css('left'), $('#context-menu').css('top')].join()").toStdString(),
              std::to_string(p.x()) + "px," + std::to_string(p.y()) + "px");
    EXPECT_EQ(enabled(), "View,Share,ShowInfo,OpenInEditor,Montara,Folder,Delete");

    clickItem(2, false, Qt::ShiftModifier);
    EXPECT_FALSE(menuShown()) << "a new selection hides the menu";
    EXPECT_EQ(selected(), "0001,0002");
    clickItem(2, true);
    EXPECT_EQ(selected(), "0001,0002");
    ASSERT_TRUE(menuShown());
    EXPECT_EQ(enabled(), "Share,OpenInEditor,Montara,Delete");

    clickItem(5, true);
    EXPECT_EQ(selected(), "0005");
    ASSERT_TRUE(menuShown());
    EXPECT_EQ(enabled(), "View,ShowInfo,OpenInEditor,Download,Delete");

    clickItem(3, true);
    EXPECT_FALSE(menuShown());
    EXPECT_EQ(selected(), "0005") << "an unavailable item is not selected";
    // A click on it explains where its file was.
    clickItem(3, false);
    ASSERT_TRUE(pagetest::waitFor([&] { return eval("$('.KavroUIMediaMissingModal').css('display')") != "none"; }));
    EXPECT_EQ(eval("$('.missing-media-body').text()").toStdString(), "To view, please connect " + media.path() + "/");
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroUIMediaMissingModal .button"));

    clickItem(4, true);
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroJSMenuShowInfo"));
    ASSERT_TRUE(pagetest::waitFor([&] { return eval("$('.KavroUIMediaShowInfoModal').css('display')") != "none"; }));
    EXPECT_EQ(eval("[$('.show-info-type .show-info-value').text(), $('.show-info-size .show-info-value').text(),"
                   " $('.show-info-megapixels .show-info-value').text(), $('.show-info-file-name').text()].join('|')"),
              "Photo|1.50 KB|0.1 MP|still.jpg");
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleText();
}

}  // namespace
