// "KavroExportService" against the stand-in exporter worker on a real
// broker: its signals followed with QSignalSpy (queued onto the GUI thread,
// as the page gets them), the files the worker writes (ffprobe), what stays
// retained (mosquitto_sub), a late "cancelled" of an earlier job, a broker
// restart in the middle of a job, teardown during a job, and the object on a
// real page in the web kit.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QtTest/QSignalSpy>
#include <QtWebKitWidgets/QWebFrame>
#include <QtWebKitWidgets/QWebPage>

#include <memory>

#include "BusTestSupport.h"
#include "WorkerTestSupport.h"
#include "kavro/proxies/qt/QtExportServiceMsgBusProxy.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/services/testing/ServiceProcess.h"

// The proxy's signals, re-emitted on the GUI thread (queued), where the spies
// read them.
class ExportSignals : public QObject {
    Q_OBJECT
public:
    // Each signal is chained to one of the same shape here. A queued connection posts the call to
    // the thread this object lives in, so it must be built on the GUI thread, and a spy's count
    // moves only once that thread has run its event loop.
    explicit ExportSignals(QtExportServiceMsgBusProxy* proxy) {
        connect(proxy, &QtExportServiceMsgBusProxy::ExportProgress, this, &ExportSignals::ExportProgress,
                Qt::QueuedConnection);
        connect(proxy, &QtExportServiceMsgBusProxy::ExportStart, this, &ExportSignals::ExportStart,
                Qt::QueuedConnection);
        connect(proxy, &QtExportServiceMsgBusProxy::ExportCancel, this, &ExportSignals::ExportCancel,
                Qt::QueuedConnection);
        connect(proxy, &QtExportServiceMsgBusProxy::ExportFinish, this, &ExportSignals::ExportFinish,
                Qt::QueuedConnection);
        connect(proxy, &QtExportServiceMsgBusProxy::ExportError, this, &ExportSignals::ExportError,
                Qt::QueuedConnection);
    }
signals:
    // The parameter order is what the spies record: at(0) of a progress entry is the numerator,
    // at(1) the denominator.
    void ExportProgress(double numerator, double denominator);
    void ExportStart();
    void ExportCancel();
    void ExportFinish();
    void ExportError();
};

