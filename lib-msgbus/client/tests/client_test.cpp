// Bus clients: the event thread and its two queues, urgency, topic helpers,
// subscriptions across connects, many clients, moving a client to another
// bus, malformed payloads, and quitting while handlers run.
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "PVMsgBusPrivate.h"

using kavro::testing::MosquittoBroker;
using namespace bustest;

namespace {

// An event thread that records the topics of the events it handles.
class Recorder : public kcore::EventThread<MessageEvent> {
public:
    // The thread is stopped here, while m and order still exist. processEvent uses both, and
    // members are destroyed before the base class destructor runs.
    ~Recorder() override { terminate(); }
    // Runs on the event thread and owns the event it is given, so it must delete it. The topic is
    // copied under the lock; the delete needs no lock.
    void processEvent(MessageEvent* e) override {
        {
            std::lock_guard<std::mutex> lock(m);
            order.push_back(e->mTopic);
        }
        delete e;
    }
    // Returns a copy made under the lock, so a test can compare it while the event thread goes on
    // appending.
    std::vector<std::string> handled() {
        std::lock_guard<std::mutex> lock(m);
        return order;
    }
    static MessageEvent* ev(const std::string& name) { return new MessageEvent(name, new PVMsgBusMessage(), 0); }

    std::mutex m;
    std::vector<std::string> order;
};

TEST(EventThreadTest, PauseQueuesUrgentFirstAndFrontInsertion) {
    Recorder r;
    EXPECT_FALSE(r.isAlive());
    ASSERT_EQ(r.start(nullptr), 0);
    EXPECT_TRUE(r.isRunning());
    // Paused before the first event is added, so that the five are queued together. Otherwise n1
    // could be handled before u1 is even added.
    r.pause(false);
    EXPECT_TRUE(r.isPaused());
    r.addEvent(Recorder::ev("n1"));
    r.addEvent(Recorder::ev("n2"));
    r.addUrgentEvent(Recorder::ev("u1"));
    // Goes to the front of the normal queue only: it overtakes n1 and n2 but not the urgent
    // events.
    r.addEventToFront(Recorder::ev("front"));
    r.addUrgentEvent(Recorder::ev("u2"));
    // Gives a thread that ignored the pause time to handle something and so fail the next check.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(r.handled().empty());
    r.resume();
    ASSERT_TRUE(waitUntil([&] { return r.handled().size() == 5; }));
    // The urgent queue is emptied first, in the order of adding (u1, u2), although u2 was added
    // last of all. Then comes the normal queue, where front was put before n1 and n2.
    EXPECT_EQ(r.handled(), (std::vector<std::string>{"u1", "u2", "front", "n1", "n2"}));
}

TEST(EventThreadTest, TerminateWhilePausedAndNoRestart) {
    Recorder r;
    ASSERT_EQ(r.start(nullptr), 0);
    // A second start is refused with 1 while the thread runs. The same answer comes after
    // terminate below, so an event thread can be started once in its life.
    EXPECT_EQ(r.start(nullptr), 1);
    r.pause(false);
    r.addEvent(Recorder::ev("kept"));  // stays queued, freed with the thread
    r.terminate();
    EXPECT_FALSE(r.isAlive());
    EXPECT_EQ(r.start(nullptr), 1);
    r.addEvent(Recorder::ev("dropped"));  // dropped once stopped
    // Neither event was handled: terminate does not work off what a paused thread still has
    // queued.
    EXPECT_TRUE(r.handled().empty());
}

// Destroying a client whose thread still runs ends the process, naming the
// place in this library that checks it.
TEST(ClientDeathTest, DestroyingARunningClientStopsTheProcess) {
    // The statement runs in a child process, so the abort does not end the test program. The
    // pattern is matched against the child's error output; it leaves the leading path and the line
    // number open, as both vary with the build.
    EXPECT_DEATH(
        {
            auto* c = new RecordingClient(nullptr, "alive");
            c->start(nullptr);
            delete c;
        },
        "Assertion failed: \\(!this->isAlive\\(\\)\\), file "
        ".*lib-msgbus/client/src/PVMsgBusClient\\.cpp, line [0-9]+\\.");
}

// The launch flag is the proxy's own: a copy starts without it, and neither
// joining nor leaving a bus changes it.
TEST(LaunchFlagTest, StartsClearAndIsNotCopied) {
    // Adds no state of its own, so copying a Bare exercises only the base class's copy
    // constructor.
    class Bare : public PVMsgBusClient {
    public:
        using PVMsgBusClient::PVMsgBusClient;
        void onConnect(int) override {}
        void onDisconnect(int) override {}
        void onPublish(int) override {}
        void onMessageReceipt(std::string, PVMsgBusMessage&, int) override {}
    };
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    PVMsgBus bus("launching", "127.0.0.1", broker.port());
    Bare proxy(&bus, "");
    EXPECT_FALSE(proxy.servicesLaunched());
    proxy.setServicesLaunched(true);
    Bare copy(proxy);
    EXPECT_FALSE(copy.servicesLaunched());
    proxy.init(&bus, "proxy");
    ASSERT_EQ(bus.connect(), 0);
    ASSERT_TRUE(waitUntil([&] { return proxy.isConnected(); }));
    EXPECT_TRUE(proxy.servicesLaunched());
    // The proxy leaves before the bus does, and its thread must have ended before its destructor
    // runs at the end of the test.
    proxy.disconnect();
    bus.disconnect();
    EXPECT_TRUE(proxy.servicesLaunched());
    EXPECT_FALSE(Bare().servicesLaunched());
}

// A + stands for exactly one level, so kavro/+/status cannot match a topic whose third level is
// status and which has a fourth one too. A # takes in the remaining levels, however many.
TEST(TopicHelpersTest, MatchingAndTokens) {
    struct Match {
        const char* filter;
        const char* topic;
        bool matches;
    } matches[] = {
        {"kavro/media/command/mediareq", "kavro/media/command/mediareq", true},
        {"kavro/+/command/+", "kavro/media/command/mediareq", true},
        {"kavro/#", "kavro/media/command/mediareq", true},
        {"kavro/+/status", "kavro/media/status/presence", false},
        {"kavro/media/command/mediareq", "kavro/media/command/mediareq/x", false},
        {"kavro/+/+/quit", "kavro/svc/command/quit", true},
    };
    for (const auto& m : matches) {
        EXPECT_EQ(PVMsgBusClient::MatchesTopics(m.filter, m.topic), m.matches) << m.filter << " " << m.topic;
    }
    const std::string t = "kavro/media/command/mediareq";
    EXPECT_EQ(PVMsgBusClient::getVendorFromTopic(t), "kavro");
    EXPECT_EQ(PVMsgBusClient::getComponentFromTopic(t), "media");
    EXPECT_EQ(PVMsgBusClient::getJobIdFromTopic(t), "command");
    EXPECT_EQ(PVMsgBusClient::getTopicTokenByIndex(t, 3), "mediareq");
    // An index past either end gives an empty string, not an error. The topic has tokens 0 to 3,
    // so 7 and -1 are both outside.
    EXPECT_EQ(PVMsgBusClient::getTopicTokenByIndex(t, 7), "");
    EXPECT_EQ(PVMsgBusClient::getTopicTokenByIndex(t, -1), "");
    // An empty level still counts as a token: index 1 of kavro//command is the empty string
    // between the slashes, not command.
    EXPECT_EQ(PVMsgBusClient::getComponentFromTopic("kavro//command"), "");
    EXPECT_EQ(PVMsgBusClient::getComponentFromTopic(""), "");
}

// Gives each test its own broker, an observer that talks to that broker directly, and a bus that
// is not yet connected, so a test can add clients before or after connecting.
class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body but not TearDown, which then finds no bus.
        ASSERT_TRUE(broker.running());
        obs.reset(new MqttObserver(broker.port()));
        bus.reset(new PVMsgBus("media", "127.0.0.1", broker.port()));
    }
    // Runs after the test body, when the body's local clients are already destroyed. Tests
    // therefore disconnect their clients themselves, as a client must not be destroyed while its
    // thread runs.
    void TearDown() override {
        if (bus) {
            bus->disconnect();
        }
    }
    // Members are destroyed in reverse order, so the broker outlives the observer and the bus that
    // are connected to it.
    MosquittoBroker broker;
    std::unique_ptr<MqttObserver> obs;
    std::unique_ptr<PVMsgBus> bus;
};

