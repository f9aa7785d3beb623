// Arbitrary payloads offered to the alert proxy's response dispatch, which
// tries the display, list, delete and delete-all classes in turn; what
// reaches the callback is written out as the page would get it. The text is
// also read into every alert message class, written and read again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kavro/messages/alert/PVMsgAlert.h"
#include "kavro/proxies/AlertServiceMsgBusProxy.h"

namespace {

using namespace PVMessageBus;

class WritingCallback : public PVAlertServiceCallback {
public:
    void AlertsListed(std::vector<PVSerializableAlertData>& alerts) override {
        PVSerializableAlertArray list;
        list.setVal(alerts);
        list.SerializedAsJSONString();
    }
    void DisplayAlert(PVSerializableAlertData& alert) override {
        alert.SerializedAsJSONString();
        PVSerializableAlertData rebuilt(&alert);
        rebuilt.SerializedAsJSONString();
    }
};

template <typename Message>
std::unique_ptr<PVMsgBase> make() {
    return std::make_unique<Message>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WritingCallback callback;
    // No bus: the dispatch is called directly, as the event thread would.
    static AlertServiceMsgBusProxy proxy(nullptr, callback);
    PVMsgBusMessage payload(data, static_cast<int>(size), 2, 0);
    proxy.onMessageReceipt(kAlertResponseTopic, payload, 0);

    static const std::vector<std::function<std::unique_ptr<PVMsgBase>()>> classes = {
        make<PVMsgAlertListRequest>, make<PVMsgAlertListInfo>,       make<PVMsgAlertNewRequest>,
        make<PVMsgAlertNewDisplay>,  make<PVMsgAlertComplete>,       make<PVMsgAlertDelete>,
        make<PVMsgAlertDeleteAll>,   make<PVMsgAlertCTAWithAlertId>,
    };
    const std::string text(reinterpret_cast<const char*>(data), size);
    for (const auto& makeOne : classes) {
        std::unique_ptr<PVMsgBase> message = makeOne();
        if (!message->DeserializeString(text))
            continue;
        const std::string written = message->SerializeAsString();
        makeOne()->DeserializeString(written);
    }
    return 0;
}
