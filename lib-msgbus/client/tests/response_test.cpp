// Request and response through the real broker.
#include <sys/time.h>

#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "PVMsgBusPrivate.h"

using kavro::testing::MosquittoBroker;
using namespace bustest;

namespace {

// Answers every ping on its reply topic, `answers` times.
class Responder : public RecordingClient {
public:
    // The handler parses each received payload as a ping, notes its reply topic and sender, then
    // sends the answers to that topic. Payloads that do not parse get no answer.
    Responder(PVMsgBus* bus, int answers) : RecordingClient(bus, "responder", {"kavro/responder/command/ping"}) {
        handler = [this, answers](const Received& r, PVMsgBusMessage&) {
            PingMsg ping;
            if (!ping.DeserializeString(r.payload.c_str())) {
                return;
            }
            {
                // The inner block releases the lock before publishing, so it is held only while
                // the lists change.
                std::lock_guard<std::mutex> lock(m);
                replyTopics.push_back(ping.ReplyTopic());
                senders.push_back(ping.Sender());
            }
            for (int i = 0; i < answers; ++i) {
                PongMsg pong;
                // Numbers the answers from 0, which lets a test recognise the first one by its id.
                pong.SetMsgId(std::to_string(i));
                publishResponse(&ping, &pong, nullptr);
            }
        };
    }
    // Guards both lists, which the handler fills while a test may read them.
    std::mutex m;
    std::vector<std::string> replyTopics;
    std::vector<std::string> senders;
};

// The decimal number that follows the prefix; 0 when the topic differs.
unsigned long long sequenceOf(const std::string& topic, const std::string& prefix) {
    // Rejects another prefix, nothing after the prefix, and any non-digit after it, so the
    // conversion below sees digits only. With the prefix "kavro/media/response/media_", a topic
    // ending in "media_12" gives 12.
    if (topic.compare(0, prefix.size(), prefix) != 0 || topic.size() == prefix.size() ||
        topic.find_first_not_of("0123456789", prefix.size()) != std::string::npos) {
        // Records the failure without stopping, because a function that returns a value cannot use
        // a fatal assertion.
        ADD_FAILURE() << topic << " does not follow " << prefix;
        return 0;
    }
    return std::stoull(topic.substr(prefix.size()));
}

// Only publishes requests: never joins the bus, so its thread never runs.
class Requester : public RecordingClient {
public:
    using RecordingClient::RecordingClient;
};

// Gives each test its own broker with two connected buses, one for the requesting side and one for
// the answering side, plus an observer that talks to the broker independently of both.
class ResponseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(broker.running());
        appBus.reset(new PVMsgBus("app", "127.0.0.1", broker.port()));
        serviceBus.reset(new PVMsgBus("responder", "127.0.0.1", broker.port()));
        ASSERT_EQ(appBus->connect(), 0);
        ASSERT_EQ(serviceBus->connect(), 0);
        obs.reset(new MqttObserver(broker.port()));
    }
    void TearDown() override {
        appBus->disconnect();
        serviceBus->disconnect();
    }
    bool noReceiptEntryFor(const std::string& topic) { return !appBus->session()->hasReceiptEntryFor(topic); }
    // Declared first, so it is destroyed last, after the observer and both buses that connect to
    // it.
    MosquittoBroker broker;
    std::unique_ptr<MqttObserver> obs;
    std::unique_ptr<PVMsgBus> appBus;
    std::unique_ptr<PVMsgBus> serviceBus;
};

TEST_F(ResponseTest, RequestGetsTheResponderAnswer) {
    Responder responder(serviceBus.get(), 1);
    responder.init(nullptr, std::string());  // the bus is already connected
    ASSERT_TRUE(responder.isConnected());
    // Has to come before the first request: a ping that reaches the broker before the responder's
    // subscription is not delivered to it, and the request would run into its timeout.
    ASSERT_TRUE(syncWith(*serviceBus, *obs));
    Requester media(appBus.get(), "media");
    // A second client name on the same bus shows that the topic prefix follows the client while
    // the number continues across clients.
    Requester other(appBus.get(), "library");

    struct timeval before;
    // Taken before the first request, as an upper limit for its sequence number below.
    gettimeofday(&before, nullptr);
    PingMsg ping1;
    std::unique_ptr<PVMsgBusMessage> r1(media.publishAndWaitForResponse(&ping1, 5000));
    ASSERT_NE(r1, nullptr);
    PongMsg pong;
    EXPECT_TRUE(pong.DeserializeString(r1->getMessageAsString().c_str()));
    // Id "0" is the responder's first and only answer to this ping.
    EXPECT_EQ(pong.GetMsgId(), "0");
    EXPECT_EQ(r1->getQos(), 2);

    PingMsg ping2;
    std::unique_ptr<PVMsgBusMessage> r2(other.publishAndWaitForResponse(&ping2, 5000));
    ASSERT_NE(r2, nullptr);

    std::lock_guard<std::mutex> lock(responder.m);
    ASSERT_EQ(responder.replyTopics.size(), 2u);
    const unsigned long long seq1 = sequenceOf(responder.replyTopics[0], "kavro/media/response/media_");
    const unsigned long long seq2 = sequenceOf(responder.replyTopics[1], "kavro/library/response/library_");
    EXPECT_EQ(seq2, seq1 + 1);  // process-wide, whatever client
    // The number may not be ahead of the clock's seconds, whatever the counter started from.
    EXPECT_LE(seq1, static_cast<unsigned long long>(before.tv_sec));
    EXPECT_EQ(responder.senders[0], "media");
    // A finished request must leave no entry behind, or the session would collect one for each
    // request made.
    EXPECT_TRUE(noReceiptEntryFor(responder.replyTopics[0]));
    responder.disconnect();
}

