// The push service's work: its bus client on the local bus until told to stop.
#include "kavro/tidewell/PVProcessPushNotification.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kavro/tidewell/PushNotificationMsgBusClient.h"

namespace {

// The decimal number at the start of the text, as atoi reads it, clamped to
// int; 0 when there is none.
int leadingNumber(const std::string& text) {
    errno = 0;
    const long v = std::strtol(text.c_str(), nullptr, 10);
    return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
}

}  // namespace

PVProcessPushNotification::PVProcessPushNotification() : mBus("pushnotification", "127.0.0.1", kDefaultBrokerPort) {}

PVProcessPushNotification::~PVProcessPushNotification() = default;

int PVProcessPushNotification::doWork() {
    const std::vector<std::string> words = items();
    // The launcher learns that the work has begun before the bus connects,
    // and before an earlier start's connect ends (it waits for the answer
    // only a few seconds).
    reportLaunchCode(kLaunchCodeStarted);
    {
        std::unique_lock<std::mutex> lock(mBusLock);
        // The session of an earlier start is not replaced under it.
        mWorkChanged.wait(lock, [this] { return mWork == Work::kIdle || mWork == Work::kServing; });
        if (mWork == Work::kServing)
            return 0;
        mWork = Work::kStarting;
        // A bus whose run loop has ended keeps its stop: a service started
        // again gets a fresh session, or its run loop would end at once.
        if (mWorked)
            mBus.init("pushnotification", "127.0.0.1", kDefaultBrokerPort);
        mWorked = true;
    }
    {
        PushNotificationMsgBusClient client(&mBus);
        if (words.size() > 1)
            mBus.setPort(leadingNumber(words[1]));
        if (mBus.connect() != 0) {
            std::printf("can't connect to broker\n");
            std::fflush(stdout);
        } else {
            {
                std::lock_guard<std::mutex> lock(mBusLock);
                // Unless a stop came meanwhile.
                if (mWork == Work::kStarting)
                    mWork = Work::kServing;
            }
            mWorkChanged.notify_all();
            mBus.runloop();
            // Also after the quit message, which ends the run loop itself.
            setWork(Work::kEnding);
            mBus.disconnect();
        }
    }
    setWork(Work::kIdle);
    return 0;
}

int PVProcessPushNotification::doStop() {
    std::lock_guard<std::mutex> lock(mBusLock);
    if (mWork != Work::kIdle) {
        mWork = Work::kEnding;
        mWorkChanged.notify_all();
    }
    return mBus.stopRunloop();
}

void PVProcessPushNotification::setWork(Work work) {
    {
        std::lock_guard<std::mutex> lock(mBusLock);
        mWork = work;
    }
    mWorkChanged.notify_all();
}
