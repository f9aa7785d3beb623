// The media-library page in the real "halvane.kavro", loaded by the host's
// own window (offscreen) beside the real devices plug-in, on a private
// broker with the media and device stand-ins as processes: the media
// library holds ffmpeg-made clips and stills, some of them cloud proxies,
// and cameras are volume folders of ffmpeg-made files. The analytics
// reports are read from the bus and compared, by Python, with counts that
// Python computes from the media stand-in's own state file; the string
// tables are read by Python's json.
#include "MediaPageFixture.h"

namespace {

using namespace mediapage;

// The page starts in the plug-in: it asks once for the tables of the
// framework and of the three pages it names, builds its controller only
// when all are read, makes its view and the models its bundle holds, and
// fills the sidebar from its own table.
TEST_F(MediaPage, StartsInThePluginWithItsTables) {
    startPage(pagetest::tableReadRecorder(QStringLiteral("window.KavroApp && KavroApp.mediaController")));
    EXPECT_EQ(eval("__tables.sort().join()"),
              "KavroApp.i18n.en_XX.json:false,KavroDevicesPlugin.i18n.en_XX.json:false,"
              "KavroHalvanePlugin.i18n.en_XX.json:false,KavroStoryPlugin.i18n.en_XX.json:false");
    EXPECT_EQ(eval("document.title"), "TKA 1.0 Media Library");
    EXPECT_EQ(eval("document.body.className"), "halvane");
    // The models in their order, of those whose modules the bundle holds.
    EXPECT_EQ(eval("Object.keys(KavroApp.mediaController._models).join() === ['alert', 'camera', 'identity',"
                   " 'software'].concat(KavroApp.classes.KavroShareModel ? ['share'] : [],"
                   " KavroApp.classes.KavroMediaModel2 ? ['media'] : []).join()"),
              "true");
    EXPECT_EQ(eval("KavroApp.mediaController._views.media instanceof KavroApp.KavroMediaView"), "true");
    EXPECT_EQ(eval("['.KavroUISidebarAllMedia', '.KavroUISidebarRecent', '.KavroUISidebarMontaraExports']"
                   ".map(function (s) { return $(s + ' .sidebar-items--title').text(); }).join()"),
              "MEDIA,RECENT,EDITS");
    // The devices bundle's sidebar list and import modals are made here too.
    EXPECT_EQ(eval("['KavroUISidebarCameraContainer', 'KavroUICameraCancelImportConfirmModal',"
                   " 'KavroUICameraErrorFinishedModal'].filter(function (c) {"
                   " return !document.querySelector('.' + c).kavroComponent; }).join()"),
              "");
    EXPECT_EQ(eval("getComputedStyle(document.querySelector('.sidebar')).width"), "235px");
    EXPECT_EQ(eval("getComputedStyle(document.querySelector('.KavroUIHeader')).height"), "65px");
    EXPECT_TRUE(consoleErrors().isEmpty()) << consoleText();
}

// The sidebar texts as the page shows them in the system's language, for
// the test below, which runs this program again per language (skipped
// otherwise).
TEST_F(MediaPage, SidebarInTheSystemLanguage) {
    if (!std::getenv("KAVRO_MEDIA_PAGE_LANGUAGE")) {
        GTEST_SKIP() << "run by StartsInEveryLanguage";
    }
    startPage();
    std::printf("sidebar=%s\n", eval("[KavroApp.getPreferredLanguage()].concat(['.KavroUISidebarAllMedia',"
                                     " '.KavroUISidebarRecent', '.KavroUISidebarMontaraExports']"
                                     ".map(function (s) { return $(s + ' .sidebar-items--title').text(); })).join()")
                                    .toUtf8()
                                    .constData());
}

// The page in each of the ten system languages shows that table's sidebar
// texts, as Python's json reads them from the table.
TEST(MediaPageLanguages, StartsInEveryLanguage) {
    const kt::ProcessResult r = kt::run(
        {"python3", "-c",
         "import json,sys\n"
         "for l in sys.argv[2].split(','):\n"
         "    t = json.load(open(sys.argv[1] + '/kavro/js/KavroHalvanePlugin.i18n.%s_XX.json' % l, encoding='utf-8'))\n"
         "    print(','.join([l] + [t['SIDE_BAR'][k] for k in ('MEDIA', 'RECENT', 'EDITS')]))\n",
         HALVANE_UI_DIR, kLanguages});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string shown;
    for (const std::string language : {"de", "en", "es", "fr", "it", "ja", "ko", "pt", "ru", "zh"}) {
        SCOPED_TRACE(language);
        const kt::ProcessResult child =
            kt::run({"env", "KAVRO_MEDIA_PAGE_LANGUAGE=1", "LANGUAGE=" + language, "LC_ALL=" + language + "_XX.UTF-8",
                     self, "--gtest_filter=MediaPage.SidebarInTheSystemLanguage"});
        ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
        const size_t at = child.out.find("sidebar=");
        ASSERT_NE(at, std::string::npos) << child.out;
        shown += child.out.substr(at + 8, child.out.find('\n', at) - at - 8) + "\n";
    }
    EXPECT_EQ(shown, r.out);
}

// The show text: "view" switches to it, no "view" restores the view the
// user chose last, "event" publishes that topic once with its payload (or
// {}). An empty text or one that does not parse counts as {}, and the view
// keeps handling the shows after it.
TEST_F(MediaPage, ShowTextsSwitchViewsAndPublishTheirEvent) {
    startPage();
    ASSERT_TRUE(pagetest::clickSelector(view(), ".KavroUISidebarRecent .sidebar-items--item"));
    ASSERT_EQ(Compact(topic("userChangeView").back()), R"({"view":"recently_added"})");
    struct Case {
        const char* show;
        const char* view;
        const char* event;
        const char* payload;
    } cases[] = {
        {"{}", "recently_added", nullptr, nullptr},
        {"", "recently_added", nullptr, nullptr},
        {"{not json", "recently_added", nullptr, nullptr},
        {"[1,2]", "recently_added", nullptr, nullptr},
        {R"({"view":"montara_exports"})", "montara_exports", nullptr, nullptr},
        {R"({"event":"userShowInfo","payload":{"kumi":"k1"}})", "montara_exports", "userShowInfo", R"({"kumi":"k1"})"},
        {R"({"view":"all_media","event":"userClickScrollToTop"})", "all_media", "userClickScrollToTop", "{}"},
        {"{}", "all_media", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.show);
        const size_t views = topic("userChangeView").size();
        const size_t events = c.event ? topic(c.event).size() : 0;
        plugin()->hidePlugin();
        plugin()->showPlugin(QString::fromUtf8(c.show));
        ASSERT_EQ(topic("userChangeView").size(), views + 1);
        EXPECT_EQ(Compact(topic("userChangeView").back()), std::string(R"({"view":")") + c.view + "\"}");
        if (c.event) {
            ASSERT_EQ(topic(c.event).size(), events + 1);
            EXPECT_EQ(Compact(topic(c.event).back()), c.payload);
        }
    }
    pagetest::waitFor([] { return false; }, 100);
    EXPECT_EQ(topic("userShowInfo").size(), 1u);
}

// A begun import brings the media library up on the recent media; the
// settings entry goes to the settings page. On the devices plug-in's page,
// this bundle's "RECENT" item switches to the media library on that view.
TEST_F(MediaPage, ImportsSettingsAndTheDevicesSidebarSwitchPages) {
    startPage();
    eval("KavroApp.publish('modelBeginImport', {device_id: 'X'}, true)");
    eval("KavroApp.publish('userSelectSettings', {}, true)");
    const auto switches = topic("userSwitchApp");
    ASSERT_EQ(switches.size(), 2u);
    EXPECT_EQ(Compact(switches[0]), R"({"data":{"view":"recently_added"},"target":"KavroHalvanePlugin"})");
    EXPECT_EQ(Compact(switches[1]), R"({"target":"KavroSettingsPlugin"})");

    host->window().showPage(0);
    QWebView* devices = qobject_cast<QWebView*>(host->window().plugin(0)->getWidget());
    ASSERT_TRUE(pagetest::waitFor([&] { return !pagetest::topicData(devicesFrame, "pluginReady").empty(); }, 20000));
    EXPECT_EQ(devicesFrame->evaluateJavaScript("$('.KavroUISidebarRecent .sidebar-items--title').text()").toString(),
              "RECENT");
    ASSERT_TRUE(pagetest::clickSelector(devices, ".KavroUISidebarRecent .sidebar-items--item"));
    const auto fromDevices = pagetest::topicData(devicesFrame, "userSwitchApp");
    ASSERT_EQ(fromDevices.size(), 1u);
    EXPECT_EQ(Compact(fromDevices[0]), R"({"data":{"view":"recently_added"},"target":"KavroHalvanePlugin"})");
    for (const QJsonValue& v : pagetest::topicData(devicesFrame, "userChangeView")) {
        EXPECT_NE(v.toObject()["view"].toString(), "recently_added") << "the devices page has no such view";
    }
}

// A camera that the device stand-in announces while a modal covers the
// page switches to the devices page only once the modal has closed; one
// announced with no modal open switches at once; none does while the
// devices page is in front.
TEST_F(MediaPage, NewCameraWaitsForTheOpenModal) {
    startPage();
    auto switchesTo = [&](const std::string& serial) {
        size_t n = 0;
        for (const QJsonValue& v : topic("userSwitchApp")) {
            n += Compact(v) == R"({"data":{"device_id":")" + serial + R"("},"target":"KavroDevicesPlugin"})";
        }
        return n;
    };
    auto catalogued = [&](const std::string& serial) {
        for (const QJsonValue& v : topic("modelBeginCatalog")) {
            if (v.toObject()["device_id"].toString().toStdString() == serial) {
                return true;
            }
        }
        return false;
    };
    eval("document.querySelector('.KavroUIAbout').kavroComponent.open()");
    ASSERT_EQ(topic("openModal").size(), 1u);
    ASSERT_TRUE(devicestest::plugInCamera(volumes.path(), "ONE", "ZEPH4 Black", "M1", devicestest::cardFiles(2)));
    ASSERT_TRUE(pagetest::waitFor([&] { return catalogued("M1"); }, 20000)) << consoleText();
    // Past the first check of the open modal.
    pagetest::waitFor([] { return false; }, 2500);
    EXPECT_EQ(switchesTo("M1"), 0u) << "switched under the modal";
    eval("document.querySelector('.KavroUIAbout').kavroComponent.close()");
    EXPECT_TRUE(pagetest::waitFor([&] { return switchesTo("M1") == 1; }, 10000));
    // The host followed the switch: the devices page is in front; the user
    // comes back to the library.
    const int library = host->window().pageOf(QStringLiteral("KavroHalvanePlugin"));
    EXPECT_TRUE(pagetest::waitFor(
        [&] { return host->window().currentPage() == host->window().pageOf(QStringLiteral("KavroDevicesPlugin")); },
        10000));
    host->window().showPage(library);

    ASSERT_TRUE(devicestest::plugInCamera(volumes.path(), "TWO", "ZEPH5 Black", "M2", devicestest::cardFiles(1)));
    ASSERT_TRUE(pagetest::waitFor([&] { return catalogued("M2"); }, 20000));
    EXPECT_EQ(switchesTo("M2"), 1u) << "no modal: at once";

    host->window().showPage(0);
    ASSERT_TRUE(devicestest::plugInCamera(volumes.path(), "THREE", "ZEPH2", "M3", devicestest::cardFiles(1)));
    ASSERT_TRUE(pagetest::waitFor([&] { return catalogued("M3"); }, 20000));
    pagetest::waitFor([] { return false; }, 300);
    EXPECT_EQ(switchesTo("M3"), 0u) << "the media library is not in front";
    EXPECT_EQ(switchesTo("M1"), 1u);
}

// The start report counts the library the media service answers with, by
// location and subtype, as Python counts the stand-in's own records; the
// end report, sent when the plug-in is told of the shutdown, carries the
// start's session.
TEST_F(MediaPage, LibraryReportsAgreeWithTheStandInsRecords) {
    cloudNames = "cloud.jpg,cloudloop.mp4";
    struct Item {
        const char* name;
        const char* subtype;
        int spotmarks;
        bool video;
    } items[] = {
        {"one.mp4", "video", 3, true},         {"two.mp4", "video", 1, true},         {"cloud.jpg", "", 0, false},
        {"chapter.mp4", "chaptered", 2, true}, {"cloudloop.mp4", "looping", 1, true}, {"burst.jpg", "burst", 0, false},
        {"lapse.jpg", "timelapse", 1, false},  {"still.jpg", "", 0, false},
    };
    startPage(QString(), [&] {
        for (const Item& item : items) {
            SCOPED_TRACE(item.name);
            const std::string path = media.file(item.name);
            ASSERT_TRUE(item.video ? kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x72:rate=25:duration=1", "-c:v",
                                                 "mpeg4", path})
                                   : kt::ffmpeg({"-f", "lavfi", "-i", "testsrc=size=96x72", "-frames:v", "1", path}));
            ASSERT_FALSE(addMedia(path, item.subtype, item.spotmarks).empty());
        }
    });
    eval(R"JS(
        window.__analytics = new KavroApp.KavroMediaAnalytics();
        KavroMediaService.MediaInfo.connect(function (text) {
            var answer = JSON.parse(text);
            if (answer.request_id !== "LibraryTest") return;
            answer.media.forEach(function (r) { __analytics.incrementCounters(r); });
            window.__start = __analytics.beginHalvane();
        });
        KavroHalvanePlugin.onStartShutdown.connect(function () { window.__end = __analytics.endHalvane(); });
        KavroMediaService.getAllMedia("LibraryTest");
    )JS");
    ASSERT_TRUE(pagetest::waitFor([&] { return eval("typeof __start") == "object"; }, 15000)) << consoleText();
    // This page's reports, told from those of the page's media model (when
    // the bundle has it) by their session.
    const std::string session = "\"session_id\":\"" + eval("__start.session_id").toStdString() + "\"";
    auto ours = [&](const char* type) {
        std::vector<std::string> out;
        for (const std::string& e : analytics(type)) {
            if (e.find(session) != std::string::npos) {
                out.push_back(e);
            }
        }
        return out;
    };
    ASSERT_TRUE(pagetest::waitFor([&] { return ours("media_library_start").size() == 1; }, 15000));

    // Python's counts from the stand-in's state file: cloud when the sync
    // status has the proxy bit (8), photos of subtype "photo" as stills.
    const char* data = std::getenv("XDG_DATA_HOME");
    const std::string state = (data && *data ? std::string(data) : host->home() + "/.local/share") +
                              "/com.Kavro.kavroapp/services/media/state.json";
    const kt::ProcessResult py = kt::run({"python3", "-c", R"PY(
import json, sys
media = json.load(open(sys.argv[1]))["media"]
names = [("still", "Picture", "Pictures", "Pictures"), ("video", "Video", "Videos", "Videos"),
         ("timelapse", "TimeLapse", "TimeLapse", "TimeLapse"), ("burst", "Burst", "Burst", "Burst"),
         ("chaptered", "ChapterVideo", "ChapterVideo", "ChapterVideo"),
         ("looping", "LoopingVideo", "LoopingVideo", "LoopingVideos")]
out = {"totalBytes": 0, "totalCloudBytes": 0}
for sub, stem, local, cloud in names:
    for k in ("total" + local, "totalCloud" + cloud, "total%sHighlights" % stem, "totalCloud%sHighlights" % stem):
        out[k] = 0
for m in media:
    where = "Cloud" if m.get("SyncStatus", 0) & 8 else ""
    sub = {"photo": "still"}.get(m["Subtype"], m["Subtype"])
    out["total%sBytes" % where] += int(m["Size"])  # 64-bit numbers are kept as text
    for s, stem, local, cloud in names:
        if s == sub:
            out["total" + (where + cloud if where else local)] += 1
            out["total%s%sHighlights" % (where, stem)] += int(m.get("SpotmarkCount", 0))
# The analytics client writes attribute names in lower case.
print(json.dumps({k.lower(): v for k, v in out.items()}, sort_keys=True, separators=(",", ":")))
)PY",
                                          state});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    std::string expected = py.out.substr(0, py.out.find('\n'));
    const std::string keys = "{k: m[k] for k in " + pluginhost::PythonJson(expected, "sorted(m)") + "}";
    EXPECT_EQ(pluginhost::PythonJson(ours("media_library_start").front(), keys), expected);
    // Two local videos with 3 and 1 Spotmarks and a cloud photo among them.
    EXPECT_NE(expected.find(R"("totalvideos":2)"), std::string::npos) << expected;
    EXPECT_NE(expected.find(R"("totalvideohighlights":4)"), std::string::npos) << expected;
    EXPECT_NE(expected.find(R"("totalcloudpictures":1)"), std::string::npos) << expected;
    EXPECT_TRUE(ours("media_library_finish").empty());

    plugin()->startShutdown();
    ASSERT_TRUE(pagetest::waitFor([&] { return ours("media_library_finish").size() == 1; }, 10000));
    EXPECT_EQ(pluginhost::PythonJson(ours("media_library_finish").front(), keys), expected);
}

