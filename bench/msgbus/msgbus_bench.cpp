// Messages per second and request/response round trips through a real
// mosquitto broker: the bus clients against plain libmosquitto clients doing
// the same QoS 2 traffic in the same run. Prints bus/plain ratios at the end.
#include <mosquitto.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/testing/MosquittoLogin.h"
#include "kavro/testing/Support.h"

namespace {

// One benchmark iteration sends this many messages and waits for all of them, so the wait is
// spread over 500 items.
const int kBatch = 500;
const char* kTopic = "kavro/bench/event/tick";
const std::string kPayload =
    "{\n\t\"msgGUID\":\t\"Bench::PVMsgTick\",\n\t\"id\":\t\"42\",\n\t\"sender\":\t\"bench\",\n\t\"version\":\t\"1\","
    "\n\t\"value\":\t1234567890123\n}";

// Points at the broker that lives in main. It is null until main sets it, so a benchmark or a
// Plain may only be built after that.
kavro::testing::MosquittoBroker* gBroker = nullptr;

// Counts what it is handed and wakes a waiter at a target.
class Counter {
public:
    // Called on a network thread while the benchmark thread waits. The test is >= and not ==, so a
    // message beyond the target still wakes the waiter.
    void add() {
        std::lock_guard<std::mutex> lock(m_);
        if (++n_ >= target_) {
            cv_.notify_all();
        }
    }
    // The target is an absolute total, because the count is never reset: with 120 messages seen, a
    // batch of 500 needs expect(620).
    void expect(long target) {
        std::lock_guard<std::mutex> lock(m_);
        target_ = target;
    }
    // Returns true at once if the target was reached before the call, since the predicate is
    // checked first, and false when ms milliseconds pass without reaching it.
    bool wait(int ms = 30000) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return n_ >= target_; });
    }
    long count() {
        std::lock_guard<std::mutex> lock(m_);
        return n_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    long n_ = 0;
    long target_ = 0;
};

// Serves as the receiver and also as the sending side, which gets a filter on a topic that nothing
// here publishes to and so adds no deliveries of its own.
class CountingClient : public PVMsgBusClient {
public:
    CountingClient(PVMsgBus* bus, const std::string& name, const std::string& filter)
        : PVMsgBusClient(bus, name), filter_(filter) {}
    void onConnect(int) override { subscribe(filter_, 2); }
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    void onMessageReceipt(std::string, PVMsgBusMessage&, int) override { counter.add(); }
    Counter counter;

private:
    std::string filter_;
};

// The topic must stay equal to the one Responder subscribes to, or requests go unanswered.
class PingMsg : public PVMessageBus::PVMsgBase {
public:
    std::string GetMsgGuid() override { return "Bench::PVMsgPing"; }
    std::string Topic() override { return "kavro/benchsvc/command/ping"; }
};

class PongMsg : public PVMessageBus::PVMsgReplyBase {
public:
    std::string GetMsgGuid() override { return "Bench::PVMsgPong"; }
};

class Responder : public PVMsgBusClient {
public:
    explicit Responder(PVMsgBus* bus) : PVMsgBusClient(bus, "benchsvc") {}
    void onConnect(int) override { subscribe("kavro/benchsvc/command/ping", 2); }
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    // Runs the service side of a round trip: the text is parsed back into a ping, which is handed
    // to publishResponse together with the pong. Text that does not parse gets no answer, and the
    // requester's wait then yields no response.
    void onMessageReceipt(std::string, PVMsgBusMessage& message, int) override {
        PingMsg ping;
        if (ping.DeserializeString(message.getMessageAsString().c_str())) {
            PongMsg pong;
            publishResponse(&ping, &pong, nullptr);
        }
    }
};

// A plain libmosquitto session with its own network thread.
struct Plain {
    // The object passes itself as user data, because the C callback must be a lambda without
    // captures and finds its Plain again through ud. The object must therefore stay at its address
    // while the session lives.
    explicit Plain(const std::string& id) {
        m = mosquitto_new(id.c_str(), true, this);
        // Turns off Nagle's delay, which could hold back the small packets of the QoS 2 handshake
        // and distort the timings.
        mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
        mosquitto_message_callback_set(m, [](mosquitto*, void* ud, const mosquitto_message* msg) {
            auto* self = static_cast<Plain*>(ud);
            if (self->onMessage) {
                self->onMessage(msg);
            }
        });
        // Comes before the connect because MQTT carries the login in its CONNECT packet.
        kavro::testing::logIn(m);
        mosquitto_connect(m, "127.0.0.1", gBroker->port(), 60);
        mosquitto_loop_start(m);
    }
    ~Plain() {
        // The order matters: without force, mosquitto_loop_stop waits for the network thread to
        // finish, which needs the disconnect first, and the session may only be freed once that
        // thread is gone.
        mosquitto_disconnect(m);
        mosquitto_loop_stop(m, false);
        mosquitto_destroy(m);
    }
    mosquitto* m;
    // Runs on the session's network thread, so whatever it shares with the benchmark thread needs
    // a lock. It may be empty, and messages are then dropped.
    std::function<void(const mosquitto_message*)> onMessage;
};

