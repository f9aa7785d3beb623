// Sharing end to end: the share stand-in as a process on a real broker and
// "KavroShareService" on a real page in the web kit (offscreen) with the
// plain share proxy linked, as the media-library plug-in makes them. The
// page shares a file made by ffmpeg, pauses, resumes and cancels; the
// upload statuses are read from the bus with the share messages, and the
// page object's share analytics (the media library's client) from the
// analytics stand-in's file with Python's json.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/messages/share/ShareMessages.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/ShareServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtShareServiceMsgBusProxy.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"
#include "kavro/testing/Support.h"

namespace {

using namespace PVMessageBus::ShareService;
using kavro::services::testing::ReadAs;
using kavro::services::testing::ServiceProcess;

const char kStatus[] = "kavro/share/status/uploadStatus";

class SharePage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(obs.subscribe("kavro/share/status/#"));
        ASSERT_TRUE(obs.subscribe("kavro/analytics/status/status"));
        analytics = std::make_unique<ServiceProcess>(ANALYTICS_SERVICE, broker.port());
        ASSERT_EQ(obs.waitFor("kavro/analytics/status/status", 1).size(), 1u);
        ASSERT_TRUE(kavro::testing::ffmpeg(
            {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mpeg4", dir.file("clip.mp4")}));
        service = std::make_unique<ServiceProcess>(SHARE_SERVICE, broker.port(),
                                                   std::vector<std::string>{"--step-ms", "600"});
        ASSERT_TRUE(kavro::testing::eventually([&] {
            const auto p = obs.matching("kavro/share/status/presence");
            return !p.empty() && p.back().payload.find("true") != std::string::npos;
        }));
        view.addPageObject([&](QWebFrame* f) { return new QtShareServiceMsgBusProxy(f, &bus); });
        std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
        view.loadUi(roots);
        ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
        object = dynamic_cast<QtShareServiceMsgBusProxy*>(view.pageObject(0));
        ASSERT_NE(object, nullptr);
        proxy = std::make_unique<ShareServiceMsgBusProxy>(&bus, *object);
        object->SetShareServiceInterface(proxy.get());
        ASSERT_EQ(bus.connect(), 0);
    }
    void TearDown() override {
        if (object)
            object->SetShareServiceInterface(nullptr);
        proxy.reset();
        bus.disconnect();
    }
    void share(const std::string& mediaJson) {
        view.eval(
            QString::fromStdString("KavroShareService.ProcessShareMedia(JSON.stringify([{\"shareType\":\"kavro\","
                                   "\"title\":\"T\",\"media\":" +
                                   mediaJson + "}]))"));
    }
    // The statuses so far: job id and "status error done/total".
    std::vector<std::pair<std::string, std::string>> statuses() {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& r : obs.matching(kStatus)) {
            PVMsgUploadStatus s;
            EXPECT_TRUE(ReadAs(r.payload, &s));
            out.emplace_back(s.getJobId(), std::to_string(s.getUploadStatus()) + " " +
                                               std::to_string(s.getUploadErrorState()) + " " +
                                               std::to_string(static_cast<long>(s.progress.getNumerator())) + "/" +
                                               std::to_string(static_cast<long>(s.progress.getDenominator())));
        }
        return out;
    }

    bool application = (pagetest::ensureApplication(), true);  // before the view
    kavro::testing::TempHome home;
    kavro::testing::TempDir dir;
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver obs{broker.port()};
    std::unique_ptr<ServiceProcess> analytics;
    std::unique_ptr<ServiceProcess> service;
    PVMsgBus bus{"halvane", "127.0.0.1", broker.port()};
    pagetest::TestHost host;
    pagetest::TestView view{&host};
    QtShareServiceMsgBusProxy* object = nullptr;
    std::unique_ptr<ShareServiceMsgBusProxy> proxy;
};

TEST_F(SharePage, AShareFinishesAfterPauseAndResumeAndCancelEndsTheNext) {
    struct stat st {};
    ASSERT_EQ(stat(dir.file("clip.mp4").c_str(), &st), 0);
    const std::string size = std::to_string(st.st_size);
    share("{\"kumi\":\"k1\",\"type\":\"video\",\"subtype\":\"clip\",\"path\":\"" + dir.file("clip.mp4") + "\"}");
    ASSERT_EQ(obs.waitFor(kStatus, 1).size(), 1u);
    view.eval("KavroShareService.PauseUploads()");
    ASSERT_EQ(obs.waitFor("kavro/share/status/shareServicePauseState", 1).size(), 1u);
    const size_t held = obs.matching(kStatus).size();
    EXPECT_EQ(obs.waitFor(kStatus, held + 1, 700).size(), held) << "pause holds the upload";
    view.eval("KavroShareService.ResumeUploads()");
    ASSERT_TRUE(kavro::testing::eventually([&] { return statuses().back().second == "2 0 " + size + "/" + size; }));
    const std::string first = statuses().front().first;
    for (const auto& s : statuses())
        EXPECT_EQ(s.first, first) << "one job id throughout";

    // A collection of two, cancelled by the page: it ends failed with the
    // stand-in's cancel code.
    share("[{\"kumi\":\"k2\",\"type\":\"video\",\"path\":\"" + dir.file("clip.mp4") +
          "\"},{\"kumi\":\"k3\","
          "\"type\":\"video\",\"path\":\"" +
          dir.file("clip.mp4") + "\"}]");
    ASSERT_TRUE(kavro::testing::eventually([&] { return statuses().back().first != first; }));
    view.eval("KavroShareService.CancelAllUploads()");
    ASSERT_TRUE(kavro::testing::eventually([&] { return statuses().back().second.rfind("4 1 ", 0) == 0; }));
    EXPECT_NE(statuses().back().first, first);

    // The media library's analytics client told the start and the finish of
    // the first share, and the failure of the cancelled one.
    const std::string events = home.home() + "/.local/share/com.Kavro.kavroapp/services/analytics/events.jsonl";
    EXPECT_TRUE(kavro::testing::eventually([&] {
        const auto r = kavro::testing::run(
            {"python3", "-c",
             "import json,sys\n"
             "l=[json.loads(t) for t in open(sys.argv[1])]\n"
             "print(sorted({x['sender'] for x in l}), sorted({x['payload']['event']['event_category'] for x in l}),"
             " [t for t in ('upload_start', 'upload_finish', 'upload_error')"
             " if t in {x['payload']['event']['event_type'] for x in l}])",
             events});
        return r.out == "['mediaanalytics'] ['media_library'] ['upload_start', 'upload_finish', 'upload_error']\n";
    })) << kavro::testing::readFile(events);
}

}  // namespace
