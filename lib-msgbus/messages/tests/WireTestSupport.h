// What the wire tests of the message classes share: a project client that
// publishes messages on a broker watched by mosquitto_sub, and the check that
// the broker carried each message's text and one NUL byte on its topic.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/msgbus/PVMsgBase.h"

namespace msgtest {

class CapturedPublisher {
public:
    // mosquitto_sub on `filter`; the client publishes its probes on
    // `probeTopic`, which the filter must match.
    CapturedPublisher(int port, const std::string& name, const std::string& filter, std::string probeTopic)
        : sub(port, filter), bus(name, "127.0.0.1", port), client(&bus, name), probeTopic_(std::move(probeTopic)) {
        client.init(nullptr, "");
    }
    ~CapturedPublisher() { client.disconnect(); }

    // Connects, and returns once mosquitto_sub (which prints nothing of its
    // own) has printed one of the client's probes.
    bool connect() {
        if (!sub.running() || bus.connect() != 0 || !bustest::waitUntil([&] { return client.connects > 0; }))
            return false;
        return bustest::waitUntil(
            [&] {
                PVMsgBusMessage probe(std::string("probe"), 0, 0);
                bus.publish(probeTopic_, probe, nullptr);
                return !sub.captured().empty();
            },
            10000);
    }

    // Publishes each message (QoS 2, not retained), waits until mosquitto_sub
    // has printed the last one's topic and stops it. Returns what it captured
    // in order, without the probes and the topics that `other` names.
    std::vector<Captured> publishAll(const std::vector<PVMessageBus::PVMsgBase*>& sent,
                                     const std::function<bool(const std::string&)>& other = {}) {
        for (PVMessageBus::PVMsgBase* m : sent) {
            if (client.publish(m, 0, 2, nullptr) != 0)
                return {};
        }
        bustest::waitUntil(
            [&] {
                const auto all = sub.captured();
                return !all.empty() && all.back().topic == sent.back()->Topic();
            },
            10000);
        sub.stop();
        std::vector<Captured> got;
        for (const auto& c : sub.captured()) {
            if (c.topic != probeTopic_ && !(other && other(c.topic)))
                got.push_back(c);
        }
        return got;
    }

    MosquittoSub sub;
    PVMsgBus bus;
    bustest::RecordingClient client;

private:
    std::string probeTopic_;
};

// Each message went out on its topic as its text and one NUL byte.
inline void expectCapturedAsSent(const std::vector<Captured>& got, const std::vector<PVMessageBus::PVMsgBase*>& sent) {
    ASSERT_EQ(got.size(), sent.size());
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(sent[i]->GetMsgGuid());
        EXPECT_EQ(got[i].topic, sent[i]->Topic());
        EXPECT_EQ(got[i].payload, sent[i]->SerializeAsString() + std::string(1, '\0'));
    }
}

}  // namespace msgtest