// Publishes until the plain subscriber sees its subscription work.
void settle(Plain& pub, const std::string& topic, Counter& counter) {
    // Compares with the count at entry, so earlier messages do not end the loop. It gives up
    // silently after 200 tries 10 ms apart, about 2 seconds.
    long before = counter.count();
    for (int i = 0; i < 200 && counter.count() == before; ++i) {
        mosquitto_publish(pub.m, nullptr, topic.c_str(), 4, "warm", 2, false);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Publisher and subscriber each have their own bus, so every message crosses the broker between
// two connections. An iteration publishes a batch and ends when the subscriber has counted it.
void BM_Throughput_Bus(benchmark::State& state) {
    PVMsgBus subBus("bench-sub", "127.0.0.1", gBroker->port());
    PVMsgBus pubBus("bench-pub", "127.0.0.1", gBroker->port());
    CountingClient sub(&subBus, "bench-sub", kTopic);
    CountingClient pub(&pubBus, "bench-pub", "kavro/bench-pub/command/none");
    sub.init(nullptr, "");
    pub.init(nullptr, "");
    if (subBus.connect() != 0 || pubBus.connect() != 0) {
        state.SkipWithError("no broker");
        return;
    }
    PVMsgBusMessage message(kPayload, 2, 0);
    long sent = 0;
    for (int i = 0; i < 200 && sub.counter.count() == 0; ++i) {  // warm up
        pub.publish(kTopic, message, nullptr);
        ++sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    sub.counter.wait(5000);
    for (auto _ : state) {
        // Set before the first publish of the batch, from the running total: 3 messages seen so
        // far give a target of 503.
        long target = sub.counter.count() + kBatch;
        sub.counter.expect(target);
        for (int i = 0; i < kBatch; ++i) {
            pub.publish(kTopic, message, nullptr);
        }
        if (!sub.counter.wait()) {
            state.SkipWithError("messages lost");
            break;
        }
    }
    // Counts messages, not batches: 40 iterations make 20,000 items. The library derives
    // items_per_second from this, which RatioReporter collects.
    state.SetItemsProcessed(state.iterations() * kBatch);
    sub.disconnect();
    pub.disconnect();
    subBus.disconnect();
    pubBus.disconnect();
}

void BM_Throughput_Plain(benchmark::State& state) {
    Plain sub("plain-sub");
    Plain pub("plain-pub");
    Counter counter;
    sub.onMessage = [&](const mosquitto_message*) { counter.add(); };
    mosquitto_subscribe(sub.m, nullptr, kTopic, 2);
    settle(pub, kTopic, counter);
    counter.wait(5000);
    for (auto _ : state) {
        long target = counter.count() + kBatch;
        counter.expect(target);
        for (int i = 0; i < kBatch; ++i) {
            // The + 1 sends the string's closing NUL along with the text.
            mosquitto_publish(pub.m, nullptr, kTopic, static_cast<int>(kPayload.size() + 1), kPayload.c_str(), 2,
                              false);
        }
        if (!counter.wait()) {
            state.SkipWithError("messages lost");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}

// Measures one request at a time: the ping goes through the broker to the responder on the second
// bus, and the pong comes back before the next ping leaves.
void BM_RoundTrip_Bus(benchmark::State& state) {
    PVMsgBus appBus("bench-app", "127.0.0.1", gBroker->port());
    PVMsgBus svcBus("benchsvc", "127.0.0.1", gBroker->port());
    CountingClient requester(&appBus, "bench-app", "kavro/bench-app/command/none");
    Responder responder(&svcBus);
    requester.init(nullptr, "");
    responder.init(nullptr, "");
    if (appBus.connect() != 0 || svcBus.connect() != 0) {
        state.SkipWithError("no broker");
        return;
    }
    PingMsg ping;
    // The first exchange stays outside the timing. Its result belongs to the caller, and deleting
    // a null result is harmless.
    delete requester.publishAndWaitForResponse(&ping, 5000);  // warm up
    for (auto _ : state) {
        PingMsg p;
        PVMsgBusMessage* r = requester.publishAndWaitForResponse(&p, 5000);
        if (!r) {
            state.SkipWithError("no response");
            break;
        }
        delete r;
    }
    state.SetItemsProcessed(state.iterations());
    requester.disconnect();
    responder.disconnect();
    appBus.disconnect();
    svcBus.disconnect();
}

// The same exchange with plain sessions: subscribe a fresh reply topic,
// publish the request, wait for the answer, unsubscribe.
void BM_RoundTrip_Plain(benchmark::State& state) {
    Plain app("plain-app");
    Plain svc("plain-svc");
    const std::string requestTopic = "kavro/plainsvc/command/ping";
    // Finds the reply topic by searching the text instead of parsing JSON: from the start of
    // "kavro/plain-app/response/" up to the next quote, for example
    // kavro/plain-app/response/plain-app_7. A request without it is ignored.
    svc.onMessage = [&](const mosquitto_message* msg) {
        std::string body(static_cast<const char*>(msg->payload), msg->payloadlen);
        size_t at = body.find("kavro/plain-app/response/");
        if (at == std::string::npos) {
            return;
        }
        std::string reply = body.substr(at, body.find('"', at) - at);
        const std::string pong = "{\n\t\"msgGUID\":\t\"Bench::PVMsgPong\",\n\t\"sender\":\t\"plainsvc\"\n}";
        mosquitto_publish(svc.m, nullptr, reply.c_str(), static_cast<int>(pong.size() + 1), pong.c_str(), 2, false);
    };
    mosquitto_subscribe(svc.m, nullptr, requestTopic.c_str(), 2);
    std::mutex m;
    std::condition_variable cv;
    std::string awaited;
    bool got = false;
    // Only the topic awaited now counts, so a late answer to an earlier request cannot complete
    // the current one.
    app.onMessage = [&](const mosquitto_message* msg) {
        std::lock_guard<std::mutex> lock(m);
        if (awaited == msg->topic) {
            got = true;
            cv.notify_all();
        }
    };
    // Gives the service's subscription time to reach the broker before the first request, which
    // would otherwise find no subscriber.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    unsigned long long seq = 1;
    for (auto _ : state) {
        const std::string reply = "kavro/plain-app/response/plain-app_" + std::to_string(seq++);
        {
            // Set before the request leaves, or a quick answer would be compared with the previous
            // topic and dropped. The inner scope frees the lock before the network calls.
            std::lock_guard<std::mutex> lock(m);
            awaited = reply;
            got = false;
        }
        // Subscribing comes before publishing on the same connection, so that the broker knows the
        // reply topic before the service can answer.
        mosquitto_subscribe(app.m, nullptr, reply.c_str(), 2);
        const std::string request =
            "{\n\t\"msgGUID\":\t\"Bench::PVMsgPing\",\n\t\"sender\":\t\"plain-app\",\n\t"
            "\"replyTopic\":\t\"" +
            reply + "\"\n}";
        mosquitto_publish(app.m, nullptr, requestTopic.c_str(), static_cast<int>(request.size() + 1), request.c_str(),
                          2, false);
        std::unique_lock<std::mutex> lock(m);
        if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return got; })) {
            state.SkipWithError("no response");
            break;
        }
        // Frees the lock before the library call, so that the callback on the network thread is
        // not held up by it.
        lock.unlock();
        mosquitto_unsubscribe(app.m, nullptr, reply.c_str());
    }
    state.SetItemsProcessed(state.iterations());
}

// Real time is used because the work happens in network threads and the broker, which the
// benchmark thread's own processor time would miss.
BENCHMARK(BM_Throughput_Bus)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Throughput_Plain)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RoundTrip_Bus)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RoundTrip_Plain)->UseRealTime()->MinTime(2.0);

