// "KavroMediaFolderService" on a real page in the web kit (offscreen), its
// plain proxy on a real mosquitto broker with a plain libmosquitto client in
// the media-folder service's place: the page's requests as the service
// receives them, the service's notices as the page's own handlers record
// them, and the count of index runs in progress. Watch folders are real
// temporary folders.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <map>
#include <string>
#include <vector>

#include "AlertTestSupport.h"
#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WatchFolderTestSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/qt/QtMediaFolderServiceMsgBusProxy.h"

namespace {

using alerttest::LogLines;
using bustest::MqttObserver;

// Text that does not parse, or whose top level is not an array, gives an empty array. That is why
// the tests check that their expected array is not empty before they compare it: a typing error in
// it could otherwise match an empty record.
QJsonArray jsonArray(const std::string& text) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(text)).array();
}

class WatchFolderPage : public ::testing::Test {
protected:
    // The page object's factory is registered before the page loads, and the page is complete
    // before its signals are hooked. A failed ASSERT here skips the test body, but googletest
    // still calls TearDown, so disconnect can run on a bus that was never connected.
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(service.ok());
        // The subscription is made before the page can send a request; "#" matches every topic
        // below command/, so an unexpected command would show up too.
        ASSERT_TRUE(service.subscribe("kavro/mediafolder/command/#"));
        view.addPageObject([&](QWebFrame* frame) { return new QtMediaFolderServiceMsgBusProxy(frame, &bus); });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
        view.loadUi(roots);
        ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));
        // Recording starts last, so the lists the tests expect need not allow for signals given
        // while the page loads and the bus connects.
        pagetest::recordSignals(frame(), {"KavroMediaFolderService"});
    }
    void TearDown() override { bus.disconnect(); }

    QWebFrame* frame() { return view.page()->mainFrame(); }
    // The cast is unchecked. It holds because SetUp registers one page object, of this class,
    // which is therefore at index 0.
    QtMediaFolderServiceMsgBusProxy* object() {
        return static_cast<QtMediaFolderServiceMsgBusProxy*>(view.pageObject(0));
    }
    // The service's notice, as it sends it.
    void notify(const char* topic, const std::string& text) {
        // The message ends in a zero byte that is added explicitly. A failed publish returns from
        // this helper alone; the calling test goes on.
        ASSERT_TRUE(service.publish(topic, text + std::string(1, '\0')));
    }

    // Members are initialised in the order of declaration, so the comma expression creates the Qt
    // application before any of the members below, the web view among them.
    bool application = (pagetest::ensureApplication(), true);
    LogLines log;
    kavro::testing::TempDir dir;
    // Stands before the service and the bus because both take its port in their initialisers.
    kavro::testing::MosquittoBroker broker;
    MqttObserver service{broker.port()};
    PVMsgBus bus{"kavromedia", "127.0.0.1", broker.port()};
    pagetest::TestHost host;
    // Declared after the bus and the host, so it is destroyed before them, while the bus its page
    // object points to still exists.
    pagetest::TestView view{&host};
};

