// The share object's threads at once, for ThreadSanitizer: the GUI thread
// starts and cancels pollings (the worker's thread posts to a scripted HTTPS
// server) and shares media while the share proxy's event thread takes upload
// statuses and the identity client's takes authentication statuses, all on
// a real broker. And an object destroyed while statuses still arrive.
#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "BusTestSupport.h"
#include "kavro/pluginshell/PageTest.h"
#include "kavro/proxies/ShareServiceMsgBusProxy.h"
#include "kavro/proxies/qt/QtShareServiceMsgBusProxy.h"
#include "kavro/testing/HttpsServer.h"

namespace {

const char* const kUploadStatusTopic = "kavro/share/status/uploadStatus";
const char* const kCollectionCreatedTopic = "kavro/share/status/collectionCreated";
const char* const kAuthenticationTopic = "kavro/identity/status/authentication";
// Built from a count and a character, because a std::string made from the literal "\0" would stop
// at the zero byte and be empty.
const std::string kNul(1, '\0');

std::string uploadStatus(int upload) {
    return R"({"msgGUID":"ShareService::PVMsgUploadStatus","ShareService":0,"uploadStatus":)" +
           std::to_string(upload) + R"(,"shareItemList":[{"kumi":"k","mediaType":1,"uploadStatus":2}]})" + kNul;
}
// An odd i names YouTube and an even one facebook, so authStatus(1) is the status that lets the
// second test see a token for "youtube".
std::string authStatus(int i) {
    return R"({"msgGUID":"Authentication::PVMsgAuthenticationResp","externalServicesCredentialsInfo":[)"
           R"({"serviceName":")" +
           std::string(i % 2 ? "YouTube" : "facebook") + R"(","externalCredentials":{"access_token":"t"}}]})" + kNul;
}

TEST(ShareThreads, PollingCancelAndNoticesAtOnce) {
    pagetest::ensureApplication();
    kavro::testing::HttpsServer server;
    ASSERT_TRUE(server.running());
    server.script("/poll", {{R"({"error":"authorization_pending"})"}});
    kavro::testing::TempDir root;
    std::filesystem::create_directories(root.file("Resources/Certificates"));
    // The test server's own CA goes into the bundle under the application root, and KAVRO_APP_ROOT
    // points there before the object exists, so that the polls can verify the server's
    // certificate.
    ASSERT_TRUE(kavro::testing::writeFile(root.file("Resources/Certificates/curl-ca-bundle.crt"),
                                          kavro::testing::readFile(server.tlsFiles().caFile)));
    kavro::testing::ScopedEnv env;
    env.set("KAVRO_APP_ROOT", root.path());
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    bustest::MqttObserver service(broker.port());
    ASSERT_TRUE(service.ok());
    PVMsgBus bus("halvane", "127.0.0.1", broker.port());
    QtShareServiceMsgBusProxy object(nullptr, &bus);
    ShareServiceMsgBusProxy proxy(&bus, object);
    object.SetShareServiceInterface(&proxy);
    // Atomic because the handlers below are connected without a context object: Qt then runs them
    // directly in whichever thread emits the signal.
    std::atomic<int> collections{0};
    std::atomic<int> answers{0};
    QObject::connect(&object, &QtShareServiceMsgBusProxy::AuthorizationReady, [&](QString) { ++answers; });
    QObject::connect(&object, &QtShareServiceMsgBusProxy::CollectionCreated, [&](QString) { ++collections; });
    ASSERT_EQ(bus.connect(), 0);
    // The sync comes before the publishing thread starts, since a broker does not pass a
    // non-retained message on to a subscription made after it.
    ASSERT_TRUE(bustest::syncWith(bus, service));

    std::thread notices([&] {
        for (int i = 0; i < 60; ++i) {
            service.publish(kUploadStatusTopic, uploadStatus(1 + i % 2), 0);
            service.publish(kAuthenticationTopic, authStatus(i), 0);
        }
        service.publish(kCollectionCreatedTopic, R"({"collectionURL":"u"})" + kNul);
    });
    const QString url = QString::fromStdString(server.url("/poll"));
    // Only odd rounds cancel, so the polls of rounds 1, 3 and 5 start with no CancelPoll since the
    // previous one, and those of rounds 2 and 4 start just after a cancel.
    for (int i = 0; i < 6; ++i) {
        object.PollForAuthorization("youtube", url, "x=1", 5);
        object.ProcessShareMedia(R"([{"media":{"kumi":"k","type":"video","path":"/m/a.MP4"}}])");
        object.HasAccessToken("youtube");
        // The condition never holds, so this runs to its timeout and gives the other threads time
        // to overlap with the poll.
        pagetest::waitFor([] { return false; }, 20);
        if (i % 2)
            object.CancelPoll();
    }
    // Keep ASSERT macros out of the stretch between the thread's start and this join: a failing
    // one returns from the test, and destroying a joinable std::thread terminates the process.
    notices.join();
    ASSERT_TRUE(bustest::waitUntil([&] { return collections.load() == 1; }, 10000));
    object.CancelPoll();
    // None of the authentication statuses above names "kavro", yet it is expected to have a token.
    EXPECT_TRUE(object.HasAccessToken("kavro"));
    // How many answers arrive depends on how polls and cancels interleave, so the test asks for
    // more than zero and no exact number.
    EXPECT_GT(answers.load(), 0);
    bus.disconnect();
}

TEST(ShareThreads, StatusesAfterTheObjectIsGoneReachNothing) {
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    bustest::MqttObserver service(broker.port());
    ASSERT_TRUE(service.ok());
    PVMsgBus bus("halvane", "127.0.0.1", broker.port());
    ASSERT_EQ(bus.connect(), 0);
    {
        QtShareServiceMsgBusProxy object(nullptr, &bus);
        ASSERT_TRUE(bustest::syncWith(bus, service));
        ASSERT_TRUE(service.publish(kAuthenticationTopic, authStatus(1)));
        // Seeing the token proves that the object was receiving statuses before it is destroyed;
        // without this the rest could pass with no subscription ever made.
        ASSERT_TRUE(bustest::waitUntil([&] { return object.HasAccessToken("youtube"); }));
    }
    // The object's identity client went with it: these find no subscriber
    // of it, and nothing calls into the destroyed object.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(service.publish(kAuthenticationTopic, authStatus(i)));
    ASSERT_TRUE(bustest::syncWith(bus, service));
    bus.disconnect();
}

}  // namespace