// Counts messages as they are queued on the network thread.
class QueueCountingClient : public RecordingClient {
public:
    using RecordingClient::RecordingClient;
    void internalOnMessageReceipt(std::string& topic, PVMsgBusMessage& message, int mid) override {
        PVMsgBusClient::internalOnMessageReceipt(topic, message, mid);
        // Counted after the base class has queued the message. Counting first would let the test
        // resume the client before the last message is in its queue.
        ++queued;
    }
    std::atomic<int> queued{0};
};

TEST_F(ClientTest, UrgentMessagesAreHandledBeforeOlderNormalOnes) {
    QueueCountingClient c(bus.get(), "media", {"kavro/media/command/+"});
    // A null bus and an empty name keep those given to the constructor.
    c.init(nullptr, "");
    ASSERT_EQ(bus->connect(), 0);
    ASSERT_TRUE(syncWith(*bus, *obs));
    // Held back so that the ten messages pile up in the queues; otherwise each could be handled on
    // arrival and the order would show nothing.
    c.pause(false);

    // A message is urgent when the top-level JSON object has a numeric member priority, in upper
    // or lower case, whose whole part is 1; hence 1.5 counts and the string "1" does not.
    // 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, so that case guards against
    // such a cut.
    struct Case {
        const char* name;
        std::string payload;
        bool urgent;
    } cases[] = {
        {"plain", text("{\"id\":\"1\"}"), false},
        {"one", text("{\"priority\":\t1}"), true},
        {"upper", text("{\"PRIORITY\":1}"), true},
        {"onepointfive", text("{\"priority\":1.5}"), true},
        {"string", text("{\"priority\":\"1\"}"), false},
        {"two", text("{\"priority\":2}"), false},
        {"notjson", "priority 1", false},
        {"nested", text("{\"a\":{\"priority\":1}}"), false},
        {"large", text("{\"priority\":4294967297}"), false},
        {"array", text("[{\"priority\":1}]"), false},
    };
    for (const auto& k : cases) {
        ASSERT_TRUE(obs->publish(std::string("kavro/media/command/") + k.name, k.payload));
    }
    const int total = sizeof cases / sizeof cases[0];
    // Waits on the queued counter, since count() stays at 0 while the client is paused.
    ASSERT_TRUE(waitUntil([&] { return c.queued == total; }));
    EXPECT_EQ(c.count(), 0u);
    c.resume();
    ASSERT_TRUE(c.waitForCount(total));

    std::vector<std::string> expected;
    // Two passes over the table build the expected order: first one, upper, onepointfive, then
    // plain, string, two and the rest. Within a pass the table order is the publishing order,
    // which each queue must keep.
    for (bool urgentPass : {true, false}) {
        for (const auto& k : cases) {
            if (k.urgent == urgentPass) {
                expected.push_back(std::string("kavro/media/command/") + k.name);
            }
        }
    }
    std::vector<std::string> got;
    for (const auto& r : c.received()) {
        got.push_back(r.topic);
    }
    EXPECT_EQ(got, expected);
    c.disconnect();
}

