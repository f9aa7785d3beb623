// What the analytics tests share: mosquitto_sub capturing the analytics
// topics as it prints them with -N -v, Python's reading of what it captured
// (captured_events.py), and a plain libmosquitto stand-in for the analytics
// service that announces its status and answers waited requests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "BusTestSupport.h"
#include "MessageTestSupport.h"
#include "kavro/json/cJSON.h"
#include "kavro/testing/Support.h"

namespace analyticstest {

// One captured message as captured_events.py reads it (see there).
struct CapturedEvent {
    std::string topic;
    std::string message;  // pairs, compact
    std::string keys;
    bool compact = false;
    std::string event;  // pairs, with "TS" and "SESSION"
    long long tsUs = -1;
    std::string session;
    bool uuid4 = false;
    std::string camera;  // hex
};

inline std::string stringMember(cJSON* object, const char* key) {
    cJSON* item = cJSON_GetObjectItem(object, key);
    return item && (item->type & 0xFF) == cJSON_String ? item->valuestring : "";
}

// Every message that mosquitto_sub -N -v prints for "kavro/analytics/#",
// read by Python; the probes are left out.
class EventCapture {
public:
    // Unbuffered: with -N no line ends a message.
    explicit EventCapture(int port) : sub_(port, "kavro/analytics/#", {"-N", "-v"}, "-o0") {}

    // Returns once mosquitto_sub has printed one of the bus's probes.
    bool ready(PVMsgBus& bus) {
        return bustest::waitUntil(
            [&] {
                PVMsgBusMessage probe(std::string("probe"), 0, 0);
                bus.publish(kProbeTopic, probe, nullptr);
                return sub_.output().find(kProbeTopic) != std::string::npos;
            },
            10000);
    }

    // Waits until n messages besides the probes have been printed (or 10 s
    // have passed), stops mosquitto_sub and returns Python's reading.
    std::vector<CapturedEvent> take(size_t n) {
        std::vector<CapturedEvent> got;
        bustest::waitUntil(
            [&] {
                got = read();
                return got.size() >= n;
            },
            10000);
        stop();
        return read();
    }

    void stop() { sub_.stop(); }

private:
    static constexpr const char* kProbeTopic = "kavro/analytics/probe";

    std::vector<CapturedEvent> read() const {
        std::vector<CapturedEvent> all;
        kavro::testing::TempDir dir;
        const std::string file = dir.file("captured");
        kavro::testing::writeFile(file, sub_.output());
        auto r = kavro::testing::run({"python3", EVENTS_SCRIPT, file});
        if (r.exitCode != 0) {
            ADD_FAILURE() << "captured_events.py: " << r.err;
            return all;
        }
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            cJSON* o = cJSON_Parse(line.c_str());
            if (!o)
                continue;
            CapturedEvent e;
            e.topic = stringMember(o, "topic");
            e.message = stringMember(o, "message");
            e.keys = stringMember(o, "keys");
            cJSON* compact = cJSON_GetObjectItem(o, "compact");
            e.compact = compact && (compact->type & 0xFF) == cJSON_True;
            e.event = stringMember(o, "event");
            const std::string ts = stringMember(o, "ts_us");
            e.tsUs = ts.empty() ? -1 : std::stoll(ts);
            e.session = stringMember(o, "session");
            cJSON* uuid4 = cJSON_GetObjectItem(o, "uuid4");
            e.uuid4 = uuid4 && (uuid4->type & 0xFF) == cJSON_True;
            e.camera = stringMember(o, "camera");
            cJSON_Delete(o);
            if (e.topic != kProbeTopic)
                all.push_back(e);
        }
        return all;
    }

    msgtest::MosquittoSub sub_;
};

// Microseconds since the epoch, from the system clock.
inline long long nowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The analytics service as a plain libmosquitto client: publishes status
// texts, and answers a request it received on its "replyTopic".
class ServiceStandIn : public bustest::MqttObserver {
public:
    static constexpr const char* kQuitTopic = "kavro/analytics/command/quit";
    static constexpr const char* kEventTopic = "kavro/analytics/command/event";
    static constexpr const char* kStatusTopic = "kavro/analytics/status/status";

    explicit ServiceStandIn(int port) : bustest::MqttObserver(port) {}

    // A status text, published with its NUL as the project's clients do.
    bool announce(const std::string& text) { return publish(kStatusTopic, text + std::string(1, '\0')); }

    // The "replyTopic" of a received request; empty when it has none.
    static std::string replyTopicOf(const bustest::Received& request) {
        cJSON* o = cJSON_Parse(request.payload.c_str());
        std::string topic = o ? stringMember(o, "replyTopic") : "";
        cJSON_Delete(o);
        return topic;
    }

    // Answers the request on its reply topic as the service does.
    bool answer(const bustest::Received& request) {
        const std::string topic = replyTopicOf(request);
        return !topic.empty() &&
               publish(topic, bustest::text(R"({"msgGUID":"TKA::PVMsgAnalyticsResponse","ReturnCode":{"Code":0}})"));
    }
};

}  // namespace analyticstest
