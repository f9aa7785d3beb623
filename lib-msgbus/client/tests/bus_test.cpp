// The bus connection against a real mosquitto broker: presence and last
// will bytes, quit and the run loop, failed connects, publishing, receipt
// callbacks, reconnection, and several buses in one process.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include "BusTestSupport.h"
#include "PVMsgBusPrivate.h"

// Drives PVMsgBus through real connections and compares what a separate observer receives byte for
// byte with what the bus should have sent. The fixture-based tests talk to a broker owned by the
// fixture, while the connect, copy and password tests do without one. A test that publishes
// towards a bus first calls syncWith where a lost message would spoil the result, because a broker
// drops a non-retained message that has no subscriber yet. The same binary also serves as its own
// victim process: an environment variable turns a spawned copy into a client that holds its
// connection until it is killed.
extern char** environ;

using kavro::testing::MosquittoBroker;
using namespace bustest;

namespace {

// Carries the broker port from LastWillWhenTheProcessDies to the spawned copy. Its mere presence
// selects child mode, so it must stay unset in an ordinary run.
const char* kChildPortVar = "KAVRO_MSGBUS_CHILD_PORT";

// When started as the "doomed" child, hold a bus connection until killed.
class ChildMode : public ::testing::Environment {
public:
    // gtest calls this before the first test. In a normal run the variable is missing and it
    // returns at once; in the child it does not return, so the selected tests there do not start.
    void SetUp() override {
        const char* port = getenv(kChildPortVar);
        if (!port) {
            return;
        }
        PVMsgBus bus("doomed", "127.0.0.1", atoi(port));
        if (bus.connect() != 0) {
            // Ends the child without running exit handlers or static destructors. The parent then
            // sees no presence record and fails on its wait.
            _exit(2);
        }
        // pause() returns after a handled signal, hence the loop. Leaving the scope would destroy
        // the bus, and the parent needs the connection to end by a kill instead.
        for (;;) {
            pause();
        }
    }
};
// Registration happens during static initialisation, so it is in place before the tests run. gtest
// takes ownership of the pointer, which must not be deleted here.
const auto* gChildMode = ::testing::AddGlobalTestEnvironment(new ChildMode);

// Builds the expected record by hand so that key order and spacing are checked too. text() appends
// the terminating NUL, which is part of the payload: for "player" with true, false, false the JSON
// has 64 characters and the result 65 bytes.
std::string presence(const std::string& id, bool present, bool error, bool busy) {
    auto b = [](bool v) { return v ? "true" : "false"; };
    return text(("{\"component\":\"" + id + "\",\"present\":" + b(present) + ",\"error\":" + b(error) +
                 ",\"busy\":" + b(busy) + "}")
                    .c_str());
}

// The retained message a fresh subscriber gets on a topic.
Received retainedOn(int port, const std::string& topic) {
    // A new subscription is needed because the broker sets the retain flag when it replays a
    // stored message, not when it forwards a live one to an existing subscriber. The client id is
    // fixed, so two of these must not be connected to one broker at the same time.
    MqttObserver fresh(port, "fresh-observer");
    fresh.subscribe(topic);
    auto got = fresh.waitFor(topic, 1, 2000);
    // With nothing retained this returns after the two-second wait with an empty payload and a qos
    // of -1, so the callers' comparisons fail rather than crash.
    return got.empty() ? Received{} : got.back();
}

class BusTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a broker
    // that did not start.
    void SetUp() override { ASSERT_TRUE(broker.running()); }
    MosquittoBroker broker;
};

