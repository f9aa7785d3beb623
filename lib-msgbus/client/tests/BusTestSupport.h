// Shared pieces of the bus tests: a plain libmosquitto observer that records
// exactly what the broker delivers, a recording bus client, and two small
// message classes.
#pragma once

#include <arpa/inet.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/msgbus/PVMsgBusClient.h"
#include "kavro/msgbus/PVMsgBusMessage.h"
#include "kavro/testing/MosquittoLogin.h"
#include "kavro/testing/Support.h"

namespace bustest {

inline bool waitUntil(const std::function<bool()>& pred, int ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct Received {
    std::string topic;
    std::string payload;  // every byte, NULs included
    int qos = -1;
    bool retain = false;
};

// The CA an observer trusts on a TLS listener.
struct TrustedCa {
    std::string file;
};

// A second, plain MQTT client on the same broker.
class MqttObserver {
public:
    // Every observer gets its own client id: an older observer that
    // reconnects after a broker restart must not take over a newer one's
    // session.
    explicit MqttObserver(int port, const std::string& id = uniqueId()) : MqttObserver(port, id, TrustedCa{}) {}
    MqttObserver(int port, const TrustedCa& ca) : MqttObserver(port, uniqueId(), ca) {}

    MqttObserver(int port, const std::string& id, const TrustedCa& ca) {
        mosquitto_lib_init();
        mosq_ = mosquitto_new(id.c_str(), true, this);
        mosquitto_message_callback_set(mosq_, [](mosquitto*, void* ud, const mosquitto_message* m) {
            auto* self = static_cast<MqttObserver*>(ud);
            Received r;
            r.topic = m->topic;
            r.payload.assign(static_cast<const char*>(m->payload), m->payload ? m->payloadlen : 0);
            r.qos = m->qos;
            r.retain = m->retain;
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->received_.push_back(r);
            self->cond_.notify_all();
        });
        mosquitto_subscribe_callback_set(mosq_, [](mosquitto*, void* ud, int, int, const int*) {
            auto* self = static_cast<MqttObserver*>(ud);
            std::lock_guard<std::mutex> lock(self->mutex_);
            ++self->subacks_;
            self->cond_.notify_all();
        });
        mosquitto_publish_callback_set(mosq_, [](mosquitto*, void* ud, int) {
            auto* self = static_cast<MqttObserver*>(ud);
            std::lock_guard<std::mutex> lock(self->mutex_);
            ++self->pubacks_;
            self->cond_.notify_all();
        });
        ok_ = (ca.file.empty() ||
               mosquitto_tls_set(mosq_, ca.file.c_str(), nullptr, nullptr, nullptr, nullptr) == MOSQ_ERR_SUCCESS) &&
              kavro::testing::logIn(mosq_) && mosquitto_connect(mosq_, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS &&
              mosquitto_loop_start(mosq_) == MOSQ_ERR_SUCCESS;
    }
    ~MqttObserver() {
        mosquitto_disconnect(mosq_);
        mosquitto_loop_stop(mosq_, false);
        mosquitto_destroy(mosq_);
    }
    bool ok() const { return ok_; }

    // Subscribes and waits for the broker's acknowledgement.
    bool subscribe(const std::string& filter, int qos = 2) {
        int before;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            before = subacks_;
        }
        if (mosquitto_subscribe(mosq_, nullptr, filter.c_str(), qos) != MOSQ_ERR_SUCCESS) {
            return false;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, std::chrono::seconds(5), [&] { return subacks_ > before; });
    }

    // Publishes and waits until the broker has acknowledged it (QoS > 0).
    bool publish(const std::string& topic, const std::string& bytes, int qos = 2, bool retain = false) {
        int before;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            before = pubacks_;
        }
        if (mosquitto_publish(mosq_, nullptr, topic.c_str(), static_cast<int>(bytes.size()), bytes.data(), qos,
                              retain) != MOSQ_ERR_SUCCESS) {
            return false;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, std::chrono::seconds(5), [&] { return pubacks_ > before; });
    }

    // Waits until n messages matching the filter have arrived.
    std::vector<Received> waitFor(const std::string& filter, size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        cond_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return matchingLocked(filter).size() >= n; });
        return matchingLocked(filter);
    }

    std::vector<Received> matching(const std::string& filter) {
        std::lock_guard<std::mutex> lock(mutex_);
        return matchingLocked(filter);
    }

    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        received_.clear();
    }

