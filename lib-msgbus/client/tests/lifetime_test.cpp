// Clients made and destroyed while their bus is busy: no callback may reach a
// client before it is fully built or once its destruction has begun.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "BusTestSupport.h"

using kavro::testing::MosquittoBroker;
using namespace bustest;

namespace {

// The client being destroyed right now, and the callbacks that reached it
// while its own destructor ran.
std::atomic<const void*> gDying{nullptr};
std::atomic<int> gLateCalls{0};

// Subscribes to many filters when it connects, as a service proxy does, so
// that leaving the bus takes a while.
class BusyClient : public PVMsgBusClient {
public:
    BusyClient(PVMsgBus* bus, int filters) : PVMsgBusClient(bus, "busy") {
        for (int i = 0; i < filters; ++i) {
            filters_.push_back("kavro/busy/event/f" + std::to_string(i));
        }
    }
    ~BusyClient() override {
        gDying = this;
        filters_.clear();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        gDying = nullptr;
    }

    void onConnect(int) override {
        check();
        for (const auto& f : filters_) {
            subscribe(f, 1);
        }
    }
    void onDisconnect(int) override { check(); }
    void onPublish(int) override {
        check();
        ++publishes;
    }
    void onMessageReceipt(std::string, PVMsgBusMessage&, int) override { check(); }

    std::atomic<int> publishes{0};

private:
    void check() {
        if (gDying.load() == this) {
            ++gLateCalls;
        }
    }
    std::vector<std::string> filters_;
};

TEST(ClientLifetimeTest, CreatedAndDestroyedWhileTheBusAcknowledgesPublications) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    PVMsgBus bus("lifetime", "127.0.0.1", broker.port());
    ASSERT_EQ(bus.connect(), 0);

    // One thread publishes at QoS 1 every ~50 us: every acknowledgement is a
    // publish callback to every client on the bus.
    std::atomic<bool> stop{false};
    std::atomic<int> published{0};
    std::thread publisher([&] {
        PVMsgBusMessage m(std::string("tick"), 1, 0);
        while (!stop) {
            if (bus.publish("kavro/lifetime/event/tick", m, nullptr) == 0) {
                ++published;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });

    // Another creates a client, lets it join, quits it as the bus's quit
    // does, and deletes it, over and over.
    int rounds = 0;
    int sawPublishes = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (rounds < 60 || std::chrono::steady_clock::now() < deadline) {
        auto* c = new BusyClient(&bus, 150);
        ASSERT_EQ(c->init(nullptr, ""), 0);
        // Live until the first acknowledgement reaches it (20 ms at most).
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        while (c->publishes == 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_EQ(c->onQuit(), 0);
        sawPublishes += c->publishes > 0 ? 1 : 0;
        delete c;
        if (++rounds >= 400) {
            break;
        }
    }
    stop = true;
    publisher.join();

    EXPECT_EQ(gLateCalls.load(), 0);
    EXPECT_GT(published.load(), 100);
    EXPECT_GT(sawPublishes, 0);  // the clients did get callbacks while they lived
    EXPECT_EQ(bus.disconnect(), 0);
}

}  // namespace
