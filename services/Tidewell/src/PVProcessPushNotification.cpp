// The push service's work: its bus client on the local bus until told to stop.
#include "kavro/tidewell/PVProcessPushNotification.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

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
    {
        std::lock_guard<std::mutex> lock(mBusLock);
        // A bus whose run loop has ended keeps its stop: a service started
        // again gets a fresh session, or its run loop would end at once.
        if (mWorked)
            mBus.init("pushnotification", "127.0.0.1", kDefaultBrokerPort);
        mWorked = true;
    }
    {
        PushNotificationMsgBusClient client(&mBus);
        if (mItems.size() > 1)
            mBus.setPort(leadingNumber(mItems[1]));
        // The launcher learns that the work has begun before the bus connects.
        reportLaunchCode(kLaunchCodeStarted);
        if (mBus.connect() != 0) {
            std::printf("can't connect to broker\n");
            std::fflush(stdout);
        } else {
            mBus.runloop();
            mBus.disconnect();
        }
    }
    return 0;
}

int PVProcessPushNotification::doStop() {
    std::lock_guard<std::mutex> lock(mBusLock);
    return mBus.stopRunloop();
}
