// The sync stand-in on a real broker: the states of each download in order,
// pause holding a download until resume, a failing download, a check that
// finds nothing, and the media service told of each finished item. Requests
// and states are the sync messages themselves.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/messages/media/PVMsgMediaAdd.h"
#include "kavro/messages/media/PVSerializableMedia.h"
#include "kavro/messages/sync/PVMsgSyncService.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/services/testing/Wire.h"
#include "kavro/testing/Support.h"

namespace {

using namespace PVMessageBus::SyncMsgs;
using kavro::services::testing::ReadAs;
using kavro::services::testing::ServiceProcess;
using kavro::services::testing::Wire;

const char kState[] = "kavro/sync/status/state";

// "kumi state progress error" for each state received so far.
std::vector<std::string> states(bustest::MqttObserver& obs) {
    std::vector<std::string> out;
    for (const auto& r : obs.matching(kState)) {
        PVMsgMediaSyncUpdate u;
        EXPECT_TRUE(ReadAs(r.payload, &u));
        char line[128];
        snprintf(line, sizeof line, "%s %d %.2f %d", u.kumi.getVal().c_str(), u.syncStatus.getVal(),
                 u.progress.getVal(), u.errorNumber.getVal());
        out.push_back(line);
    }
    return out;
}

class SyncService : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        ASSERT_TRUE(obs.subscribe(kState));
        ASSERT_TRUE(obs.subscribe("kavro/media/command/mediaadd"));
        ASSERT_TRUE(obs.subscribe("kavro/sync/status/presence"));
    }
    void start(std::vector<std::string> args) {
        svc = std::make_unique<ServiceProcess>(SYNC_SERVICE, broker.port(), args);
        ASSERT_TRUE(svc->started());
        ASSERT_TRUE(kavro::testing::eventually([&] {
            const auto p = obs.matching("kavro/sync/status/presence");
            return !p.empty() && p.back().payload.find("true") != std::string::npos;
        }));
    }
    void download(const std::vector<std::string>& kumis) {
        PVMsgDownloadCloudMedia m;
        for (const auto& k : kumis)
            m.kumis.push_back(k);
        m.SetPriority(1);
        ASSERT_TRUE(obs.publish(m.Topic(), Wire(m)));
    }
    void control(int value) {
        PVMsgControlSync m;
        m.Control.setVal(value);
        ASSERT_TRUE(obs.publish(m.Topic(), Wire(m)));
    }
    // The kumis the media service was told are home, in order.
    std::vector<std::string> madeLocal() {
        std::vector<std::string> out;
        for (const auto& r : obs.matching("kavro/media/command/mediaadd")) {
            PVMessageBus::MediaService::PVMsgUpdateMediaReq u;
            EXPECT_TRUE(ReadAs(r.payload, &u));
            EXPECT_EQ(u.SyncStatus(), PVMessageBus::MediaSyncLocal | PVMessageBus::MediaSyncUploaded);
            out.push_back(u.kumi.getVal());
        }
        return out;
    }

    kavro::testing::TempHome home;
    kavro::testing::MosquittoBroker broker;
    bustest::MqttObserver obs{broker.port()};
    std::unique_ptr<ServiceProcess> svc;
};

TEST_F(SyncService, DownloadsReportTheirStatesInOrderAndFailuresStop) {
    start({"--step-ms", "20", "--fail-downloads", "BAD"});
    download({"K1", "BAD", "K2"});
    ASSERT_EQ(obs.waitFor(kState, 16).size(), 16u);
    EXPECT_EQ(states(obs),
              (std::vector<std::string>{"K1 1 0.00 0", "BAD 1 0.00 0", "K2 1 0.00 0",  // queued
                                        "K1 2 0.00 0", "K1 2 0.25 0", "K1 2 0.50 0", "K1 2 0.75 0",
                                        "K1 3 1.00 0",                                   // done
                                        "BAD 2 0.00 0", "BAD 2 0.25 0", "BAD 4 0.50 1",  // failed
                                        "K2 2 0.00 0", "K2 2 0.25 0", "K2 2 0.50 0", "K2 2 0.75 0", "K2 3 1.00 0"}));
    ASSERT_EQ(obs.waitFor("kavro/media/command/mediaadd", 2).size(), 2u);
    EXPECT_EQ(madeLocal(), (std::vector<std::string>{"K1", "K2"}));

    // A check finds nothing new; an empty download request queues nothing.
    PVMsgCheckCloudMedia check;
    ASSERT_TRUE(obs.publish(check.Topic(), Wire(check)));
    download({});
    EXPECT_EQ(obs.waitFor(kState, 17, 500).size(), 16u);
    ASSERT_TRUE(obs.publish("kavro/sync/command/quit", std::string("quit", 5)));
    EXPECT_EQ(svc->waitForExit(), 0);
}

TEST_F(SyncService, PauseHoldsADownloadUntilResume) {
    start({"--step-ms", "600"});
    download({"K"});
    ASSERT_EQ(obs.waitFor(kState, 2).size(), 2u);  // queued, downloading from 0
    control(SyncControlPause);
    ASSERT_TRUE(kavro::testing::eventually([&] { return states(obs).back().rfind("K 5 ", 0) == 0; }, 5000))
        << states(obs).back();
    const size_t held = obs.matching(kState).size();
    EXPECT_EQ(obs.waitFor(kState, held + 1, 800).size(), held) << "nothing moves while paused";
    EXPECT_TRUE(madeLocal().empty());
    control(SyncControlResume);
    ASSERT_TRUE(kavro::testing::eventually([&] { return states(obs).back() == "K 3 1.00 0"; }, 5000));
    ASSERT_EQ(obs.waitFor("kavro/media/command/mediaadd", 1).size(), 1u);
    EXPECT_EQ(madeLocal(), std::vector<std::string>{"K"});
}

}  // namespace