TEST_F(ClientTest, LogLineBytes) {
    ASSERT_TRUE(obs->subscribe("log"));
    RecordingClient c(bus.get(), "media");
    c.init(nullptr, "");
    ASSERT_EQ(bus->connect(), 0);
    c.log("ready");
    auto got = obs->waitFor("log", 1);
    ASSERT_EQ(got.size(), 1u);
    // A space, the 12 characters of "media: ready" and the closing NUL make 14 bytes. The length
    // is given because a string built from the literal alone would stop at the NUL.
    EXPECT_EQ(got[0].payload, std::string(" media: ready\0", 14));
    EXPECT_EQ(got[0].qos, 0);
    c.disconnect();
}

TEST_F(ClientTest, SubscriptionEntriesByFilterAndQos) {
    RecordingClient c(bus.get(), "media");
    c.init(nullptr, "");
    ASSERT_EQ(bus->connect(), 0);
    ASSERT_EQ(c.subscribe("kavro/a/event/x", 2), 0);
    // Repeating a subscription with the same filter and QoS succeeds but adds no entry.
    ASSERT_EQ(c.subscribe("kavro/a/event/x", 2), 0);
    EXPECT_EQ(c.getSubscriptions().size(), 1u);
    ASSERT_EQ(c.subscribe("kavro/a/event/y", 1), 0);
    // The same filter at another QoS is an entry of its own, which gives x at 2, y at 1 and y at
    // 2.
    ASSERT_EQ(c.subscribe("kavro/a/event/y", 2), 0);
    EXPECT_EQ(c.getSubscriptions().size(), 3u);
    ASSERT_TRUE(syncWith(*bus, *obs));

    ASSERT_TRUE(obs->publish("kavro/a/event/x", text("x")));
    ASSERT_TRUE(c.waitForCount(1));
    // Only the filter is named, so both y entries go and the count drops from 3 to 1.
    ASSERT_EQ(c.unsubscribe("kavro/a/event/y"), 0);
    EXPECT_EQ(c.getSubscriptions().size(), 1u);
    // Published before x2, so a y that still got through would normally take second place in got;
    // the pause below catches a late extra message.
    ASSERT_TRUE(obs->publish("kavro/a/event/y", text("y")));
    ASSERT_TRUE(obs->publish("kavro/a/event/x", text("x2")));
    ASSERT_TRUE(c.waitForCount(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto got = c.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].payload, text("x2"));
    c.disconnect();
    EXPECT_EQ(c.subscribe("kavro/a/event/z", 2), 1);  // no bus any more
}