// Records without a usable size or Spotmark count add nothing to the
// totals, which stay numbers on the bus (where the analytics client writes
// attribute names in lower case).
TEST_F(MediaPage, RecordsWithoutASizeCountAsNothing) {
    startPage();
    eval(R"JS(
        var a = new KavroApp.KavroMediaAnalytics();
        [{subtype: "video", file_size: 1000, spotmark_count: 2}, {subtype: "video"},
         {subtype: "video", file_size: null, spotmark_count: null}, {subtype: "photo", file_size: "big"},
         {subtype: "photo", file_size: "250", is_proxy: true}, {subtype: "video", file_size: NaN},
         null, "text"].forEach(function (r) { a.incrementCounters(r); });
        window.__summary = a.beginHalvane();
    )JS");
    ASSERT_TRUE(pagetest::waitFor([&] { return !analytics("media_library_start").empty(); }, 10000));
    EXPECT_EQ(pluginhost::PythonJson(analytics("media_library_start").front(),
                                     "[m.get(k) for k in ('totalbytes', 'totalcloudbytes', 'totalvideos',"
                                     " 'totalvideohighlights', 'totalpictures', 'totalcloudpictures')]"),
              "[1000,250,4,2,1,1]");
}

// The private-link reports count each kind of item as the share summary
// says, and the copy-link click goes out as its own event.
TEST_F(MediaPage, PrivateLinkReportsCountEachKind) {
    startPage();
    struct Case {
        const char* media;
        const char* counts;  // the nonzero metrics, in key order
    } cases[] = {
        {R"([{"kumi":"a","type":"video","subtype":"chaptered","file_size_bytes":10}])",
         R"({"files_uploaded_count_metric":1,"total_chapter_video_metric":1,"total_upload_size_bytes_metric":10,)"
         R"("total_videos_metric":1})"},
        {R"([{"kumi":"b","type":"burst","subtype":"burst","item_count":1}])",
         R"({"files_uploaded_count_metric":1,"total_pictures_metric":1})"},
        {R"([{"kumi":"c","type":"photo","subtype":"burst","item_count":5,"file_size":"7 KB","file_size_bytes":7000}])",
         R"({"files_uploaded_count_metric":1,"total_burst_metric":1,"total_upload_size_bytes_metric":7000})"},
        {R"([{"kumi":"d","type":"video","subtype":"clip","file_size":5},{"type":"video","subtype":"edit"},)"
         R"({"type":"video","subtype":"export"},{"type":"photo","subtype":"export","has_telemetry":true},)"
         R"({"type":"photo","subtype":"still"},{"type":"video","subtype":"looping"},{"type":"timelapse",)"
         R"("subtype":"timelapse","item_count":30}])",
         R"({"files_uploaded_count_metric":7,"telemetry_enabled_flag":true,"total_clips_metric":1,)"
         R"("total_edits_metric":1,"total_exports_metric":1,"total_extracts_metric":1,)"
         R"("total_looping_video_metric":1,"total_pictures_metric":1,"total_time_lapse_metric":1,)"
         R"("total_upload_size_bytes_metric":5,"total_videos_metric":1})"},
    };
    const std::string nonzero =
        "{k: v for k, v in m.items() if (k.endswith('_metric') or k == 'telemetry_enabled_flag') and v}";
    eval("window.__a = new KavroApp.KavroMediaAnalytics()");
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.media);
        eval(QStringLiteral("__a.beginPrivateLinkShare({media: %1, origin: 'share_modal'});"
                            "__a.endPrivateLinkShare(%1)")
                 .arg(QString::fromUtf8(c.media)));
        ++n;
        ASSERT_TRUE(pagetest::waitFor([&] { return analytics("share_private_link_finish").size() == n; }, 10000));
        const std::string begin = analytics("share_private_link_start").back();
        const std::string end = analytics("share_private_link_finish").back();
        EXPECT_EQ(pluginhost::PythonJson(begin, nonzero), c.counts);
        EXPECT_EQ(pluginhost::PythonJson(end, nonzero), c.counts);
        const std::string kumi = pluginhost::PythonJson(c.media, "m[0]['kumi']");
        EXPECT_EQ(pluginhost::PythonJson(begin, "[m['event_category'], m['action_origin_id'], m['media_id']]"),
                  "[\"media_library\",\"share_modal\"," + kumi + "]");
        EXPECT_EQ(pluginhost::PythonJson(end, "m['media_id']"), kumi);
    }
    eval("__a.clickCopyPrivateLink()");
    EXPECT_TRUE(pagetest::waitFor([&] { return analytics("copy_private_link_click").size() == 1; }, 10000));
}