namespace {

using kavro::services::testing::ServiceProcess;
using workertest::ExportRequest;

// Counts add up over a whole test and are not reset between jobs, so a test waits for totals: the
// second job's start is start.count() reaching 2.
struct Spies {
    explicit Spies(ExportSignals* s)
        : progress(s, &ExportSignals::ExportProgress),
          start(s, &ExportSignals::ExportStart),
          cancel(s, &ExportSignals::ExportCancel),
          finish(s, &ExportSignals::ExportFinish),
          error(s, &ExportSignals::ExportError) {}
    QSignalSpy progress, start, cancel, finish, error;
};

// Each test gets its own broker, directories and bus, while the source clip is made once for the
// suite. A test calls startService() and then makeProxy(), and drives the proxy directly. What
// happened is read from the spies, from the messages the peer heard and from the files in the
// output directory.
class ExportPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        clips = new kavro::testing::TempDir;
        ASSERT_TRUE(workertest::makeClip(clips->file("clip.mp4"), 1280, 720, 12));
    }
    static void TearDownTestSuite() {
        delete clips;
        clips = nullptr;
    }
    void SetUp() override {
        pagetest::ensureApplication();
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(peer.ok());
        // Subscribed before a service exists, so that the peer hears a job's messages from the
        // first one on; jobIds() works from what it heard.
        ASSERT_TRUE(peer.subscribe("kavro/exporter_worker/#"));
    }
    // Goes from the outside in: the forwarder hangs on the proxy and the proxy holds a pointer to
    // the bus, so each goes before what it uses. The service ends last, and only if the test
    // started one.
    void TearDown() override {
        signalsOf.reset();
        proxy.reset();
        bus.disconnect();
        if (service != nullptr && service->running()) {
            service->hangUp();
            EXPECT_EQ(service->waitForExit(), 0) << "a ThreadSanitizer report ends the service with 66";
        }
    }
    void startService(const std::vector<std::string>& args = {}) {
        service = std::make_unique<ServiceProcess>(EXPORTER_SERVICE, broker.port(), args);
        ASSERT_TRUE(service->started());
        // Without this wait a test could start an export before the worker is there to take it.
        ASSERT_TRUE(workertest::workerPresent(peer));
    }
    // The bus connects first, and the spies are in place before a test makes its first export
    // call, so no early signal is missed.
    void makeProxy() {
        ASSERT_EQ(bus.connect(), 0);
        proxy = std::make_unique<QtExportServiceMsgBusProxy>(nullptr, &bus);
        signalsOf = std::make_unique<ExportSignals>(proxy.get());
        spies = std::make_unique<Spies>(signalsOf.get());
    }
    // ffmpeg reading at the clip's own pace, for the jobs a test pauses: an
    // unloaded machine exports a clip in well under a second, before the
    // pause reaches the worker.
    std::string slowFfmpeg() {
        const std::string path = out.file("slow-ffmpeg");
        // The script puts -re ahead of the worker's own arguments, where ffmpeg takes it as an
        // option of the input that follows. "$@" keeps arguments with spaces whole, and exec
        // replaces the shell, so a signal sent to the process reaches ffmpeg itself.
        EXPECT_TRUE(kavro::testing::writeFile(path, "#!/bin/sh\nexec ffmpeg -re \"$@\"\n"));
        EXPECT_EQ(chmod(path.c_str(), 0755), 0);
        return path;
    }
    ExportRequest request(const std::string& name, double duration) {
        ExportRequest r;
        r.source = clips->file("clip.mp4");
        // Outputs go to the test's own directory, so a request named "clip.mp4" does not overwrite
        // the source of the same name.
        r.output = out.file(name);
        r.start = 0.5;
        r.duration = duration;
        return r;
    }
    static bool waitFor(QSignalSpy& spy, int n, int ms = 30000) {
        // At least n, not exactly n: two signals handled in one turn of the event loop would
        // otherwise step over the count and run into the timeout.
        return pagetest::waitFor([&] { return spy.count() >= n; }, ms);
    }
    std::vector<std::string> jobIds() { return workertest::workIds(peer); }
    // What stays retained of the worker's jobs (its presence record aside).
    std::map<std::string, std::string> retainedJobs() {
        auto found = workertest::retainedMessages(broker.port(), "kavro/exporter_worker/#");
        // The presence record belongs to the worker, not to a job, and stays while the worker
        // runs; left in, the map would not become empty.
        found.erase("kavro/exporter_worker/status/presence");
        return found;
    }
    bool exists(const std::string& path) {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    }

    static kavro::testing::TempDir* clips;
    kavro::testing::TempHome home;
    kavro::testing::TempDir out;
    // The order of the members matters: peer and bus read broker.port() in their initialisers, so
    // the broker must be declared above them.
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver peer{broker.port()};
    std::unique_ptr<ServiceProcess> service;
    PVMsgBus bus{"player", "127.0.0.1", broker.port()};
    std::unique_ptr<QtExportServiceMsgBusProxy> proxy;
    std::unique_ptr<ExportSignals> signalsOf;
    std::unique_ptr<Spies> spies;
};
kavro::testing::TempDir* ExportPage::clips = nullptr;

