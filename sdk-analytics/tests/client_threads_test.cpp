// The analytics client's threads (run under ThreadSanitizer too): status
// messages arrive on the client's event thread and call back while the test
// thread reports, reads the stored uuid and quits; then the client goes while
// statuses still arrive.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "AnalyticsTestSupport.h"
#include "BusTestSupport.h"
#include "kavro/analytics/AnalyticsMsgBusProxy.h"

namespace {

using namespace Kavro::Analytics::Desktop;
using analyticstest::ServiceStandIn;

class CountingCallback : public AnalyticsServiceCallbackInterface {
public:
    void onStatusMessage() override {
        AnalyticsMsgBusProxy* c = client;
        if (c && !c->getStatusUuid().empty())
            ++calls;
    }
    std::atomic<AnalyticsMsgBusProxy*> client{nullptr};
    std::atomic<int> calls{0};
};

TEST(AnalyticsClientThreads, StatusesWhileReportingAndQuitting) {
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    ServiceStandIn service(broker.port());
    ASSERT_TRUE(service.ok());
    ASSERT_TRUE(service.subscribe(ServiceStandIn::kQuitTopic));
    ServiceStandIn events(broker.port());
    ASSERT_TRUE(events.subscribe(ServiceStandIn::kEventTopic));
    PVMsgBus bus("analyticsthreads", "127.0.0.1", broker.port());
    CountingCallback callback;
    const int kStatuses = 100;
    const int kReports = 100;
    std::thread late;
    {
        AnalyticsMsgBusProxy client(&bus, "halvane", &callback);
        callback.client = &client;
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));

        std::thread announcer([&] {
            for (int i = 0; i < kStatuses; ++i)
                service.announce(R"({"msgGUID":"Analytics::Status","uuid_text":"U)" + std::to_string(i) + "\"}");
            // The service answers the quit it is asked for.
            const auto quit = service.waitFor(ServiceStandIn::kQuitTopic, 1, 10000);
            if (quit.size() == 1)
                service.answer(quit[0]);
        });
        AnalyticsAttributeList attributes;
        AnalyticsMsgBusProxy::AppendAttributeValue(attributes, "n", 1);
        std::string seen;
        for (int i = 0; i < kReports; ++i) {
            client.reportAnalyticEvent("threads", "report", &attributes);
            seen = client.getStatusUuid();
        }
        client.quitAnalytics();
        announcer.join();
        EXPECT_TRUE(bustest::waitUntil([&] { return callback.calls == kStatuses; }, 10000)) << callback.calls;
        EXPECT_EQ(client.getStatusUuid(), "U" + std::to_string(kStatuses - 1));
        EXPECT_EQ(events.waitFor(ServiceStandIn::kEventTopic, kReports, 10000).size(), static_cast<size_t>(kReports));

        // More statuses on their way while the client is destroyed.
        late = std::thread([&] {
            for (int i = 0; i < 20; ++i)
                service.announce(R"({"msgGUID":"Analytics::Status","uuid_text":"L"})");
        });
        bustest::waitUntil([&] { return callback.calls > kStatuses; }, 2000);
    }
    late.join();
    bus.disconnect();
}

}  // namespace
