// The plain export-service proxy on a real mosquitto broker, with a plain
// libmosquitto client in the exporter worker's place: the commands it
// receives, the events the proxy passes on, one job at a time, and the
// teardown while the worker is still talking.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WorkerTestSupport.h"
#include "kavro/proxies/ExportServiceMsgBusProxy.h"
#include "kavro/messages/worker/PVMsgWorker.h"

namespace {

using bustest::MqttObserver;
using workertest::jobTopic;
using workertest::retainedMessages;
using workertest::statusText;

// The callback's calls as words: "progress n/d", "start", "cancel",
// "finish", "error".
class RecordingExport : public ExportServiceCallback {
public:
    // std::to_string writes six decimals, so 1.5 of 0 is recorded as "progress 1.500000/0.000000".
    void onExportProgress(double n, double d) override {
        add("progress " + std::to_string(n) + "/" + std::to_string(d));
    }
    void onExportStart() override { add("start"); }
    void onExportCancel() override { add("cancel"); }
    void onExportFinish() override { add("finish"); }
    void onExportError() override { add("error"); }

    // Copies under the lock, since events may arrive while a test is polling.
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    void add(std::string call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

class ExportProxy : public ::testing::Test {
protected:
    // The worker subscribes before a proxy exists, so it misses no command. The bus is connected
    // before the proxy is made, and settle() comes last so that the test body starts with the
    // connections in step.
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(worker.ok());
        ASSERT_TRUE(worker.subscribe("kavro/exporter_worker/#"));
        ASSERT_EQ(bus.connect(), 0);
        proxy = std::make_unique<ExportServiceMsgBusProxy>(&bus, &events);
        settle();
    }
    // The proxy goes first: it holds plain pointers to the bus and the events, and destroying it
    // sends a cancel for a running job, which needs a bus that is still connected.
    void TearDown() override {
        proxy.reset();
        bus.disconnect();
    }

    // A failed assertion inside a helper ends the helper and marks the test as failed, but the
    // calling test runs on.
    void settle() { ASSERT_TRUE(bustest::syncWith(bus, worker)); }
    // The job id of the n-th work the worker received (from 1).
    std::string workId(size_t n) {
        // Every poll refills ids, so the list read after the wait is the latest one. On a timeout
        // the result is an empty string, which the caller can check, instead of an index past the
        // end.
        std::vector<std::string> ids;
        bustest::waitUntil([&] { return (ids = workertest::workIds(worker)).size() >= n; });
        return ids.size() >= n ? ids[n - 1] : std::string();
    }
    // Sends a status as a retained message with the closing zero byte. In these tests 2 leads to
    // "start", 0 to "finish", 1 to "cancel" and 3 to "error", while 7 leads to nothing.
    void report(const std::string& jobId, int status) {
        ASSERT_TRUE(
            worker.publish(jobTopic(jobId, "status/jobStatus"), statusText(status) + std::string(1, '\0'), 2, true));
    }
    // Waits for enough calls and then compares the whole list. The record is not cleared between
    // steps, so callers pass everything since the start of the test and an unexpected earlier call
    // makes a later step fail.
    bool callsAre(const std::vector<std::string>& expected) {
        return bustest::waitUntil([&] { return events.calls().size() >= expected.size(); }) &&
               events.calls() == expected;
    }
    // Takes the word after the last slash, so a topic ending in "command/pause" gives "pause".
    // Empty payloads are skipped because in MQTT they delete a retained message and are no
    // command. It looks at what has already arrived, so callers run settle() first.
    std::vector<std::string> commandsOf(const std::string& jobId) {
        std::vector<std::string> commands;
        for (const auto& r : worker.matching(jobTopic(jobId, "command/+"))) {
            if (!r.payload.empty()) {
                commands.push_back(r.topic.substr(r.topic.rfind('/') + 1));
            }
        }
        return commands;
    }

    // The worker and the bus read the broker's port as they are built, so the broker has to be
    // declared before them.
    kavro::testing::MosquittoBroker broker;
    MqttObserver worker{broker.port()};
    PVMsgBus bus{"player", "127.0.0.1", broker.port()};
    RecordingExport events;
    std::unique_ptr<ExportServiceMsgBusProxy> proxy;
};

TEST_F(ExportProxy, OneJobFromStartToFinish) {
    EXPECT_EQ(proxy->PauseExport(), ExportServiceMsgBusProxy::kExportNoJob);
    EXPECT_EQ(proxy->CancelExport(), ExportServiceMsgBusProxy::kExportNoJob);
    // This hands over the description; the job itself begins with StartExport, which is why the
    // worker's first message is looked for after that call.
    EXPECT_EQ(proxy->ExportMedia(R"({"export_file_path":"/e.mp4"})"), ExportServiceMsgBusProxy::kExportOk);
    EXPECT_EQ(proxy->StartExport(), ExportServiceMsgBusProxy::kExportStarted);
    const std::string id = workId(1);
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(proxy->currentJobId(), id);
    const auto work = worker.matching(jobTopic(id, "command/doWork"));
    // The description travels as a string inside the message, with its quotes escaped, and not as
    // a nested object.
    EXPECT_EQ(msgtest::jsonPairs(work[0].payload), R"([["msgGUID","Worker::PVMsgDoWork"],["sender","player"],)"
                                                   R"(["payload","{\"export_file_path\":\"/e.mp4\"}"]])");