TEST_F(ExportPage, ExportsTheClipAndLeavesNothingRetained) {
    startService({"--zero-denominator"});
    makeProxy();
    const ExportRequest r = request("clip.mp4", 2);
    EXPECT_EQ(proxy->ExportMedia(QString::fromStdString(workertest::exportDescription(r))), 0);
    // 1 tells that a new job was begun; the same call answers 0 when it resumes a paused one, as
    // the later tests show.
    EXPECT_EQ(proxy->StartExport(), 1);
    ASSERT_TRUE(waitFor(spies->finish, 1));
    EXPECT_EQ(spies->start.count(), 1);
    EXPECT_EQ(spies->cancel.count() + spies->error.count(), 0);
    ASSERT_GE(spies->progress.count(), 2);
    const QList<QVariant> last = spies->progress.last();
    // The numerator ends at the requested duration, 2, while the zero denominator comes through
    // unchanged, so a page dividing the two has to allow for it.
    EXPECT_EQ(last.at(0).toDouble(), 2.0);
    EXPECT_EQ(last.at(1).toDouble(), 0.0);  // as the worker sent it
    // The job is over, so there is nothing to pause: 1, where a running job gives 0.
    EXPECT_EQ(proxy->PauseExport(), 1);

    auto video = kavro::testing::probeStream(r.output, "v:0");
    EXPECT_EQ(video["width"], "640");
    EXPECT_EQ(video["height"], "360");
    EXPECT_EQ(video["r_frame_rate"], "30000/1001");
    // One frame of tolerance: 1001 / 30000 is about 0.033 s, so 1.967 to 2.033 s passes.
    EXPECT_NEAR(std::stod(video["duration"]), 2.0, 1001.0 / 30000);
    ASSERT_TRUE(kavro::testing::eventually([&] { return retainedJobs().empty(); }));

    // The dispatcher saw the job with the export priority.
    const std::string state =
        kavro::testing::readFile(home.home() + "/.local/share/com.Kavro.kavroapp/services/exporter_worker/state.json");
    EXPECT_NE(state.find(jobIds().at(0)), std::string::npos);
    // The text searched for includes the tab after the colon, so the check depends on the layout
    // the state file is printed in.
    EXPECT_NE(state.find("\"priority\":\t100"), std::string::npos) << state;
}

TEST_F(ExportPage, ACancelledJobsLateStatusDoesNotEndTheNextOne) {
    // The worker holds each "cancelled" back until the next job has begun.
    startService({"--stale-status", "--ffmpeg", slowFfmpeg()});
    makeProxy();
    proxy->ExportMedia(QString::fromStdString(workertest::exportDescription(request("late.mp4", 4))));
    proxy->StartExport();
    ASSERT_TRUE(waitFor(spies->start, 1));
    EXPECT_EQ(proxy->CancelExport(), 0);
    // ExportMedia is not called again: the description set before the first start serves the
    // second job too, and both write late.mp4.
    EXPECT_EQ(proxy->StartExport(), 1);
    ASSERT_TRUE(waitFor(spies->start, 2));
    // The first job's "cancelled" has come once the client cleared it.
    const std::string first = jobIds().at(0);
    ASSERT_TRUE(kavro::testing::eventually(
        [&] { return workertest::retainedMessages(broker.port(), "kavro/exporter_worker/" + first + "/#").empty(); }));
    // The second job is still the page's: it pauses, resumes and finishes.
    EXPECT_EQ(proxy->PauseExport(), 0);
    EXPECT_EQ(proxy->StartExport(), 0);
    ASSERT_TRUE(waitFor(spies->finish, 1, 60000));
    // Zero over both jobs: the first one's late "cancelled" is cleared from the broker without
    // being passed on to the page.
    EXPECT_EQ(spies->cancel.count(), 0);
    EXPECT_TRUE(exists(out.file("late.mp4")));
    ASSERT_TRUE(kavro::testing::eventually([&] { return retainedJobs().empty(); }));
}

TEST_F(ExportPage, CancelAndErrorReachThePage) {
    startService();
    makeProxy();
    proxy->ExportMedia(QString::fromStdString(workertest::exportDescription(request("cancelled.mp4", 10))));
    proxy->StartExport();
    ASSERT_TRUE(waitFor(spies->start, 1));
    EXPECT_EQ(proxy->CancelExport(), 0);
    // The first cancel already gave the job up, so the second finds none, even though the cancel
    // signal may not have arrived yet.
    EXPECT_EQ(proxy->CancelExport(), 1);
    ASSERT_TRUE(waitFor(spies->cancel, 1));
    EXPECT_FALSE(exists(out.file("cancelled.mp4")));
    ASSERT_TRUE(kavro::testing::eventually([&] { return retainedJobs().empty(); }));

    EXPECT_EQ(proxy->ExportMedia(""), 2);
    // An empty description is refused with 2, yet the start still answers 1; the failure reaches
    // the page as the error signal.
    EXPECT_EQ(proxy->StartExport(), 1);
    ASSERT_TRUE(waitFor(spies->error, 1));
    ASSERT_TRUE(kavro::testing::eventually([&] { return retainedJobs().empty(); }));
}