TEST_F(ClientTest, SubscriptionMadeBeforeConnectIsRenewedOnce) {
    RecordingClient c(bus.get(), "media");
    c.init(nullptr, "");
    EXPECT_FALSE(c.isAlive());  // no thread before the bus connects
    // Returns 1 because there is no connection, yet the entry is kept as inactive and is
    // subscribed when the bus connects.
    EXPECT_EQ(c.subscribe("kavro/early/event/x", 2), 1);
    auto subs = c.getSubscriptions();
    ASSERT_EQ(subs.size(), 1u);
    EXPECT_FALSE(subs[0].mActive);

    ASSERT_EQ(bus->connect(), 0);
    EXPECT_TRUE(c.isAlive());
    // No wait is needed: the renewal has been made by the time connect returns.
    EXPECT_TRUE(c.getSubscriptions()[0].mActive);
    ASSERT_TRUE(syncWith(*bus, *obs));
    ASSERT_TRUE(obs->publish("kavro/early/event/x", text("1")));
    ASSERT_TRUE(c.waitForCount(1));

    // Across a lost connection the entry is renewed, still delivering once.
    broker.stop();
    // The loss must be noticed first. Otherwise the wait after the restart could be met at once by
    // the old state, with the bus still seeming connected.
    ASSERT_TRUE(waitUntil([&] { return !bus->connected(); }));
    ASSERT_TRUE(broker.start());
    // Nothing here calls connect again: the bus reconnects by itself, within the 15 seconds
    // allowed.
    ASSERT_TRUE(waitUntil([&] { return bus->connected() && c.getSubscriptions()[0].mActive; }, 15000));
    MqttObserver obs2(broker.port());
    ASSERT_TRUE(syncWith(*bus, obs2));
    ASSERT_TRUE(obs2.publish("kavro/early/event/x", text("2")));
    ASSERT_TRUE(c.waitForCount(2));
    // Time for a second copy to arrive, which an entry renewed twice could cause.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(c.count(), 2u);
    c.disconnect();
}

