// Media notifications published on the TLS cloud broker (client
// certificates required) and timed until they arrive on the local bus:
// through the built Tidewell program (signed in, its link on the cloud
// broker, each notification turned into a media message), and through a
// plain libmosquitto relay that subscribes on the cloud broker and publishes
// each payload unchanged to the local broker at QoS 2.
//
// Each relay gets two rounds of kCount notifications: one at a time (the
// next sent when the last arrived), for the latency of each; and all at
// once, for the throughput. Prints median and 99th-percentile latency, the
// throughput and the ratios Tidewell / plain relay. The plain relay runs in
// this process, beside the publisher and the subscriber that time it;
// Tidewell in its own.
#include <mosquitto.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "KeyTables.h"
#include "PushServiceTestSupport.h"
#include "kavro/services/testing/ServiceProcess.h"
#include "kavro/testing/MosquittoLogin.h"
#include "kavro/testing/Support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCount = 10000;
const char* const kTidewellUser = "u-42";
const char* const kRelayUser = "u-relay";
const char* const kMediaTopic = "kavro/pushnotification/command/media_sync";
const char* const kRelayTopic = "bench/relay/media_sync";

// The sequence number after "seq-" in a payload, or -1.
int sequenceOf(const char* bytes, int length) {
    const std::string text(bytes, static_cast<size_t>(length));
    const size_t at = text.find("seq-");
    return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + 4);
}