TEST_F(BusTest, PresenceRecordOnConnectBusyAndDisconnect) {
    MqttObserver obs(broker.port());
    // Subscribing before the bus connects makes the first record arrive as a live message, so the
    // counts 1, 2 and 3 below match connect, busy and disconnect.
    ASSERT_TRUE(obs.subscribe("kavro/player/status/presence"));
    PVMsgBus bus("player", "127.0.0.1", broker.port());
    EXPECT_EQ(bus.QuitTopic(), "kavro/player/command/quit");
    EXPECT_EQ(bus.getClientId(), "player");
    ASSERT_EQ(bus.connect(), 0);
    EXPECT_TRUE(bus.connected());

    auto got = obs.waitFor("kavro/player/status/presence", 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload.size(), 65u);
    EXPECT_EQ(got[0].payload, presence("player", true, false, false));
    EXPECT_EQ(got[0].qos, 2);
    Received kept = retainedOn(broker.port(), "kavro/player/status/presence");
    EXPECT_TRUE(kept.retain);
    EXPECT_EQ(kept.payload, presence("player", true, false, false));

    ASSERT_EQ(bus.session()->setBusyFlag(true), 0);
    EXPECT_TRUE(bus.session()->getBusyFlag());
    got = obs.waitFor("kavro/player/status/presence", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].payload, presence("player", true, false, true));

    ASSERT_EQ(bus.disconnect(), 0);
    EXPECT_FALSE(bus.connected());
    got = obs.waitFor("kavro/player/status/presence", 3);
    ASSERT_EQ(got.size(), 3u);
    // The busy flag survives the disconnect: only "present" changes, and "error" stays false
    // because this is an orderly goodbye.
    EXPECT_EQ(got[2].payload, presence("player", false, false, true));
    kept = retainedOn(broker.port(), "kavro/player/status/presence");
    EXPECT_EQ(kept.payload, presence("player", false, false, true));
}

// Spawns this binary as the "doomed" client, waits for its presence record, kills it and expects
// the broker to publish the last will. A separate process is needed because a bus in this one
// could not lose its connection by process death without ending the test.
TEST_F(BusTest, LastWillWhenTheProcessDies) {
    MqttObserver obs(broker.port());
    ASSERT_TRUE(obs.subscribe("kavro/doomed/status/presence"));

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        env.push_back(*e);
    }
    env.push_back(std::string(kChildPortVar) + "=" + std::to_string(broker.port()));
    std::vector<char*> envp;
    // The pointers are taken only once env is complete. A later push_back could reallocate the
    // vector and move the strings, leaving envp with dangling pointers.
    for (auto& e : env) {
        envp.push_back(&e[0]);
    }
    envp.push_back(nullptr);
    char exe[] = "/proc/self/exe";
    // gtest sets up environments only if at least one test is selected, so the filter has to match
    // something. ChildMode then blocks before that test starts.
    char filter[] = "--gtest_filter=BusNoSessionTest.*";
    char* argv[] = {exe, filter, nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, exe, nullptr, nullptr, argv, envp.data()), 0);

    // The longer limit covers the start of the child process as well as its connect. Killing it
    // before this record arrives could mean that the broker has no will to publish.
    auto got = obs.waitFor("kavro/doomed/status/presence", 1, 10000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].payload, presence("doomed", true, false, false));

    // SIGKILL cannot be caught, so the child sends no MQTT DISCONNECT. The kernel closes its
    // socket and the broker publishes the will; waitpid then reaps the child.
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);

    got = obs.waitFor("kavro/doomed/status/presence", 2, 10000);
    ASSERT_EQ(got.size(), 2u);
    // The will differs from an orderly disconnect in "error" being true.
    EXPECT_EQ(got[1].payload, presence("doomed", false, true, false));
    EXPECT_EQ(got[1].qos, 2);
    Received kept = retainedOn(broker.port(), "kavro/doomed/status/presence");
    EXPECT_TRUE(kept.retain);
    EXPECT_EQ(kept.payload, presence("doomed", false, true, false));
}