    report(id, 2);
    ASSERT_TRUE(worker.publish(jobTopic(id, "status/progress"),
                               R"({"progress":{"numerator":1.5,"denominator":0}})" + std::string(1, '\0')));
    // A denominator of 0 is passed on as it is; dividing is left to the callback.
    ASSERT_TRUE(callsAre({"start", "progress 1.500000/0.000000"}));
    // Pause, and a second start resumes.
    EXPECT_EQ(proxy->PauseExport(), ExportServiceMsgBusProxy::kExportOk);
    // The same call has two results: kExportStarted for a new job, and kExportOk here, where it
    // resumes the paused one.
    EXPECT_EQ(proxy->StartExport(), ExportServiceMsgBusProxy::kExportOk);
    report(id, 7);  // unknown: nothing, the job stays
    report(id, 0);
    ASSERT_TRUE(callsAre({"start", "progress 1.500000/0.000000", "finish"}));
    // Status 0 ended the job, so there is no id left and a pause is refused again.
    EXPECT_EQ(proxy->currentJobId(), "");
    EXPECT_EQ(proxy->PauseExport(), ExportServiceMsgBusProxy::kExportNoJob);
    settle();
    EXPECT_EQ(commandsOf(id), (std::vector<std::string>{"doWork", "pause", "resume"}));