// Keeps the console output and remembers the rates for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores the rate under the full run name, then lets the base class print as usual. A run
    // without items_per_second leaves no entry.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            auto it = run.counters.find("items_per_second");
            if (it != run.counters.end()) {
                rates[run.benchmark_name()] = it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> rates;
};

// Matches by prefix because the library appends settings to the name, as in
// BM_Throughput_Bus/min_time:2.000/real_time. Returns 0 when no name matches, and main then prints
// no ratio.
double rateOf(const RatioReporter& r, const std::string& prefix) {
    for (const auto& kv : r.rates) {
        if (kv.first.rfind(prefix, 0) == 0) {
            return kv.second;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Must run before the first mosquitto_new.
    mosquitto_lib_init();
    kavro::testing::MosquittoBroker broker;
    if (!broker.running()) {
        std::fprintf(stderr, "mosquitto could not be started\n");
        return 1;
    }
    gBroker = &broker;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double busTp = rateOf(reporter, "BM_Throughput_Bus");
    const double plainTp = rateOf(reporter, "BM_Throughput_Plain");
    const double busRt = rateOf(reporter, "BM_RoundTrip_Bus");
    const double plainRt = rateOf(reporter, "BM_RoundTrip_Plain");
    if (busTp > 0 && plainTp > 0) {
        std::printf("throughput: bus %.0f msg/s, plain %.0f msg/s, ratio %.2f\n", busTp, plainTp, busTp / plainTp);
    }
    if (busRt > 0 && plainRt > 0) {
        // Turns a rate into time per exchange: 2,000 round trips a second are 500 us. The ratio
        // compares rates, so bus 2,000 against plain 2,500 gives 0.80, and above 1 the bus is
        // faster.
        std::printf("round trip: bus %.1f us, plain %.1f us, ratio (bus/plain rate) %.2f\n", 1e6 / busRt, 1e6 / plainRt,
                    busRt / plainRt);
    }
    benchmark::Shutdown();
    return 0;
}
