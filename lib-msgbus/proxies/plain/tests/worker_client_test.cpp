// The worker-job client on a real mosquitto broker, with a plain
// libmosquitto client in the worker's place: what it publishes (read by
// Python's json), what stays retained (mosquitto_sub --retained-only), the
// statuses and progress it hands over, and its subscriptions across a
// broker restart.
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "WorkerTestSupport.h"
#include "kavro/proxies/PVMsgBusClientWorkerManager.h"

namespace {

using bustest::MqttObserver;
using workertest::jobTopic;
using workertest::RecordingCallback;
using workertest::retainedMessages;
using workertest::statusText;

class WorkerClient : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(worker.ok());
        ASSERT_TRUE(worker.subscribe("kavro/exporter_worker/#"));
        ASSERT_TRUE(worker.subscribe("kavro/jobDispatcher/#"));
        client.init(nullptr, "");
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, worker));
    }
    void TearDown() override {
        client.disconnect();
        bus.disconnect();
    }

    // The worker's answer, as it sends it (text and NUL), retained.
    void report(const std::string& jobId, int status) {
        ASSERT_TRUE(
            worker.publish(jobTopic(jobId, "status/jobStatus"), statusText(status) + std::string(1, '\0'), 2, true));
    }
    std::map<std::string, std::string> retained() { return retainedMessages(broker.port(), "kavro/#"); }
    // The job's retained messages, the presence records left out.
    std::map<std::string, std::string> retainedOf(const std::string& jobId) {
        return retainedMessages(broker.port(), "kavro/exporter_worker/" + jobId + "/#");
    }
    // Returns once the client has handled everything sent before.
    void settle() { ASSERT_TRUE(bustest::syncWith(bus, worker)); }

    kavro::testing::MosquittoBroker broker;
    MqttObserver worker{broker.port()};
    PVMsgBus bus{"player", "127.0.0.1", broker.port()};
    PVMsgBusClientWorkerManager client{&bus, "player"};
    RecordingCallback callback;
};

TEST_F(WorkerClient, StartDispatchesAndSendsTheWorkRetained) {
    const std::string id = client.startJob("exporter_worker", R"({"export_file_path":"/x.mp4"})", "doWork", 100);
    ASSERT_TRUE(std::regex_match(id, std::regex("0x[0-9a-f]+_[0-9]+"))) << id;

    const auto dispatch = worker.waitFor("kavro/jobDispatcher/command/dispatch", 1);
    ASSERT_EQ(dispatch.size(), 1u);
    EXPECT_FALSE(dispatch[0].retain);
    EXPECT_EQ(dispatch[0].qos, 2);
    EXPECT_EQ(msgtest::jsonPairs(dispatch[0].payload),
              R"([["msgGUID","Worker::PVMsgJobDispatch"],["sender","player"],["component","exporter_worker"],)"
              R"(["jobId",")" +
                  id + R"("],["priority",100]])");

    const auto found = retained();
    ASSERT_EQ(found.count(jobTopic(id, "command/doWork")), 1u);
    EXPECT_EQ(msgtest::jsonPairs(found.at(jobTopic(id, "command/doWork"))),
              R"([["msgGUID","Worker::PVMsgDoWork"],["sender","player"],)"
              R"(["payload","{\"export_file_path\":\"/x.mp4\"}"]])");
    EXPECT_EQ(found.count("kavro/jobDispatcher/command/dispatch"), 0u);
}

TEST_F(WorkerClient, JobIdsOfOneClientAndOfTwoClientsDiffer) {
    PVMsgBusClientWorkerManager other(&bus, "player");
    other.init(nullptr, "");
    const std::string a = client.startJob("exporter_worker", "", "doWork", 50);
    const std::string b = client.startJob("exporter_worker", "", "doWork", 50);
    const std::string c = other.startJob("exporter_worker", "", "doWork", 50);
    EXPECT_NE(a, b);
    // Same counter step, different address.
    EXPECT_EQ(a.substr(0, a.find('_')), b.substr(0, b.find('_')));
    EXPECT_NE(a.substr(0, a.find('_')), c.substr(0, c.find('_')));
    EXPECT_EQ(std::stoull(b.substr(b.find('_') + 1)), std::stoull(a.substr(a.find('_') + 1)) + 1);
    other.disconnect();
}

