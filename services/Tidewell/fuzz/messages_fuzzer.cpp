// Fuzzes the push service's messages: each class reads the input as its
// text and writes itself again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kavro/messages/push/PushNotificationMsgs.h"

using namespace PVMessageBus::PushNotificationMsgs;

namespace {

template <typename Message>
void readAndWrite(const std::string& text) {
    Message m;
    if (m.DeserializeString(text))
        (void)m.SerializeAsString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readAndWrite<PVMsgMediaNotification>(text);
    readAndWrite<PVMsgNotificationHandled>(text);
    readAndWrite<PVMsgBillingNotificationCreate>(text);
    readAndWrite<PVMsgBillingNotificationExpire>(text);
    readAndWrite<PVMsgBillingNotificationCCExpire>(text);
    readAndWrite<PVMsgBillingNotificationSuspended>(text);
    readAndWrite<PVMsgBillingNotificationUserCancel>(text);
    readAndWrite<PVMsgBillingNotificationEndSubscription>(text);
    readAndWrite<PVMsgBillingNotificationResubscribe>(text);
    readAndWrite<PVMsgBillingNotificationUndoCancel>(text);
    return 0;
}
