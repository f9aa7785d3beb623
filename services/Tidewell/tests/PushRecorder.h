// The tests' push callback: keeps every notification the engine delivers.
// Threads: PushNotification from the link's or the fetch thread, received()
// from the test's.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "kavro/tidewell/PVPushNotificationServiceLib.h"

namespace pushtest {

struct Received {
    std::string topic, json;
    bool read;
    int priority;
};

class Recorder : public PVPushNotificationCallback {
public:
    void PushNotification(std::string topic, std::string json, bool read, int priority) override {
        std::lock_guard<std::mutex> lock(mLock);
        mReceived.push_back({topic, json, read, priority});
    }
    std::vector<Received> received() {
        std::lock_guard<std::mutex> lock(mLock);
        return mReceived;
    }

private:
    std::mutex mLock;
    std::vector<Received> mReceived;  // guarded by mLock
};

}  // namespace pushtest