TEST_F(WatchFolderPage, PageRequestsReachTheServiceAndIndexRunsAreCounted) {
    // The space and the non-ASCII letter make the path pass through script text, JSON and the
    // base64 location with something to get wrong in each.
    const std::string path = dir.file("Clips ü");
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
    KavroFileURIRef folder = KavroFileURIObj::CreateKavroFileURI(path, nullptr);
    const std::string location = R"([["FileURI",")" + watchtest::base64Location(folder) + R"("],["ParentURI",""]])";

    view.eval("KavroMediaFolderService.GetWatchFolderListRequest(); KavroMediaFolderService.DeleteWatchFolder(3)");
    // QJsonDocument writes whole arrays or objects, so the path is wrapped in an array and the
    // outer brackets are cut off: ["/tmp/Clips ü"] becomes "/tmp/Clips ü", quoted and escaped,
    // ready to be the script's argument.
    view.eval(QString("KavroMediaFolderService.IndexWatchFolder(%1)")
                  .arg(QString::fromUtf8(
                           QJsonDocument(QJsonArray{QString::fromStdString(path)}).toJson(QJsonDocument::Compact))
                           .mid(1)
                           .chopped(1)));
    // An empty path makes no location: not sent, not counted.
    view.eval("KavroMediaFolderService.IndexWatchFolder('')");
    // The media-library view adds its watch folder directly.
    object()->AddWatchFolder(folder);
    // A null folder is expected to send nothing: the list below has one addWatch message for the
    // two calls.
    object()->AddWatchFolder(nullptr);
    // One run is counted for the two IndexWatchFolder calls, and adding a watch folder does not
    // count as a run.
    EXPECT_EQ(object()->IndexRunsInProgress(), 1);

    std::vector<std::string> texts;
    for (const auto& r : service.waitFor("kavro/mediafolder/command/#", 4))
        texts.push_back(r.payload);
    // Each message is compared as a list of key and value pairs, so the order of the keys is
    // checked along with their values, and the order of the messages too.
    EXPECT_EQ(msgtest::jsonPairsEach(texts),
              (std::vector<std::string>{
                  R"([["msgGUID","MediaFolderService::PVWatchFolderListMsg"],)"
                  R"(["id","kavro/mediafolder/command/getWatchList"],["sender","kavromedia"]])",
                  R"([["msgGUID","MediaFolderService::PVRemoveWatchFolderMsg"],)"
                  R"(["id","kavro/mediafolder/command/deleteWatch"],["sender","kavromedia"],["watchReference",3]])",
                  R"([["msgGUID","MediaFolderService::PVIndexFolderMsg"],)"
                  R"(["id","kavro/mediafolder/command/indexFolder"],["sender","kavromedia"],["folder",)" +
                      location + R"(],["preventZeroAlert",false]])",
                  R"([["msgGUID","MediaFolderService::PVAddWatchFolderMsg"],)"
                  R"(["id","kavro/mediafolder/command/addWatch"],["sender","kavromedia"],["watchURI",)" +
                      location + "]]"}));

    // Two finish notices for one run: the count stops at 0.
    const std::string finish = R"({"msgGUID":"MediaFolderService::PVIndexFolderDoneMsg","folderCount":12,)"
                               R"("folderURI":{"FileURI":")" +
                               watchtest::base64Location(folder) + R"(","ParentURI":""},"preventZeroAlert":true})";
    notify("kavro/mediafolder/status/indexFinished", finish);
    // This notice has no folder or count; the page is still told of a finish, with 0, an empty
    // path and false in their places.
    notify("kavro/mediafolder/status/indexFinished", R"({"msgGUID":"MediaFolderService::PVIndexFolderDoneMsg"})");
    // Five signals are due: one SignalSleepOnMain(false) when the run starts, then a finish and a
    // SignalSleepOnMain(true) for each of the two notices, 1 + 2 * 2.
    ASSERT_TRUE(pagetest::waitFor([&] { return pagetest::recordedSignals(frame()).size() >= 5; }));
    EXPECT_EQ(object()->IndexRunsInProgress(), 0);
    const QJsonArray records = pagetest::recordedSignals(frame());
    // The path is pasted in without JSON escaping, which works as long as the folder's name has no
    // quote or backslash.
    const QJsonArray wanted = jsonArray(R"([
        {"object": "KavroMediaFolderService", "signal": "SignalSleepOnMain", "args": [false]},
        {"object": "KavroMediaFolderService", "signal": "IndexWatchFolderFinish",
         "args": [{"folder_count": 12, "folder_path": ")" +
                                        path + R"(", "prevent_zero_alert": true}]},
        {"object": "KavroMediaFolderService", "signal": "SignalSleepOnMain", "args": [true]},
        {"object": "KavroMediaFolderService", "signal": "IndexWatchFolderFinish",
         "args": [{"folder_count": 0, "folder_path": "", "prevent_zero_alert": false}]},
        {"object": "KavroMediaFolderService", "signal": "SignalSleepOnMain", "args": [true]}])");
    ASSERT_FALSE(wanted.isEmpty());
    EXPECT_EQ(records, wanted) << QJsonDocument(records).toJson().toStdString();
    EXPECT_TRUE(LogLines::inOrder({"  [ERROR]: IndexWatchFolder: no folder at []"}));
}

// The list and progress notices as page JSON; notices that do not read as
// their messages give no signal.
TEST_F(WatchFolderPage, NoticesReachThePageAsJson) {
    // The three folders cover the flag's cases: connected gives missing false, while not connected
    // and no flag at all both give missing true. The second path also has quotes that must be
    // escaped again on the way to the page.
    notify("kavro/mediafolder/status/folderList",
           R"({"msgGUID":"MediaFolderService::PVWatchFolderListResponseMsg","folders":[)"
           R"({"WatchReference":1,"WatchPath":"/media/cam","WatchConnected":true},)"
           R"({"WatchReference":2,"WatchPath":"/media/card \"ü\"","WatchConnected":false},)"
           R"({"WatchReference":3,"WatchPath":"/no/flag"}]})");
    // The topic is right but the identifier is that of the request, so no signal is expected.
    notify("kavro/mediafolder/status/folderList", R"({"msgGUID":"MediaFolderService::PVWatchFolderListMsg"})");
    // The right identifier with no folder list does give a signal, whose argument is an empty
    // object and not an object with an empty list.
    notify("kavro/mediafolder/status/folderList", R"({"msgGUID":"MediaFolderService::PVWatchFolderListResponseMsg"})");
    notify("kavro/mediafolder/status/indexProgress", "not json");
    notify("kavro/mediafolder/status/indexProgress",
           R"({"msgGUID":"MediaFolderService::PVIndexFolderProgressMsg","indexFolderProgress":40})");
    notify("kavro/mediafolder/status/indexFinished", R"({"msgGUID":"MediaFolderService::PVIndexFolderMsg"})");
    // Of the six notices three give signals: the two list responses and the progress of 40.
    ASSERT_TRUE(pagetest::waitFor([&] { return pagetest::recordedSignals(frame()).size() >= 3; }));
    const QJsonArray records = pagetest::recordedSignals(frame());
    const QJsonArray wanted = jsonArray(R"([
        {"object": "KavroMediaFolderService", "signal": "GetWatchFoldersListResponse", "args": [{"watch_folder_list": [
            {"watch_path": "/media/cam", "watch_reference_number": 1, "missing": false},
            {"watch_path": "/media/card \"ü\"", "watch_reference_number": 2, "missing": true},
            {"watch_path": "/no/flag", "watch_reference_number": 3, "missing": true}]}]},
        {"object": "KavroMediaFolderService", "signal": "GetWatchFoldersListResponse", "args": [{}]},
        {"object": "KavroMediaFolderService", "signal": "IndexWatchFolderProgress",
         "args": [{"index_folder_progress_percent": 40}]}])");
    ASSERT_FALSE(wanted.isEmpty());
    EXPECT_EQ(records, wanted) << QJsonDocument(records).toJson().toStdString();
    // No run was started in this test; neither the progress notice nor the finish notice with the
    // wrong identifier may move the count.
    EXPECT_EQ(object()->IndexRunsInProgress(), 0);
}

}  // namespace