TEST_F(ClientTest, ManyClientsOnOneBus) {
    const int n = 40;
    std::vector<std::unique_ptr<RecordingClient>> clients;
    for (int i = 0; i < n; ++i) {
        clients.emplace_back(new RecordingClient(bus.get(), "c" + std::to_string(i),
                                                 {"kavro/all/event/x", "kavro/c" + std::to_string(i) + "/command/+"}));
        clients.back()->init(nullptr, "");
    }
    ASSERT_EQ(bus->connect(), 0);
    ASSERT_TRUE(syncWith(*bus, *obs));
    ASSERT_TRUE(obs->publish("kavro/all/event/x", text("all")));
    ASSERT_TRUE(obs->publish("kavro/c7/command/only", text("seven")));
    for (int i = 0; i < n; ++i) {
        // Client 7 gets the shared message and the one on its own topic; the others get the shared
        // one only.
        ASSERT_TRUE(clients[i]->waitForCount(i == 7 ? 2 : 1)) << i;
    }
    // One client leaving keeps the shared subscription of the others.
    clients[0]->disconnect();
    ASSERT_TRUE(obs->publish("kavro/all/event/x", text("again")));
    for (int i = 1; i < n; ++i) {
        ASSERT_TRUE(clients[i]->waitForCount(i == 7 ? 3 : 2)) << i;
    }
    // Still 1 from the first round: client 0 had left before the second shared message.
    EXPECT_EQ(clients[0]->count(), 1u);
    for (auto& c : clients) {
        c->disconnect();
    }
}

