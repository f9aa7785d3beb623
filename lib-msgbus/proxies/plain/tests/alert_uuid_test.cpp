// The UUIDs that NewAlert gives: one counter per process from 222, for the
// styles 1, 2 and 3 only; and two threads that fill alerts and call NewAlert
// at once on one proxy through a real broker, every UUID distinct (run
// under ThreadSanitizer too). Its own program: nothing else here may have
// taken a UUID from the counter before the first test.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "BusTestSupport.h"
#include "kavro/messages/alert/PVMsgAlert.h"
#include "kavro/proxies/AlertServiceMsgBusProxy.h"

namespace {

using namespace PVMessageBus;

class IgnoringCallback : public PVAlertServiceCallback {
public:
    void AlertsListed(std::vector<PVSerializableAlertData>&) override {}
    void DisplayAlert(PVSerializableAlertData&) override {}
};

TEST(AlertUUIDs, NewAlertCountsFrom222ForStylesOneToThree) {
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    PVMsgBus bus("kavrouuid", "127.0.0.1", broker.port());
    IgnoringCallback callback;
    AlertServiceMsgBusProxy proxy(&bus, callback);
    ASSERT_EQ(bus.connect(), 0);
    struct Case {
        int style;
        long long uuid;  // what the alert carries after NewAlert
        const char* why;
    };
    const Case cases[] = {
        {1, 222, "important: the first UUID of the process"},
        {1, 223, "important: the next"},
        {4, 5000, "a progress update keeps the UUID it carries"},
        {2, 224, "standard"},
        {3, 225, "progress start"},
        {0, 5000, "unspecified"},
        {5, 5000, "progress complete"},
        {6, 5000, "notification"},
        {999, 5000, "custom"},
        {7, 226, "stored as 998, which reads as the standard style"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        PVSerializableAlertData alert;
        alert.SetAlertUUID(5000);
        alert.SetAlertStyle(static_cast<PVAlertStyle_t>(c.style));
        EXPECT_EQ(proxy.NewAlert(alert), c.uuid);
        EXPECT_EQ(alert.AlertUUID(), c.uuid);
    }
    bus.disconnect();
}

TEST(AlertUUIDs, TwoThreadsFillingAndRaisingAlertsGetDistinctUUIDs) {
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    bustest::MqttObserver service(broker.port());
    ASSERT_TRUE(service.subscribe(kAlertRequestTopic));
    PVMsgBus bus("kavrothreads", "127.0.0.1", broker.port());
    IgnoringCallback callback;
    AlertServiceMsgBusProxy proxy(&bus, callback);
    ASSERT_EQ(bus.connect(), 0);

    const int kPerThread = 200;
    std::vector<long long> filled[2], raised[2];
    auto work = [&](int t) {
        for (int i = 0; i < kPerThread; ++i) {
            PVSerializableAlertData alert;
            filled[t].push_back(alert.FillImportantAlert("I" + std::to_string(t)));
            raised[t].push_back(proxy.NewAlert(alert));
        }
    };
    std::thread first(work, 0), second(work, 1);
    first.join();
    second.join();

    std::set<long long> fills(filled[0].begin(), filled[0].end());
    fills.insert(filled[1].begin(), filled[1].end());
    std::set<long long> uuids(raised[0].begin(), raised[0].end());
    uuids.insert(raised[1].begin(), raised[1].end());
    EXPECT_EQ(fills.size(), 2u * kPerThread);
    EXPECT_EQ(uuids.size(), 2u * kPerThread);

    // Every request reached the service with the UUID its caller got.
    const auto requests = service.waitFor(kAlertRequestTopic, 2 * kPerThread, 20000);
    ASSERT_EQ(requests.size(), 2u * kPerThread);
    std::set<long long> sent;
    for (const auto& r : requests) {
        PVMsgAlertNewRequest request;
        ASSERT_TRUE(request.DeserializeString(r.payload));
        sent.insert(request.alert.AlertUUID());
    }
    EXPECT_EQ(sent, uuids);
    bus.disconnect();
}

}  // namespace