TEST_F(WorkerClient, CommandsGoOnlyToJobsItStarted) {
    EXPECT_EQ(client.cancelJob("0x1_5"), PVMsgBusClientWorkerManager::kWorkerUnknownJob);
    EXPECT_EQ(client.pauseJob(""), PVMsgBusClientWorkerManager::kWorkerUnknownJob);
    EXPECT_EQ(client.resumeJob("nobody"), PVMsgBusClientWorkerManager::kWorkerUnknownJob);
    settle();
    EXPECT_TRUE(worker.matching("kavro/exporter_worker/#").empty());

    const std::string id = client.startJob("exporter_worker", "{}", "doWork", 100);
    EXPECT_EQ(client.pauseJob(id), 0);
    EXPECT_EQ(client.resumeJob(id), 0);
    EXPECT_EQ(client.cancelJob(id), 0);
    const auto sent = worker.waitFor(jobTopic(id, "command/+"), 4);
    ASSERT_EQ(sent.size(), 4u);
    const char* commands[] = {"doWork", "pause", "resume", "cancel"};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(commands[i]);
        EXPECT_EQ(sent[i].topic, jobTopic(id, std::string("command/") + commands[i]));
        EXPECT_EQ(sent[i].qos, 2);
    }
    EXPECT_EQ(msgtest::jsonPairs(sent[1].payload), R"([["msgGUID","Worker::PVMsgPauseWork"],["sender","player"]])");
    EXPECT_EQ(msgtest::jsonPairs(sent[3].payload), R"([["msgGUID","Worker::PVMsgCancelWork"],["sender","player"]])");
    // Work and cancel are kept for a worker that comes later; pause and
    // resume are not.
    const auto found = retainedOf(id);
    EXPECT_EQ(found.size(), 2u);
    EXPECT_EQ(found.count(jobTopic(id, "command/doWork")), 1u);
    EXPECT_EQ(found.count(jobTopic(id, "command/cancel")), 1u);
}

TEST_F(WorkerClient, EndedJobsLeaveNothingRetained) {
    struct Case {
        const char* name;
        bool cancel;
        int end;
    };
    for (const Case& c : std::vector<Case>{{"success", false, 0},
                                           {"cancelled", true, 1},
                                           {"error", false, 3},
                                           // A job that ends otherwise after a cancel went out.
                                           {"success after a cancel", true, 0},
                                           {"error after a cancel", true, 3}}) {
        SCOPED_TRACE(c.name);
        const std::string id = client.startJob("exporter_worker", "{}", "doWork", 100);
        client.registerCallbacks(id, &callback);
        settle();
        const size_t before = callback.events().size();
        report(id, 2);
        ASSERT_TRUE(callback.waitFor(before + 1));
        if (c.cancel) {
            ASSERT_EQ(client.cancelJob(id), 0);
        }
        report(id, c.end);
        ASSERT_TRUE(callback.waitFor(before + 2));
        // The callback hears the end before the client clears the job's
        // topics, so the broker is asked until they are gone.
        EXPECT_TRUE(bustest::waitUntil([&] { return retainedOf(id).empty(); }, 10000));
        // Nothing was sent on the cancel topic of a job nobody cancelled
        // (clearing it would be an empty publish there).
        if (!c.cancel) {
            EXPECT_TRUE(worker.matching(jobTopic(id, "command/cancel")).empty());
        }
        // The job is forgotten: later statuses and commands find nothing.
        report(id, 2);
        settle();
        EXPECT_EQ(callback.events().size(), before + 2);
        EXPECT_EQ(client.cancelJob(id), PVMsgBusClientWorkerManager::kWorkerUnknownJob);
        const auto events = callback.events();
        EXPECT_EQ(events[before].status, 2);
        EXPECT_EQ(events[before + 1].status, c.end);
        EXPECT_EQ(events[before + 1].jobId, id);
        worker.clear();
    }
}

