// PVProcessPushNotification: the push service's work in its process shell.
//
// doWork() reports 1234 to the launcher, builds the service's bus client on
// the owned bus (client id "pushnotification", 127.0.0.1, port 1883 unless
// the second item names another), connects, and runs the bus's run
// loop until doStop() or the quit message on
// "kavro/pushnotification/command/quit"; then it disconnects (the presence
// record turns not present) and drops the client. Without a broker it
// prints "can't connect to broker" and returns.
//
// A later doWork() (the service started again after a stop) works on a
// fresh session of the bus. One session at a time: a doWork() while another
// one's session is being set up (connecting) or torn down reports 1234 and
// waits for that to end; one while a session serves leaves it at work.
//
// Threads: doWork() blocks its thread; doStop() and further doWork() calls
// may come from any other.
#pragma once

#include <condition_variable>
#include <mutex>

#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/tidewell/PVProcess.h"

class PVProcessPushNotification : public PVProcess {
public:
    static constexpr int kDefaultBrokerPort = 1883;

    PVProcessPushNotification();
    ~PVProcessPushNotification() override;

    // Returns: 0.
    int doWork() override;
    // Returns: the run loop's stop result.
    int doStop() override;

    PVMsgBus& bus() { return mBus; }

private:
    // Where the session is: none, connecting, in its run loop, ending.
    enum class Work { kIdle, kStarting, kServing, kEnding };

    void setWork(Work work);

    std::mutex mBusLock;  // guards the session's replacement against doStop
    PVMsgBus mBus;
    bool mWorked = false;       // guarded by mBusLock
    Work mWork = Work::kIdle;   // guarded by mBusLock
    std::condition_variable mWorkChanged;
};
