// The identity object's slots called on the test thread while the identity
// service's statuses arrive on the proxy's event thread: both sides use the
// sign-in flag, the network state, the sequences and the remembered account.
// Run under ThreadSanitizer; here it checks that every request the slots
// sent reached the service.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "BusTestSupport.h"
#include "IdentityTestSupport.h"
#include "kavro/proxies/qt/QtIdentityMsgBusProxy.h"

namespace {

using namespace identitytest;

TEST(IdentityThreads, SlotsWhileStatusesArrive) {
    if (!kavro::testing::haveProgram("openssl"))
        GTEST_SKIP() << "openssl command not installed";
    KeyTablesFile keys;
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    ServiceStandIn service(broker.port());
    ASSERT_TRUE(service.ok());
    ASSERT_TRUE(service.listen());
    PVMsgBus bus("kavrothreads", "127.0.0.1", broker.port());
    int emitted = 0;
    {
        QtIdentityMsgBusProxy object(nullptr, &bus);
        std::atomic<int> signalCount{0};
        for (auto signal : {&QtIdentityMsgBusProxy::LoginCallback, &QtIdentityMsgBusProxy::LogoutCallback,
                            &QtIdentityMsgBusProxy::CreateUserCallback})
            QObject::connect(&object, signal, [&](QString) { ++signalCount; });
        std::atomic<bool> marked{false};
        QObject::connect(&object, &QtIdentityMsgBusProxy::SocialLinkCallback, [&](QString) { marked = true; });
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(bustest::syncWith(bus, service));

        const int rounds = 30;
        std::thread statuses([&] {
            for (int i = 0; i < rounds; ++i) {
                service.status(kInternetTopic, i % 2 ? R"({"InternetConnected":true})" : R"({"InternetConnected":false})");
                service.status(kAuthenticationTopic, std::string(R"({"logged_in":)") + (i % 3 ? "false" : "true") +
                                                         R"(,"ReturnCode":{"Code":)" + std::to_string(-(i % 5)) + "}}");
                service.status(kCreateUserTopic, R"({"username":"u","ReturnCode":{"Code":0},"account_type":"kavro"})");
            }
        });
        int sent = 0;
        for (int i = 0; i < rounds; ++i) {
            object.LoginShowPage();
            sent += object.Login("u@example.com", "password") == 0;
            sent += object.CreateUser("F", "L", "u@example.com", "password", i % 2 == 0) == 0;
            object.CreateUserShowPage();
            sent += object.Logout() == 0;
        }
        statuses.join();
        EXPECT_EQ(sent, 3 * rounds);
        // Every status sent has been handled once this one has.
        ASSERT_TRUE(service.status(kSocialLinkTopic, R"({"ReturnCode":{"Code":1}})"));
        ASSERT_TRUE(bustest::waitUntil([&] { return marked.load(); }, 20000));
        emitted = signalCount.load();
        bus.disconnect();
    }
    // Every creation status and every signed-in status at least.
    EXPECT_GE(emitted, 40);
    // The slots' requests, and at most one automatic sign-in per creation.
    const size_t requests = service.matching(kCommandTopics).size();
    EXPECT_GE(requests, 90u);
    EXPECT_LE(requests, 120u);
}

}  // namespace