    // The description stays: another start runs it again; an error ends it.
    EXPECT_EQ(proxy->StartExport(), ExportServiceMsgBusProxy::kExportStarted);
    // workId counts over all jobs the worker has seen, so the second start is number 2 even though
    // the first job is over.
    const std::string again = workId(2);
    EXPECT_NE(again, id);
    report(again, 3);
    ASSERT_TRUE(callsAre({"start", "progress 1.500000/0.000000", "finish", "error"}));
}

TEST_F(ExportProxy, EmptyDescriptionStillStartsAJob) {
    // The result reports the empty description, yet the start below still succeeds and the worker
    // gets an empty payload.
    EXPECT_EQ(proxy->ExportMedia(""), ExportServiceMsgBusProxy::kExportEmptyRequest);
    EXPECT_EQ(proxy->StartExport(), ExportServiceMsgBusProxy::kExportStarted);
    const std::string id = workId(1);
    EXPECT_EQ(msgtest::jsonPairs(worker.matching(jobTopic(id, "command/doWork"))[0].payload),
              R"([["msgGUID","Worker::PVMsgDoWork"],["sender","player"],["payload",""]])");
    // A new description cancels the running job first.
    EXPECT_EQ(proxy->ExportMedia("{}"), ExportServiceMsgBusProxy::kExportOk);
    EXPECT_EQ(proxy->currentJobId(), "");
    settle();
    EXPECT_EQ(commandsOf(id), (std::vector<std::string>{"doWork", "cancel"}));
}

TEST_F(ExportProxy, LateStatusOfACancelledJobLeavesTheNewJobAlone) {
    proxy->ExportMedia("{}");
    proxy->StartExport();
    const std::string old = workId(1);
    report(old, 2);
    // Makes sure the old job was reported as running before it is cancelled, so the single "start"
    // in the lists below belongs to it.
    ASSERT_TRUE(callsAre({"start"}));
    EXPECT_EQ(proxy->CancelExport(), ExportServiceMsgBusProxy::kExportOk);
    EXPECT_EQ(proxy->StartExport(), ExportServiceMsgBusProxy::kExportStarted);
    const std::string current = workId(2);
    report(current, 2);
    ASSERT_TRUE(callsAre({"start", "start"}));

    // The old job's "cancelled" and progress come late: the page is not told,
    // and the new job is still the current one.
    ASSERT_TRUE(worker.publish(jobTopic(old, "status/progress"),
                               R"({"progress":{"numerator":9,"denominator":10}})" + std::string(1, '\0')));
    report(old, 1);
    // The late status was retained, so it stays on the broker until someone clears it. Once
    // nothing is left under the old job, that status has been dealt with, and the check for no new
    // event is meaningful.
    ASSERT_TRUE(bustest::waitUntil([&] { return retainedMessages(broker.port(), jobTopic(old, "#")).empty(); }));
    settle();
    EXPECT_EQ(events.calls(), (std::vector<std::string>{"start", "start"}));
    EXPECT_EQ(proxy->currentJobId(), current);
    EXPECT_EQ(proxy->PauseExport(), ExportServiceMsgBusProxy::kExportOk);
    EXPECT_EQ(proxy->CancelExport(), ExportServiceMsgBusProxy::kExportOk);
    settle();
    EXPECT_EQ(commandsOf(current), (std::vector<std::string>{"doWork", "pause", "cancel"}));

    // With no job current, a cancelled job's late "cancelled" still reaches
    // the page.
    report(current, 1);
    ASSERT_TRUE(callsAre({"start", "start", "cancel"}));
}

TEST_F(ExportProxy, DestroyingTheProxyCancelsItsJob) {
    proxy->ExportMedia("{}");
    proxy->StartExport();
    const std::string id = workId(1);
    proxy.reset();
    // The cancel command is retained, so it can still be read from the broker after its sender is
    // gone.
    EXPECT_TRUE(bustest::waitUntil(
        [&] { return retainedMessages(broker.port(), jobTopic(id, "#")).count(jobTopic(id, "command/cancel")) == 1; },
        10000));
}

TEST_F(ExportProxy, DestroyedWhileTheWorkerAnswers) {
    // Statuses and progress keep coming while the proxy cancels and goes
    // away; no event may reach it (or its callback) half destroyed.
    for (int round = 0; round < 5; ++round) {
        RecordingExport local;
        auto owned = std::make_unique<ExportServiceMsgBusProxy>(&bus, &local);
        owned->ExportMedia("{}");
        owned->StartExport();
        // Taken from the proxy, since workId(1) would return the job of the first round in later
        // rounds.
        const std::string id = owned->currentJobId();
        settle();
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            const std::string progress = R"({"progress":{"numerator":1,"denominator":2}})" + std::string(1, '\0');
            const std::string cancelled = statusText(1) + std::string(1, '\0');
            while (!stop) {
                // QoS 0 needs no acknowledgement, which keeps the stream dense.
                worker.publish(jobTopic(id, "status/progress"), progress, 0);
                worker.publish(jobTopic(id, "status/jobStatus"), cancelled, 0);
            }
        });
        // One event has to arrive first; otherwise the proxy could be gone before the stream
        // reaches it.
        ASSERT_TRUE(bustest::waitUntil([&] { return !local.calls().empty(); }));
        // Destroyed while the thread is still publishing, which is the point of the test. The
        // thread is joined before the round ends because it uses stop and id by reference.
        owned.reset();
        stop = true;
        flood.join();
    }
}

}  // namespace