TEST_F(WorkerClient, StatusesAndProgressReachTheCallbackAsSent) {
    const std::string id = client.startJob("exporter_worker", "{}", "doWork", 100);
    // A status sent before the client subscribed waits retained.
    report(id, 2);
    client.registerCallbacks(id, &callback);
    ASSERT_TRUE(callback.waitFor(1));

    // Texts written by hand, published by mosquitto_pub as they stand.
    const std::string progress = jobTopic(id, "status/progress");
    const std::string status = jobTopic(id, "status/jobStatus");
    ASSERT_TRUE(msgtest::mosquittoPub(broker.port(), progress,
                                      R"({"msgGUID":"Worker::PVMsgProgressStatus","progress":)"
                                      R"({"numerator":0.1,"denominator":0}})"));
    ASSERT_TRUE(msgtest::mosquittoPub(broker.port(), progress,
                                      R"({"progress":{"numerator":12.345678901234567,"denominator":30.03}})"));
    // Dropped: not parsing, another class, another topic under the job.
    for (const std::string& text :
         {std::string("{\"msgGUID\":\"Worker::PVMsgProgressStatus\",\"progress\":"), std::string("[]"),
          std::string(R"({"msgGUID":"Worker::PVMsgJobStatus","jobStatus":0})")}) {
        ASSERT_TRUE(msgtest::mosquittoPub(broker.port(), progress, text));
    }
    ASSERT_TRUE(msgtest::mosquittoPub(broker.port(), status, R"({"msgGUID":"Worker::PVMsgProgressStatus"})"));
    ASSERT_TRUE(msgtest::mosquittoPub(broker.port(), status, "\x01\x02"));
    ASSERT_TRUE(msgtest::mosquittoPub(broker.port(), jobTopic(id, "status/other"), statusText(0)));
    // Outside the table: kept.
    ASSERT_TRUE(msgtest::mosquittoPub(broker.port(), status, statusText(7)));
    ASSERT_TRUE(msgtest::mosquittoPub(broker.port(), status, R"({"sender":"w"})"));
    ASSERT_TRUE(callback.waitFor(5));
    settle();

    const auto events = callback.events();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].status, 2);
    EXPECT_TRUE(events[1].progress);
    EXPECT_EQ(events[1].numerator, 0.1);
    EXPECT_EQ(events[1].denominator, 0.0);
    EXPECT_EQ(events[2].numerator, 12.345678901234567);
    EXPECT_EQ(events[2].denominator, 30.03);
    EXPECT_EQ(events[3].status, 7);
    // A status text without "jobStatus" reads as 0 and ends the job.
    EXPECT_EQ(events[4].status, 0);
    EXPECT_EQ(client.pauseJob(id), PVMsgBusClientWorkerManager::kWorkerUnknownJob);
}

TEST_F(WorkerClient, UnregisteredJobsAreIgnoredAndNotRenewedAfterAReconnection) {
    const std::string kept = client.startJob("exporter_worker", "{}", "doWork", 100);
    const std::string dropped = client.startJob("exporter_worker", "{}", "doWork", 100);
    client.registerCallbacks(kept, &callback);
    client.registerCallbacks(dropped, &callback);
    EXPECT_EQ(client.unregisterCallbacks(dropped), 0);
    EXPECT_EQ(client.unregisterCallbacks(dropped), -1);
    settle();
    report(dropped, 2);
    settle();
    EXPECT_TRUE(callback.events().empty());

    broker.stop();
    ASSERT_TRUE(bustest::waitUntil([&] { return !bus.connected(); }));
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(bustest::waitUntil([&] { return bus.connected(); }, 15000));
    const std::string keptFilter = PVMsgBusClientWorkerManager::createTopicString("exporter_worker", kept, "#");
    ASSERT_TRUE(bustest::waitUntil([&] {
        for (const auto& s : client.getSubscriptions()) {
            if (s.mTopic == keptFilter) {
                return s.mActive;
            }
        }
        return false;
    }));
    const auto subscriptions = client.getSubscriptions();
    ASSERT_EQ(subscriptions.size(), 1u);
    EXPECT_EQ(subscriptions[0].mTopic, keptFilter);

    MqttObserver after(broker.port());
    ASSERT_TRUE(bustest::syncWith(bus, after));
    ASSERT_TRUE(after.publish(jobTopic(kept, "status/jobStatus"), statusText(0) + std::string(1, '\0'), 2, true));
    ASSERT_TRUE(callback.waitFor(1));
    EXPECT_EQ(callback.events()[0].jobId, kept);
    EXPECT_EQ(callback.events()[0].status, 0);
    // The dropped job still answers commands (its records stay).
    EXPECT_EQ(client.pauseJob(dropped), 0);
}

TEST_F(WorkerClient, DestroyedWhileStatusesArrive) {
    // The worker floods a job with progress while its client goes away: the
    // event thread stops before the client's records do.
    for (int round = 0; round < 5; ++round) {
        auto owned = std::make_unique<PVMsgBusClientWorkerManager>(&bus, "player");
        owned->init(nullptr, "");
        RecordingCallback events;
        const std::string id = owned->startJob("exporter_worker", "{}", "doWork", 100);
        owned->registerCallbacks(id, &events);
        settle();
        std::atomic<bool> stop{false};
        std::thread flood([&] {
            const std::string text = R"({"progress":{"numerator":1,"denominator":2}})" + std::string(1, '\0');
            while (!stop) {
                worker.publish(jobTopic(id, "status/progress"), text, 0);
            }
        });
        ASSERT_TRUE(events.waitFor(1));
        owned.reset();
        stop = true;
        flood.join();
    }
}

}  // namespace