TEST_F(ResponseTest, TimesOutWithNullAndWithdrawsTheReplyTopic) {
    Requester media(appBus.get(), "media");
    PingMsg ping;
    auto start = std::chrono::steady_clock::now();
    PVMsgBusMessage* r = media.publishAndWaitForResponse(&ping, 300);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r, nullptr);
    // Accepts up to 10 ms less than the 300 asked for, so a slightly early timer does not fail the
    // test.
    EXPECT_GE(elapsed, std::chrono::milliseconds(290));
    // publishAndWaitForResponse() writes the generated reply topic into the request itself, which
    // is how the test knows which entry to look up.
    EXPECT_FALSE(ping.ReplyTopic().empty());
    EXPECT_TRUE(noReceiptEntryFor(ping.ReplyTopic()));
    EXPECT_EQ(appBus->session()->clientCount(), 0u);  // the handler is gone

    EXPECT_EQ(media.publishAndWaitForResponse(nullptr, 300), nullptr);
    // A handler without a bus can be built, and waiting on it returns null.
    PVMsgBusClientResponseHandler unconnected(nullptr, "x");
    EXPECT_EQ(unconnected.waitForResponse(0), nullptr);
}

TEST_F(ResponseTest, DuplicateResponsesNeverTouchTheReturnedOne) {
    // Three answers to each of 20 requests make 60 responses, of which only 20 are handed out. The
    // others arrive around or after the moment a caller gets its result.
    Responder responder(serviceBus.get(), 3);
    responder.init(nullptr, std::string());
    ASSERT_TRUE(syncWith(*serviceBus, *obs));
    Requester media(appBus.get(), "media");
    std::vector<std::unique_ptr<PVMsgBusMessage>> kept;
    for (int i = 0; i < 20; ++i) {
        PingMsg ping;
        // The caller owns the returned message. All of them are kept to the end, so a late
        // duplicate that wrote into one or freed it would be noticed.
        kept.emplace_back(media.publishAndWaitForResponse(&ping, 5000));
        ASSERT_NE(kept.back(), nullptr);
    }
    // Leaves time for the last duplicates to arrive while the results are still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (auto& r : kept) {
        PongMsg pong;
        EXPECT_TRUE(pong.DeserializeString(r->getMessageAsString().c_str()));
    }
    responder.disconnect();
}

TEST_F(ResponseTest, ResponseStoredBeforeTheWaitIsReturnedAtOnce) {
    // Uses the handler directly, without publishAndWaitForResponse(), so that responses can be
    // sent before anyone waits.
    PVMsgBusClientResponseHandler handler(appBus.get(), "media");
    handler.init(nullptr, std::string());
    ASSERT_TRUE(handler.isConnected());
    ASSERT_TRUE(syncWith(*appBus, *obs));
    // Shares the client's response prefix but not the full topic, so it must not be stored as the
    // answer.
    ASSERT_TRUE(obs->publish("kavro/media/response/other", text("{}")));  // not its topic
    ASSERT_TRUE(obs->publish(handler.replyTopic(), text("{\"n\":1}")));
    ASSERT_TRUE(obs->publish(handler.replyTopic(), text("{\"n\":2}")));
    // Both responses have to be stored before the wait starts, otherwise the test would measure an
    // ordinary wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto start = std::chrono::steady_clock::now();
    std::unique_ptr<PVMsgBusMessage> r(handler.waitForResponse(20000));
    // The limit is half the 20 s timeout: a wait that overlooked the stored response would run the
    // full time and fail, while a slow machine still passes.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->getMessageAsString(), text("{\"n\":2}"));  // the later replaces the earlier
    handler.disconnect();
}

TEST_F(ResponseTest, PublishResponseNeedsAReplyTopic) {
    // Hides the fixture's pointer of the same name behind a reference to the observer it holds.
    MqttObserver& obs = *this->obs;
    // Subscribed before the refused calls, so that anything they sent by mistake would be counted
    // too.
    ASSERT_TRUE(obs.subscribe("kavro/+/response/#"));
    Requester service(serviceBus.get(), "responder");
    PingMsg request;  // no "replyTopic"
    PongMsg reply;
    // A request without a reply topic, a null request and a null reply are each refused with 1.
    EXPECT_EQ(service.publishResponse(&request, &reply, nullptr), 1);
    EXPECT_EQ(service.publishResponse(nullptr, &reply, nullptr), 1);
    EXPECT_EQ(service.publishResponse(&request, nullptr, nullptr), 1);
    request.SetReplyTopic("kavro/media/response/media_1");
    int mid = -1;
    EXPECT_EQ(service.publishResponse(&request, &reply, &mid), 0);
    auto got = obs.waitFor("kavro/+/response/#", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].topic, "kavro/media/response/media_1");
    // The payload goes out with its terminating NUL, so that is its last byte.
    EXPECT_EQ(got[0].payload.back(), '\0');
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Counted again after a pause: still one message, so none of the three refused calls published
    // and the accepted one did so once.
    EXPECT_EQ(obs.matching("kavro/+/response/#").size(), 1u);
    service.disconnect();
}

}  // namespace
