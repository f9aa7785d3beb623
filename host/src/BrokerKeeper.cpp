/*
 * Polls a broker from a timer and restarts it after it ends, with one hook called per outage and
 * another on recovery.
 */
#include "BrokerKeeper.h"

#include <utility>

namespace kavro::host {

BrokerKeeper::BrokerKeeper(Broker& broker, Hooks hooks) : mBroker(broker), mHooks(std::move(hooks)) {
    QObject::connect(&mTimer, &QTimer::timeout, [this] { look(); });
}

void BrokerKeeper::start(int intervalMs) {
    mTimer.start(intervalMs);
}

void BrokerKeeper::look() {
    if (!mDown && !mBroker.ended()) {
        return;
    }
    // Retries after a failed restart skip this block, so the ended hook runs once per outage.
    if (!mDown) {
        mDown = true;
        if (mHooks.ended) {
            mHooks.ended();
        }
    }
    if (mBroker.restart() == kBrokerSuccess) {
        mDown = false;
        if (mHooks.restarted) {
            mHooks.restarted();
        }
    }
}

}  // namespace kavro::host