// Records the arrival time of each numbered notification on the local bus.
class Arrivals {
public:
    explicit Arrivals(int port) : mTimes(kCount * 4, Clock::time_point{}) {
        mMosq = mosquitto_new(nullptr, true, this);
        mosquitto_message_callback_set(mMosq, [](mosquitto*, void* self, const mosquitto_message* m) {
            static_cast<Arrivals*>(self)->arrived(m);
        });
        kavro::testing::logIn(mMosq);
        mOk = mosquitto_connect(mMosq, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS &&
              mosquitto_subscribe(mMosq, nullptr, kMediaTopic, 2) == MOSQ_ERR_SUCCESS &&
              mosquitto_subscribe(mMosq, nullptr, kRelayTopic, 2) == MOSQ_ERR_SUCCESS &&
              mosquitto_loop_start(mMosq) == MOSQ_ERR_SUCCESS;
    }
    ~Arrivals() {
        mosquitto_disconnect(mMosq);
        mosquitto_loop_stop(mMosq, false);
        mosquitto_destroy(mMosq);
    }
    bool ok() const { return mOk; }
    // Waits until notification n arrived. Returns: its time, or none.
    bool waitFor(int n, int ms, Clock::time_point* at) {
        std::unique_lock<std::mutex> lock(mMutex);
        const bool came = mChanged.wait_for(lock, std::chrono::milliseconds(ms),
                                            [&] { return mTimes[static_cast<size_t>(n)] != Clock::time_point{}; });
        if (came && at)
            *at = mTimes[static_cast<size_t>(n)];
        return came;
    }

private:
    void arrived(const mosquitto_message* m) {
        const Clock::time_point now = Clock::now();
        const int n = sequenceOf(static_cast<const char*>(m->payload), m->payloadlen);
        if (n < 0 || n >= static_cast<int>(mTimes.size()))
            return;
        std::lock_guard<std::mutex> lock(mMutex);
        mTimes[static_cast<size_t>(n)] = now;
        mChanged.notify_all();
    }

    mosquitto* mMosq = nullptr;
    bool mOk = false;
    std::mutex mMutex;
    std::condition_variable mChanged;
    std::vector<Clock::time_point> mTimes;  // guarded by mMutex
};

// A TLS client of the cloud broker with the client certificate.
mosquitto* cloudClient(const pushsvctest::CloudBroker& cloud, const std::string& keyFile, void* self) {
    mosquitto* m = mosquitto_new(nullptr, true, self);
    const auto& tls = cloud.tls();
    if (mosquitto_tls_set(m, tls.caFile.c_str(), nullptr, tls.clientCertFile.c_str(), keyFile.c_str(), nullptr) !=
            MOSQ_ERR_SUCCESS ||
        mosquitto_connect(m, "127.0.0.1", cloud.port(), 60) != MOSQ_ERR_SUCCESS ||
        mosquitto_loop_start(m) != MOSQ_ERR_SUCCESS) {
        mosquitto_destroy(m);
        return nullptr;
    }
    return m;
}

// The plain relay: cloud subscription, local QoS 2 publication.
class PlainRelay {
public:
    PlainRelay(const pushsvctest::CloudBroker& cloud, const std::string& keyFile, int localPort) {
        mLocal = mosquitto_new(nullptr, true, nullptr);
        kavro::testing::logIn(mLocal);
        if (mosquitto_connect(mLocal, "127.0.0.1", localPort, 60) != MOSQ_ERR_SUCCESS ||
            mosquitto_loop_start(mLocal) != MOSQ_ERR_SUCCESS)
            return;
        mCloud = cloudClient(cloud, keyFile, this);
        if (!mCloud)
            return;
        mosquitto_message_callback_set(mCloud, [](mosquitto*, void* self, const mosquitto_message* m) {
            mosquitto_publish(static_cast<PlainRelay*>(self)->mLocal, nullptr, kRelayTopic, m->payloadlen, m->payload,
                              2, false);
        });
        mOk = mosquitto_subscribe(mCloud, nullptr, (std::string("user/") + kRelayUser + "/#").c_str(), 1) ==
              MOSQ_ERR_SUCCESS;
    }
    ~PlainRelay() {
        for (mosquitto* m : {mCloud, mLocal}) {
            if (m) {
                mosquitto_disconnect(m);
                mosquitto_loop_stop(m, false);
                mosquitto_destroy(m);
            }
        }
    }
    bool ok() const { return mOk; }

private:
    mosquitto* mLocal = nullptr;
    mosquitto* mCloud = nullptr;
    bool mOk = false;
};

struct Figures {
    double medianMs = 0;
    double p99Ms = 0;
    double perSecond = 0;
    bool ok = false;
};

std::string notification(int n) {
    return "{\"priority\":4,\"data\":{\"id\":\"media-" + std::to_string(n) + "\",\"kumi\":\"seq-" + std::to_string(n) +
           "\",\"resource\":\"media\",\"operation\":\"create\",\"date\":\"2016-05-02T00:00:00Z\"}}";
}

// Both rounds for one relay: notifications numbered from base, 2 * kCount
// of them.
Figures measure(mosquitto* publisher, Arrivals& arrivals, const std::string& user, int base) {
    Figures f;
    const std::string topic = "user/" + user + "/MEDIA_SYNC/media_management_create";
    // One at a time.
    std::vector<double> latencies;
    latencies.reserve(static_cast<size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        const std::string text = notification(base + i);
        const Clock::time_point sent = Clock::now();
        mosquitto_publish(publisher, nullptr, topic.c_str(), static_cast<int>(text.size()), text.data(), 1, false);
        Clock::time_point at;
        if (!arrivals.waitFor(base + i, 10000, &at))
            return f;
        latencies.push_back(std::chrono::duration<double, std::milli>(at - sent).count());
    }
    // All at once.
    const Clock::time_point start = Clock::now();
    for (int i = kCount; i < 2 * kCount; ++i) {
        const std::string text = notification(base + i);
        mosquitto_publish(publisher, nullptr, topic.c_str(), static_cast<int>(text.size()), text.data(), 1, false);
    }
    Clock::time_point last = start;
    for (int i = kCount; i < 2 * kCount; ++i) {
        Clock::time_point at;
        if (!arrivals.waitFor(base + i, 60000, &at))
            return f;
        last = std::max(last, at);
    }
    std::sort(latencies.begin(), latencies.end());
    f.medianMs = latencies[latencies.size() / 2];
    f.p99Ms = latencies[latencies.size() * 99 / 100];
    f.perSecond = kCount / std::chrono::duration<double>(last - start).count();
    f.ok = true;
    return f;
}

void print(const char* name, const Figures& f) {
    std::printf("%-12s median %.3f ms  p99 %.3f ms  throughput %.0f notifications/s\n", name, f.medianMs, f.p99Ms,
                f.perSecond);
}

}  // namespace