// Every picture the style sheet names is in the bundle, and so are the
// pictures the page's components take by name.
TEST(MediaBundle, PicturesOfTheStyleSheetAreThere) {
    const kt::ProcessResult r = kt::run({"python3", "-c", R"PY(
import os, re, sys
ui = sys.argv[1] + "/kavro"
css = open(ui + "/css/halvane.css", encoding="utf-8").read()
named = {os.path.normpath(os.path.join(ui, "css", u)) for u in re.findall(r'url\("([^"]+)"\)', css)}
named |= {ui + "/images/" + n for n in ("all_media_empty-min.png", "recently_added_empty-min.png",
          "montara_exports_empty-min.png", "default-photo-thumb.png", "default-video-thumb.png",
          "default-burst-thumb.png", "default-timelapse-thumb.png", "background.jpg", "barber_pole_long_thumb.gif",
          "duration.svg")}
print(len(named) > 20, sorted(os.path.relpath(n, ui) for n in named if not os.path.isfile(n)))
)PY",
                                         HALVANE_UI_DIR});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "True []\n");
}

// The ten tables hold one key set (Python's json), every text is filled,
// and every string the bundle's modules ask for is in it.
TEST(MediaStringTables, TenLanguagesShareOneKeySet) {
    const kt::ProcessResult r = kt::run({"python3", "-c", R"PY(
import glob, json, re, sys
ui = sys.argv[1]
def paths(t, prefix=""):
    out = set()
    for k, v in t.items():
        out |= paths(v, prefix + k + ".") if isinstance(v, dict) else {prefix + k}
    return out
def texts(t):
    return [x for v in t.values() for x in (texts(v) if isinstance(v, dict) else [v])]
files = sorted(glob.glob(ui + "/kavro/js/KavroHalvanePlugin.i18n.*_XX.json"))
tables = {re.search(r"i18n\.(\w\w)_XX", f).group(1): json.load(open(f, encoding="utf-8")) for f in files}
keys = {frozenset(paths(t)) for t in tables.values()}
empty = sorted(l for l, t in tables.items() if not all(isinstance(x, str) and x.strip() for x in texts(t)))
used = set()
for f in glob.glob(ui + "/kavro/js/*.js"):
    used |= set(re.findall(r"(?:localize|text)\(\"([A-Z_]+(?:\.[A-Z_0-9]+)+)\"", open(f, encoding="utf-8").read()))
english = paths(tables["en"])
same = sorted(l for l, t in tables.items() if l != "en" and t["SIDE_BAR"]["RECENT"] == tables["en"]["SIDE_BAR"]["RECENT"])
print(",".join(sorted(tables)), len(keys), len(english), empty, sorted(used - english), same)
)PY",
                                         HALVANE_UI_DIR});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, std::string(kLanguages) + " 1 136 [] [] []\n");
}

}  // namespace
