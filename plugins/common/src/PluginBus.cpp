#include "kavro/pluginbase/PluginBus.h"

#include "kavro/msgbus/PVMsgBus.h"

namespace {

const char kBusHost[] = "127.0.0.1";
constexpr int kBusPort = 1883;

}  // namespace

PluginBus::PluginBus(const std::string& clientId) : mBus(std::make_unique<PVMsgBus>(clientId, kBusHost, kBusPort)) {}

PluginBus::~PluginBus() = default;

bool PluginBus::connectOnce(int port) {
    // connected() turns true only when the broker has answered: the flag
    // keeps a second call that comes before from connecting again.
    if (!mBus || mStarted || mBus->connected())
        return false;
    mBus->setPort(port);
    mStarted = mBus->connect() == 0;
    return mStarted;
}

void PluginBus::disconnect() {
    if (mBus)
        mBus->disconnect();
    mStarted = false;
}

void PluginBus::reset() {
    mBus.reset();
    mStarted = false;
}