TEST_F(BusTest, QuitMessageEndsRunloopAndStopsEveryClient) {
    MqttObserver obs(broker.port());
    ASSERT_TRUE(obs.subscribe("kavro/svc/command/quit"));
    PVMsgBus bus("svc", "127.0.0.1", broker.port());
    RecordingClient a(&bus, "a", {"kavro/svc/event/x"});
    a.init(nullptr, "");
    RecordingClient b(&bus, "b", {"kavro/svc/event/x"});
    b.init(nullptr, "");
    ASSERT_EQ(bus.connect(), 0);
    EXPECT_TRUE(a.isAlive());
    EXPECT_TRUE(b.isAlive());

    auto loop = std::async(std::launch::async, [&] { return bus.runloop(); });
    // A timeout is the wanted result here: it shows that runloop blocks while nobody has asked it
    // to quit.
    EXPECT_EQ(loop.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);

    // The quit message is not retained, so the broker must have processed this bus's quit
    // subscription before the other bus publishes.
    ASSERT_TRUE(syncWith(bus, obs));
    // Another component asks this one to quit.
    PVMsgBus other("ctl", "127.0.0.1", broker.port());
    ASSERT_EQ(other.connect(), 0);
    ASSERT_EQ(other.publishQuitTopic("svc"), 0);
    ASSERT_EQ(loop.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(loop.get(), 0);
    EXPECT_FALSE(a.isAlive());
    EXPECT_FALSE(b.isAlive());

    auto quit = obs.waitFor("kavro/svc/command/quit", 1);
    ASSERT_EQ(quit.size(), 1u);
    // The explicit length of 5 takes in the literal's terminating NUL, which is sent along with
    // the four letters.
    EXPECT_EQ(quit[0].payload, std::string("quit", 5));
    EXPECT_EQ(quit[0].qos, 2);
    EXPECT_FALSE(quit[0].retain);

    // The quit flag stays set: the next run loop returns at once.
    EXPECT_EQ(bus.runloop(), 0);
    a.disconnect();
    b.disconnect();
}

TEST_F(BusTest, RunloopQuitVariants) {
    MqttObserver obs(broker.port());
    {
        // An empty payload on the quit topic is enough.
        PVMsgBus bus("svc1", "127.0.0.1", broker.port());
        ASSERT_EQ(bus.connect(), 0);
        ASSERT_TRUE(syncWith(bus, obs));
        auto loop = std::async(std::launch::async, [&] { return bus.runloop(); });
        // This string has size 0, so no bytes at all are sent, not even a NUL.
        ASSERT_TRUE(obs.publish("kavro/svc1/command/quit", ""));
        EXPECT_EQ(loop.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    {
        // With the quit topic disabled, quit is an ordinary message.
        PVMsgBus bus("svc2", "127.0.0.1", broker.port());
        // Done before connect, so the connection is made with the quit topic already off.
        ASSERT_EQ(bus.disableQuitTopic(), 0);
        ASSERT_EQ(bus.connect(), 0);
        auto loop = std::async(std::launch::async, [&] { return bus.runloop(); });
        ASSERT_TRUE(obs.publish("kavro/svc2/command/quit", text("quit")));
        EXPECT_EQ(loop.wait_for(std::chrono::milliseconds(500)), std::future_status::timeout);
        EXPECT_EQ(bus.publishQuitThisTopic(), 1);
        // The future comes from std::async, so its destructor waits for runloop to return. With
        // the quit topic off, this call is what ends the loop and lets the block finish.
        bus.stopRunloop();
        EXPECT_EQ(loop.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    {
        // stopRunloop before runloop: the next runloop returns at once.
        PVMsgBus bus("svc3", "127.0.0.1", broker.port());
        bus.stopRunloop();
        EXPECT_EQ(bus.runloop(), 0);
    }
}

// Covers three ways to fail: no listener, a CONNACK that refuses, and no CONNACK at all. In the
// last two the TCP connection succeeds, so connect() may report 0 only after the broker's own
// answer.
TEST(BusConnectTest, FailsUnlessTheBrokerAccepts) {
    {
        PVMsgBus bus("nobody", "127.0.0.1", kavro::testing::freeLoopbackPort());
        EXPECT_EQ(bus.connect(), 1);
        EXPECT_FALSE(bus.connected());
    }
    {
        FakeBroker refusing(true);
        PVMsgBus bus("refused", "127.0.0.1", refusing.port());
        EXPECT_EQ(bus.connect(), 1);
        EXPECT_FALSE(bus.connected());
    }
    {
        FakeBroker silent(false);
        PVMsgBus bus("ignored", "127.0.0.1", silent.port());
        // The silent server sends nothing, so only the timeout ends connect(). Half a second keeps
        // the test short.
        bus.session()->setConnectTimeoutMs(500);
        EXPECT_EQ(bus.connect(), 1);
        EXPECT_FALSE(bus.connected());
    }
}

TEST_F(BusTest, PublishKeepsBytesQosAndRetain) {
    MqttObserver obs(broker.port());
    ASSERT_TRUE(obs.subscribe("kavro/t/#"));
    PVMsgBus bus("pub", "127.0.0.1", broker.port());
    ASSERT_EQ(bus.connect(), 0);

    // The length is given because of the embedded NUL: three binary bytes plus the six of "no-nul"
    // make 9. The byte constructor must send exactly these, whereas the string constructor used
    // for "hello" adds a NUL and sends 6.
    const std::string raw("\x01\x00\xffno-nul", 9);
    PVMsgBusMessage m(reinterpret_cast<const uint8_t*>(raw.data()), static_cast<int>(raw.size()), 1, 0);
    int mid = -1;
    ASSERT_EQ(bus.publish("kavro/t/event/raw", m, &mid), 0);
    EXPECT_GT(mid, 0);
    PVMsgBusMessage t(std::string("hello"), 2, 1);
    ASSERT_EQ(bus.publish("kavro/t/status/kept", t, nullptr), 0);

    auto got = obs.waitFor("kavro/t/#", 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].payload, raw);
    EXPECT_EQ(got[0].qos, 1);
    EXPECT_EQ(got[1].payload, text("hello"));
    EXPECT_EQ(retainedOn(broker.port(), "kavro/t/status/kept").payload, text("hello"));

    ASSERT_EQ(bus.clearRetainedTopic("kavro/t/status/kept"), 0);
    got = obs.waitFor("kavro/t/#", 3);
    ASSERT_EQ(got.size(), 3u);
    // A retained topic is cleared by publishing an empty retained message. Current subscribers
    // receive that message too, which is why a third one arrives.
    EXPECT_EQ(got[2].payload, "");
    bus.disconnect();
}

// Collects topics from a plain function callback, with the object itself passed as the user data
// pointer. The mutex allows cb to append while the test thread polls size(), and the object must
// outlive its registrations.
struct Seen {
    std::mutex m;
    std::vector<std::string> topics;
    static void cb(void* ud, std::string& topic, PVMsgBusMessage&, int) {
        auto* s = static_cast<Seen*>(ud);
        std::lock_guard<std::mutex> lock(s->m);
        s->topics.push_back(topic);
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(m);
        return topics.size();
    }
};

TEST_F(BusTest, ReceiptCallbacks) {
    MqttObserver obs(broker.port());
    PVMsgBus bus("rx", "127.0.0.1", broker.port());
    ASSERT_EQ(bus.connect(), 0);
    Seen seen;
    // Registered twice for a matching filter: called twice per message.
    ASSERT_EQ(bus.subscribe("kavro/rx/event/+", &Seen::cb, &seen, 2), 0);
    ASSERT_EQ(bus.subscribe("kavro/rx/event/+", &Seen::cb, &seen, 2), 0);
    // An empty filter adds no entry and the library refuses it.
    size_t entries = bus.session()->receiptEntryCount();
    EXPECT_EQ(bus.subscribe("", &Seen::cb, &seen, 2), 1);
    EXPECT_EQ(bus.session()->receiptEntryCount(), entries);
    EXPECT_TRUE(bus.connected());
    ASSERT_TRUE(syncWith(bus, obs));

    ASSERT_TRUE(obs.publish("kavro/rx/event/a", text("1")));
    // One message and two entries give two calls. After one entry is dropped, the next message
    // adds a single call, for a total of 3.
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 2; }));

    // Dropping one of the two entries keeps the broker subscription for the
    // other one.
    ASSERT_EQ(bus.unsubscribe("kavro/rx/event/+", &Seen::cb, &seen, 2), 0);
    ASSERT_TRUE(obs.publish("kavro/rx/event/b", text("2")));
    ASSERT_TRUE(waitUntil([&] { return seen.size() == 3; }));
    // The wait above ends as soon as the count reaches 3, so this pause gives a surplus call time
    // to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(seen.size(), 3u);

    EXPECT_EQ(bus.addConnectCallback(nullptr, &seen), 1);
    EXPECT_EQ(bus.removeConnectCallback(nullptr, &seen), 1);
    EXPECT_EQ(bus.addClient(nullptr), 1);
    // seen is declared after bus and so is destroyed first. The connection is closed while the
    // callback's pointer is still valid.
    bus.disconnect();
}

// A copy does not take over the original's session: it behaves like a default-constructed handle,
// returning 1 from operations and empty strings from getters, even though the original has the id
// "orig". No broker is needed, since the calls are refused locally.
TEST(BusNoSessionTest, CopyOrBareHandleRefusesEverything) {
    PVMsgBus bus("orig", "127.0.0.1", 1);
    PVMsgBus copy(bus);
    PVMsgBus bare;
    for (PVMsgBus* b : {&copy, &bare}) {
        PVMsgBusMessage m(std::string("x"), 0, 0);
        EXPECT_EQ(b->connect(), 1);
        EXPECT_EQ(b->disconnect(), 1);
        EXPECT_EQ(b->publish("a", m, nullptr), 1);
        EXPECT_EQ(b->clearRetainedTopic("a"), 1);
        EXPECT_EQ(b->publishQuitThisTopic(), 1);
        EXPECT_EQ(b->subscribe("a", &Seen::cb, nullptr, 0), 1);
        EXPECT_EQ(b->runloop(), 1);
        EXPECT_FALSE(b->connected());
        EXPECT_EQ(b->getClientId(), "");
        EXPECT_EQ(b->QuitTopic(), "");
    }
}

// Calls the key password callback directly, so no TLS handshake is needed and the CA file need not
// exist. The callback finds the password through the mosquitto handle passed as user data.
TEST(BusTlsTest, PasswordCallbackCopiesBounded) {
    PVMsgBusEncryptionData enc;
    enc.mCAFile = "/nonexistent/ca.pem";
    enc.mKeyPassword = "secret-pass";
    PVMsgBus bus("tls", "127.0.0.1", 1, enc);
    ASSERT_NE(bus.session(), nullptr);
    ASSERT_NE(bus.session()->mosquittoHandle(), nullptr);
    char buf[8];
    // Filling the buffer with 'x' exposes a missing terminator. Of the 11 password characters, 7
    // fit into 8 bytes beside the NUL, and the return value leaves the NUL out.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(PVMsgBusPrivate::onPassword(buf, sizeof buf, 0, bus.session()->mosquittoHandle()), 7);
    EXPECT_STREQ(buf, "secret-");
    char big[64];
    EXPECT_EQ(PVMsgBusPrivate::onPassword(big, sizeof big, 0, bus.session()->mosquittoHandle()), 11);
    EXPECT_STREQ(big, "secret-pass");
    EXPECT_EQ(PVMsgBusPrivate::onPassword(nullptr, 8, 0, bus.session()->mosquittoHandle()), 0);
}

TEST_F(BusTest, ReconnectsAfterTheBrokerRestarts) {
    PVMsgBus bus("phoenix", "127.0.0.1", broker.port());
    RecordingClient client(&bus, "phoenix", {"kavro/phoenix/event/x"});
    client.init(nullptr, "");
    ASSERT_EQ(bus.connect(), 0);
    {
        MqttObserver obs(broker.port());
        ASSERT_TRUE(syncWith(bus, obs));
        ASSERT_TRUE(obs.publish("kavro/phoenix/event/x", text("before")));
        ASSERT_TRUE(client.waitForCount(1));
    }

    broker.stop();
    // Both conditions are awaited because the bus state and the client's callback need not change
    // at the same instant. The subscriptions stay listed afterwards, merely inactive.
    ASSERT_TRUE(waitUntil([&] { return !bus.connected() && client.disconnects >= 1; }));
    for (const auto& s : client.getSubscriptions()) {
        EXPECT_FALSE(s.mActive);
    }
    // The bus keeps the port it was constructed with, so it can only reconnect if the broker comes
    // back on that port.
    ASSERT_TRUE(broker.start());
    ASSERT_TRUE(waitUntil([&] { return bus.connected() && client.connects >= 2; }, 15000));
    // RecordingClient counts the connect before it subscribes, so connects reaching 2 does not yet
    // mean the filter is active. The size of 1 also shows that subscribing again in onConnect
    // reuses the entry instead of adding a second.
    ASSERT_TRUE(waitUntil([&] {
        auto subs = client.getSubscriptions();
        return subs.size() == 1 && subs[0].mActive;
    }));

    MqttObserver obs(broker.port());
    ASSERT_TRUE(syncWith(bus, obs));
    // Presence is republished on the new connection.
    EXPECT_EQ(retainedOn(broker.port(), "kavro/phoenix/status/presence").payload,
              presence("phoenix", true, false, false));
    ASSERT_TRUE(obs.publish("kavro/phoenix/event/x", text("after")));
    ASSERT_TRUE(client.waitForCount(2));
    // Leaves time for a duplicate delivery, which a doubled subscription after the reconnect would
    // cause, before the exact count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto got = client.received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].payload, text("after"));
    client.disconnect();
    bus.disconnect();
}

TEST_F(BusTest, SeveralBusesInOneProcess) {
    const int n = 4;
    MqttObserver obs(broker.port());
    // Each client holds a raw pointer to its bus, so the buses live on the heap, where growth of
    // the vector does not move them. They are declared before the clients and therefore destroyed
    // after them.
    std::vector<std::unique_ptr<PVMsgBus>> buses;
    std::vector<std::unique_ptr<RecordingClient>> clients;
    for (int i = 0; i < n; ++i) {
        std::string id = "comp" + std::to_string(i);
        buses.emplace_back(new PVMsgBus(id, "127.0.0.1", broker.port()));
        clients.emplace_back(new RecordingClient(buses.back().get(), id, {"kavro/" + id + "/command/+"}));
        clients.back()->init(nullptr, "");
        ASSERT_EQ(buses.back()->connect(), 0);
        // Each bus is synchronised before the sending starts, so that its command subscription is
        // in place when the others publish to it.
        ASSERT_TRUE(syncWith(*buses.back(), obs));
    }
    // Every bus sends one message to every other.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            if (i != j) {
                PVMsgBusMessage m("from" + std::to_string(i), 2, 0);
                ASSERT_EQ(clients[i]->publish("kavro/comp" + std::to_string(j) + "/command/hello", m, nullptr), 0);
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        // With four buses each one gets a message from the other three, 12 in total. The pause and
        // exact comparison below would reveal messages that reached the wrong bus or came twice.
        EXPECT_TRUE(clients[i]->waitForCount(n - 1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(clients[i]->count(), static_cast<size_t>(n - 1));
        clients[i]->disconnect();
        EXPECT_EQ(buses[i]->disconnect(), 0);
    }
}

}  // namespace