int main() {
    kavro::testing::TempHome home;
    kavro::testing::TempDir dir;
    kavro::testing::ScopedEnv env;
    // Key tables of known bytes, as the tests use, for the statuses' secrets.
    std::string tables;
    for (int i = 0; i < 80; ++i)
        tables += static_cast<char>(i * 29 + 3);
    kavro::testing::writeFile(dir.file("tables.bin"), tables);
    env.set(KavroEncryption::kKeyTablesEnv, dir.file("tables.bin"));

    kavro::testing::MosquittoBroker local;
    pushsvctest::CloudBroker cloud;
    if (!local.running() || !cloud.running()) {
        std::fprintf(stderr, "a broker did not start\n");
        return 1;
    }
    const std::string keyFile = dir.file("client.key");
    kavro::testing::writeFile(keyFile, cloud.privateKey());
    env.set("KAVRO_PUSH_PORT", std::to_string(cloud.port()));

    mosquitto_lib_init();
    Arrivals arrivals(local.port());
    mosquitto* publisher = cloudClient(cloud, keyFile, nullptr);
    PlainRelay relay(cloud, keyFile, local.port());
    kavro::services::testing::ServiceProcess tidewell(TIDEWELL, local.port());
    if (!arrivals.ok() || !publisher || !relay.ok() || !tidewell.started()) {
        std::fprintf(stderr, "the relays did not start\n");
        return 1;
    }
    // Signed in, the media service ready; both retained, so that Tidewell
    // finds them whenever it subscribes.
    mosquitto* identity = mosquitto_new(nullptr, true, nullptr);
    kavro::testing::logIn(identity);
    mosquitto_connect(identity, "127.0.0.1", local.port(), 60);
    mosquitto_loop_start(identity);
    pushsvctest::Status status;
    status.userId = kTidewellUser;
    const std::string text = pushsvctest::statusText(cloud, status) + std::string(1, '\0');
    mosquitto_publish(identity, nullptr, pushsvctest::kAuthenticationTopic, static_cast<int>(text.size()), text.data(),
                      2, true);
    mosquitto_publish(identity, nullptr, pushsvctest::kMediaReadyTopic, 5, "true", 2, true);
    if (!kavro::testing::eventually([&] { return cloud.subscriptions(kTidewellUser, "user/u-42/#") > 0; }, 20000)) {
        std::fprintf(stderr, "Tidewell's link did not subscribe\n");
        return 1;
    }

    // Tidewell first: the relay that runs second meets warmer caches.
    const Figures ours = measure(publisher, arrivals, kTidewellUser, 2 * kCount);
    const Figures plain = measure(publisher, arrivals, kRelayUser, 0);
    print("plain relay", plain);
    print("Tidewell", ours);
    if (!plain.ok || !ours.ok) {
        std::fprintf(stderr, "notifications were lost\n");
        return 1;
    }
    std::printf("\nmedian latency Tidewell / plain relay: %.2f (target <= 1.5)\n", ours.medianMs / plain.medianMs);
    std::printf("p99 latency Tidewell / plain relay: %.2f\n", ours.p99Ms / plain.p99Ms);
    std::printf("throughput Tidewell / plain relay: %.2f (target >= 0.7)\n", ours.perSecond / plain.perSecond);

    const char clear[] = "";
    mosquitto_publish(identity, nullptr, pushsvctest::kAuthenticationTopic, 0, clear, 2, true);
    mosquitto_publish(identity, nullptr, pushsvctest::kMediaReadyTopic, 0, clear, 2, true);
    mosquitto_publish(identity, nullptr, "kavro/pushnotification/command/quit", 4, "quit", 2, false);
    tidewell.waitForExit(5000);
    mosquitto_disconnect(identity);
    mosquitto_loop_stop(identity, false);
    mosquitto_destroy(identity);
    mosquitto_disconnect(publisher);
    mosquitto_loop_stop(publisher, false);
    mosquitto_destroy(publisher);
    return 0;
}