private:
    static std::string uniqueId() {
        static std::atomic<int> next{0};
        return "observer-" + std::to_string(getpid()) + "-" + std::to_string(++next);
    }

    std::vector<Received> matchingLocked(const std::string& filter) {
        std::vector<Received> out;
        for (const auto& r : received_) {
            bool match = false;
            mosquitto_topic_matches_sub(filter.c_str(), r.topic.c_str(), &match);
            if (match) {
                out.push_back(r);
            }
        }
        return out;
    }

    mosquitto* mosq_ = nullptr;
    bool ok_ = false;
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<Received> received_;
    int subacks_ = 0;
    int pubacks_ = 0;
};

// A client that subscribes to its filters on connect and records what it
// receives, in order.
class RecordingClient : public PVMsgBusClient {
public:
    RecordingClient(PVMsgBus* bus, const std::string& name, std::vector<std::string> filters = {})
        : PVMsgBusClient(bus, name), filters_(std::move(filters)) {}

    void onConnect(int) override {
        ++connects;
        for (const auto& f : filters_) {
            subscribe(f, 2);
        }
    }
    void onDisconnect(int) override { ++disconnects; }
    void onPublish(int) override { ++publishes; }
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) override {
        Received r;
        r.topic = topic;
        r.payload = message.getMessageAsString();
        r.qos = message.getQos();
        r.retain = message.getRetain() != 0;
        if (handler) {
            handler(r, message);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        received_.push_back(r);
    }

    std::vector<Received> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_.size();
    }
    bool waitForCount(size_t n, int ms = 5000) {
        return waitUntil([&] { return count() >= n; }, ms);
    }

    std::function<void(const Received&, PVMsgBusMessage&)> handler;
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};
    std::atomic<int> publishes{0};

private:
    std::vector<std::string> filters_;
    std::mutex mutex_;
    std::vector<Received> received_;
};

// Stops a client's event thread when the test ends, also on an early return
// of a failed assertion.
struct DisconnectAtEnd {
    PVMsgBusClient& client;
    ~DisconnectAtEnd() { client.disconnect(); }
};

// Returns once the broker has handled everything the bus sent before: the
// broker handles one connection's packets in order, so a message published
// now by the bus and seen by the observer comes after its subscriptions.
inline bool syncWith(PVMsgBus& bus, MqttObserver& obs) {
    static std::atomic<int> counter{0};
    const std::string topic = "kavro/sync/" + bus.getClientId() + "/" + std::to_string(++counter);
    if (!obs.subscribe(topic)) {
        return false;
    }
    PVMsgBusMessage probe(std::string("sync"), 2, 0);
    if (bus.publish(topic, probe, nullptr) != 0) {
        return false;
    }
    return obs.waitFor(topic, 1).size() == 1;
}

class PingMsg : public PVMessageBus::PVMsgBase {
public:
    std::string GetMsgGuid() override { return "Test::PVMsgPing"; }
    std::string Topic() override { return "kavro/responder/command/ping"; }
};

class PongMsg : public PVMessageBus::PVMsgReplyBase {
public:
    std::string GetMsgGuid() override { return "Test::PVMsgPong"; }
};

// A TCP server on a free loopback port that accepts one connection and
// either refuses the MQTT connection or stays silent.
class FakeBroker {
public:
    explicit FakeBroker(bool refuse) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 4);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this, refuse] {
            int c = accept(fd_, nullptr, nullptr);
            if (c < 0) {
                return;
            }
            char buf[256];
            if (read(c, buf, sizeof buf) > 0 && refuse) {
                const unsigned char connack[] = {0x20, 0x02, 0x00, 0x05};  // not authorised
                (void)!write(c, connack, sizeof connack);
            }
            while (!stop_) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            close(c);
        });
    }
    ~FakeBroker() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

inline std::string text(const char* s) {
    return std::string(s, strlen(s) + 1);
}

}  // namespace bustest
