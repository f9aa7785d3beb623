// What the wire tests of the message classes share: a project client that
// publishes messages on a broker watched by mosquitto_sub, and the check that
// the broker carried each message's text and one NUL byte on its topic.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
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
    // has printed as many messages and stops it. Returns what it captured
    // in order, without the probes and the topics that `other` names.
    std::vector<Captured> publishAll(const std::vector<PVMessageBus::PVMsgBase*>& sent,
                                     const std::function<bool(const std::string&)>& other = {}) {
        for (PVMessageBus::PVMsgBase* m : sent) {
            if (client.publish(m, 0, 2, nullptr) != 0)
                return {};
        }
        // Until every message is in: several may share the last one's topic.
        bustest::waitUntil([&] { return ours(other).size() >= sent.size(); }, 10000);
        sub.stop();
        return ours(other);
    }

    MosquittoSub sub;
    PVMsgBus bus;
    bustest::RecordingClient client;

private:
    // What mosquitto_sub printed so far, less the probes and `other`.
    std::vector<Captured> ours(const std::function<bool(const std::string&)>& other) const {
        std::vector<Captured> got;
        for (const auto& c : sub.captured()) {
            if (c.topic != probeTopic_ && !(other && other(c.topic)))
                got.push_back(c);
        }
        return got;
    }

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

// One message class's text as its table gives it (keys in table order) and a
// message made to write it: make(true) fills the message, make(false) gives
// a fresh one to read with.
struct WireCase {
    const char* name;
    std::function<std::unique_ptr<PVMessageBus::PVMsgBase>(bool filled)> make;
    std::string text;
};

template <typename Message>
WireCase wireCase(const char* name, std::function<void(Message&)> fill, std::string text) {
    return {name,
            [fill](bool filled) {
                auto m = std::make_unique<Message>();
                if (filled && fill)
                    fill(*m);
                return std::unique_ptr<PVMessageBus::PVMsgBase>(std::move(m));
            },
            std::move(text)};
}

// Both ways through the broker on `port`, for every case:
// - the made message's text is the case's text as Python's json reads both
//   (members, order, JSON kinds);
// - the project client publishes it on its class's topic as that text and
//   one NUL (mosquitto_sub, filter `filter`, which must match `probeTopic`);
// - the case's text published by mosquitto_pub on that topic reaches a
//   project client, is read by a fresh message of the class and written
//   again as the same text.
inline void expectWireCases(int port, const std::string& filter, const std::string& probeTopic,
                            const std::vector<WireCase>& cases) {
    std::vector<std::unique_ptr<PVMessageBus::PVMsgBase>> made;
    std::vector<std::string> texts;
    for (const WireCase& c : cases) {
        made.push_back(c.make(true));
        texts.push_back(made.back()->SerializeAsString());
    }
    for (const WireCase& c : cases)
        texts.push_back(c.text);

    std::vector<PVMessageBus::PVMsgBase*> sent;
    for (auto& m : made)
        sent.push_back(m.get());
    {
        CapturedPublisher publisher(port, "wirelib", filter, probeTopic);
        ASSERT_TRUE(publisher.connect());
        const auto got = publisher.publishAll(
            sent, [](const std::string& topic) { return topic.find("/status/presence") != std::string::npos; });
        expectCapturedAsSent(got, sent);
    }

    PVMsgBus bus("wirereader", "127.0.0.1", port);
    bustest::RecordingClient client(&bus, "wirereader", {filter});
    client.init(nullptr, "");
    bustest::DisconnectAtEnd guard{client};
    ASSERT_EQ(bus.connect(), 0);
    bustest::MqttObserver observer(port);
    ASSERT_TRUE(bustest::syncWith(bus, observer));
    for (size_t i = 0; i < cases.size(); ++i)
        ASSERT_TRUE(mosquittoPub(port, sent[i]->Topic(), cases[i].text));
    ASSERT_TRUE(bustest::waitUntil([&] {
        size_t ours = 0;
        for (const auto& r : client.received())
            ours += r.topic.find("/status/presence") == std::string::npos;
        return ours >= cases.size();
    }));
    size_t i = 0;
    for (const auto& r : client.received()) {
        if (r.topic.find("/status/presence") != std::string::npos || i >= cases.size())
            continue;
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(r.topic, sent[i]->Topic());
        std::unique_ptr<PVMessageBus::PVMsgBase> reader = cases[i].make(false);
        EXPECT_TRUE(reader->DeserializeString(r.payload));
        texts.push_back(reader->SerializeAsString());
        ++i;
    }
    bus.disconnect();

    const std::vector<std::string> pairs = jsonPairsEach(texts);
    ASSERT_EQ(pairs.size(), cases.size() * 3);
    for (size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(cases[k].name);
        EXPECT_EQ(pairs[k], pairs[cases.size() + k]) << "written";
        EXPECT_EQ(pairs[2 * cases.size() + k], pairs[cases.size() + k]) << "read back";
    }
}

// The same on a broker of its own.
inline void expectWireCases(const std::string& filter, const std::string& probeTopic,
                            const std::vector<WireCase>& cases) {
    kavro::testing::MosquittoBroker broker;
    ASSERT_TRUE(broker.running());
    expectWireCases(broker.port(), filter, probeTopic, cases);
}

}  // namespace msgtest
