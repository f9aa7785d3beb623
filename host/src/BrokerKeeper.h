// Keeps the broker the host started running for as long as the host runs:
// one that ends by itself (killed, crashed) is started again on its port,
// with its configuration and credentials, so that every bus client's own
// reconnect finds it again. A broker found running is never started.
//
// Ownership: watches a Broker it does not own, which outlives it.
// Threads: the thread that made it (the host's GUI thread), through a
// timer; a restart holds that thread until the broker answers (5 s at most)
// or fails (at once when its port is still held).
#pragma once

#include <QtCore/QTimer>

#include <functional>

#include "Broker.h"

namespace kavro::host {

class BrokerKeeper {
public:
    struct Hooks {
        std::function<void()> ended;      // the broker was seen gone
        std::function<void()> restarted;  // it answers again (broker.pid() is the new one)
    };

    BrokerKeeper(Broker& broker, Hooks hooks);
    BrokerKeeper(const BrokerKeeper&) = delete;
    BrokerKeeper& operator=(const BrokerKeeper&) = delete;

    // Looks every intervalMs from now on.
    void start(int intervalMs = kLookMs);
    // One look: a broker that has ended is started again (tried again at
    // the next look when it does not come up).
    void look();
    // Returns: whether the broker has ended and is not up again yet.
    bool down() const { return mDown; }

    static constexpr int kLookMs = 500;

private:
    Broker& mBroker;
    Hooks mHooks;
    QTimer mTimer;
    bool mDown = false;
};

}  // namespace kavro::host