TEST_F(ClientTest, ReinitOnAnotherBusLeavesTheOldBusConnected) {
    PVMsgBus other("other", "127.0.0.1", broker.port());
    ASSERT_EQ(other.connect(), 0);
    RecordingClient c(bus.get(), "mover", {"kavro/mover/command/+"});
    c.init(nullptr, "");
    ASSERT_EQ(bus->connect(), 0);
    EXPECT_TRUE(c.isConnected());

    // Moves a client that is already connected: it leaves its first bus, joins the other and takes
    // the new name.
    ASSERT_EQ(c.init(&other, "moved"), 0);
    EXPECT_EQ(c.getName(), "moved");
    // The client id is the one the bus was made with, while getName gives the client's own name.
    EXPECT_EQ(c.getClientId(), "other");
    EXPECT_TRUE(bus->connected());
    EXPECT_TRUE(bus->session()->clientCount() == 0);
    // One connect callback from each bus; the second comes from joining a bus that was already
    // connected.
    EXPECT_EQ(c.connects, 2);
    ASSERT_TRUE(syncWith(other, *obs));
    ASSERT_TRUE(obs->publish("kavro/mover/command/go", text("go")));
    ASSERT_TRUE(c.waitForCount(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // A subscription left behind on the old bus would deliver the same message again and make this
    // 2.
    EXPECT_EQ(c.count(), 1u);  // through the new bus only
    c.disconnect();
    other.disconnect();
}

TEST_F(ClientTest, MalformedPayloadsReachTheClientUnharmed) {
    RecordingClient c(bus.get(), "media", {"kavro/media/command/+"});
    c.init(nullptr, "");
    ASSERT_EQ(bus->connect(), 0);
    ASSERT_TRUE(syncWith(*bus, *obs));
    // The binary case starts with a NUL, so its length is given: 3 bytes, 14 characters of JSON
    // and a final NUL make 18. The deep case opens 5000 arrays without closing one, which would
    // strain a parser that recurses without a limit.
    const std::vector<std::pair<std::string, std::string>> payloads = {
        {"notjson", "this is not json"},
        {"nonul", "{\"priority\":1"},
        {"wrongguid", text("{\"msgGUID\":\"Other::PVMsgX\",\"id\":\"7\"}")},
        {"numguid", text("{\"msgGUID\":5}")},
        {"binary", std::string("\x00\xff\x01{\"priority\":1}\x00", 18)},
        {"empty", ""},
        {"deep", std::string(5000, '[')},
        {"huge", std::string(2 * 1024 * 1024, 'x')},
    };
    for (const auto& p : payloads) {
        ASSERT_TRUE(obs->publish("kavro/media/command/" + p.first, p.second));
    }
    ASSERT_TRUE(c.waitForCount(payloads.size(), 10000));
    auto got = c.received();
    ASSERT_EQ(got.size(), payloads.size());
    // Compared by index, so the messages must also arrive in publishing order; none of them may
    // overtake the others as urgent.
    for (size_t i = 0; i < payloads.size(); ++i) {
        EXPECT_EQ(got[i].topic, "kavro/media/command/" + payloads[i].first);
        EXPECT_EQ(got[i].payload, payloads[i].second) << payloads[i].first;
    }
    // Arriving intact does not make a payload a valid message: a foreign msgGUID, a numeric one
    // and text that is no JSON are each refused.
    PingMsg ping;
    EXPECT_FALSE(ping.DeserializeString(got[2].payload.c_str()));
    EXPECT_FALSE(ping.DeserializeString(got[3].payload.c_str()));
    EXPECT_FALSE(ping.DeserializeString(got[0].payload.c_str()));
    c.disconnect();
}

// Runs f on another thread; a deadlock fails the test instead of hanging it.
template <class F>
void withinSeconds(int seconds, F f) {
    auto done = std::async(std::launch::async, f);
    if (done.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        ADD_FAILURE() << "deadlock";
        // Returning is not possible here: the destructor of a future from std::async waits for its
        // task, which would hang on the deadlock. _Exit ends the whole test program without
        // running destructors.
        std::_Exit(3);
    }
    // Passes on an exception thrown by f.
    done.get();
}

TEST_F(ClientTest, QuittingWhileHandlersCallIntoTheBus) {
    RecordingClient c(bus.get(), "media", {"kavro/media/command/+"});
    c.init(nullptr, "");
    std::atomic<bool> inHandler{false};
    c.handler = [&](const Received&, PVMsgBusMessage&) {
        inHandler = true;
        // Keeps the handler busy long enough for the test thread to enter disconnect before the
        // calls below are made.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // Calls back into the bus while the bus is stopping its clients.
        c.subscribe("kavro/media/event/late", 2);
        c.unsubscribe("kavro/media/event/late");
        PVMsgBusMessage m(std::string("late"), 2, 0);
        c.publish("kavro/media/event/late", m, nullptr);
    };
    ASSERT_EQ(bus->connect(), 0);
    ASSERT_TRUE(syncWith(*bus, *obs));
    ASSERT_TRUE(obs->publish("kavro/media/command/slow", text("{}")));
    ASSERT_TRUE(waitUntil([&] { return inHandler.load(); }));
    // disconnect has to wait for the client's thread, which is itself calling into the bus.
    // Holding a lock that those calls need during this wait would block both threads for good.
    withinSeconds(20, [&] { EXPECT_EQ(bus->disconnect(), 0); });
    EXPECT_FALSE(c.isAlive());
    withinSeconds(20, [&] { c.disconnect(); });
}

TEST_F(ClientTest, ClientDisconnectsItselfFromItsHandler) {
    auto* c = new RecordingClient(bus.get(), "media", {"kavro/media/command/+"});
    c->init(nullptr, "");
    // disconnect is called on the client's own event thread, which cannot wait for its own end;
    // the test therefore waits for isAlive to turn false before it deletes the client.
    c->handler = [&](const Received&, PVMsgBusMessage&) { c->disconnect(); };
    ASSERT_EQ(bus->connect(), 0);
    ASSERT_TRUE(syncWith(*bus, *obs));
    ASSERT_TRUE(obs->publish("kavro/media/command/bye", text("{}")));
    ASSERT_TRUE(waitUntil([&] { return !c->isAlive(); }));
    EXPECT_EQ(c->getMsgBus(), nullptr);
    withinSeconds(20, [&] { delete c; });
    EXPECT_TRUE(bus->session()->clientCount() == 0);
}

TEST_F(ClientTest, BusDestroyedBeforeItsClient) {
    RecordingClient c(bus.get(), "media", {"kavro/media/command/+"});
    c.init(nullptr, "");
    ASSERT_EQ(bus->connect(), 0);
    // Destroying the bus stops the client's thread and clears its bus pointer, so the client may
    // outlive the bus. TearDown then finds a null bus and skips it.
    bus.reset();
    EXPECT_EQ(c.getMsgBus(), nullptr);
    EXPECT_FALSE(c.isAlive());
    EXPECT_EQ(c.disconnect(), 0);
}

}  // namespace