TEST_F(ExportPage, AJobGoesOnAcrossABrokerRestart) {
    startService({"--ffmpeg", slowFfmpeg()});
    makeProxy();
    const ExportRequest r = request("restart.mp4", 4);
    proxy->ExportMedia(QString::fromStdString(workertest::exportDescription(r)));
    proxy->StartExport();
    ASSERT_TRUE(waitFor(spies->start, 1));
    // Paused, so that the job cannot finish while the broker is away.
    EXPECT_EQ(proxy->PauseExport(), 0);

    broker.stop();
    // The loss must be seen first. Otherwise connected() could still be true from the old
    // connection, and the wait after the restart would pass at once.
    ASSERT_TRUE(pagetest::waitFor([&] { return !bus.connected(); }));
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(pagetest::waitFor([&] { return bus.connected(); }, 15000));
    bustest::MqttObserver after(broker.port());
    ASSERT_TRUE(after.subscribe("kavro/exporter_worker/status/presence"));
    ASSERT_TRUE(workertest::workerPresent(after));
    ASSERT_TRUE(bustest::syncWith(bus, after));

    EXPECT_EQ(proxy->StartExport(), 0);  // resumes
    ASSERT_TRUE(waitFor(spies->finish, 1, 60000));
    EXPECT_NEAR(std::stod(kavro::testing::probeStream(r.output, "v:0")["duration"]), 4.0, 1001.0 / 30000);
}

TEST_F(ExportPage, DestroyingTheObjectCancelsItsJob) {
    startService();
    makeProxy();
    proxy->ExportMedia(QString::fromStdString(workertest::exportDescription(request("gone.mp4", 10))));
    proxy->StartExport();
    ASSERT_TRUE(waitFor(spies->start, 1));
    // Taken while the job runs, since the topics checked after the proxy is gone are built from
    // it.
    const std::string id = jobIds().at(0);
    signalsOf.reset();
    proxy.reset();
    // The worker got the cancel and ended the job; nobody is left to clear
    // the retained cancel.
    ASSERT_TRUE(kavro::testing::eventually([&] {
        return peer.matching(workertest::jobTopic(id, "status/jobStatus")).size() >= 2 && !exists(out.file("gone.mp4"));
    }));
    EXPECT_EQ(retainedJobs().count(workertest::jobTopic(id, "command/cancel")), 1u);
}

// No service is started here: the answers come from the object itself, with no worker on the bus.
// They match the C++ calls, 2 for an empty description and 1 for a pause or cancel without a job,
// and eval gives them as text.
TEST_F(ExportPage, OnThePage) {
    ASSERT_EQ(bus.connect(), 0);
    pagetest::TestHost host;
    pagetest::TestView view(&host);
    view.addPageObject([&](QWebFrame* frame) { return new QtExportServiceMsgBusProxy(frame, &bus); });
    std::map<QString, QString> roots = {{QStringLiteral("qrc-desktop"), QStringLiteral("qrc:")}};
    view.loadUi(roots);
    ASSERT_TRUE(pagetest::waitFor([&] { return view.eval("document.readyState") == "complete"; }));
    EXPECT_EQ(view.eval("typeof KavroExportService.ExportProgress.connect"), "function");
    EXPECT_EQ(view.eval("KavroExportService.ExportMedia('')"), "2");
    EXPECT_EQ(view.eval("KavroExportService.PauseExport()"), "1");
    EXPECT_EQ(view.eval("KavroExportService.CancelExport()"), "1");
}

}  // namespace

#include "export_page_test.moc"
