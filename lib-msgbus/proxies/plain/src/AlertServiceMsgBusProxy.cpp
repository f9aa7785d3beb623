#include "kavro/proxies/AlertServiceMsgBusProxy.h"

#include <atomic>
#include <ctime>
#include <vector>

#include "kavro/messages/alert/AlertTopics.h"
#include "kavro/messages/alert/PVMsgAlert.h"
#include "kavro/proxies/ProxyLog.h"

using kavro::proxies::kProxyLogInfo;
using kavro::proxies::ProxyLog;
using namespace PVMessageBus;

const char* const AlertServiceMsgBusProxy::UIReadyTopic = kavro::topics::alert::kUiready;

namespace {

const PVMsgBusQos kQos2 = 2;
const PVMsgBusRetain kNotRetained = 0;
const PVMsgBusRetain kRetained = 1;

// The UUIDs NewAlert gives, one counter per process. Pages of several
// plug-ins and native callers reach it from different threads: each value
// is taken and the counter advanced in one atomic step.
std::atomic<long long> gNewAlertUUID{222};

}  // namespace

AlertServiceMsgBusProxy::AlertServiceMsgBusProxy(PVMsgBus* bus, PVAlertServiceCallback& callback)
    : PVMsgBusClient(bus, std::string()), mCallback(callback) {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s\n", "AlertServiceMsgBusProxy");
    init(nullptr, std::string());
}

AlertServiceMsgBusProxy::~AlertServiceMsgBusProxy() {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s\n", "~AlertServiceMsgBusProxy");
    // Leaves the bus and stops the event thread: no callback after this.
    PVMsgBusClient::disconnect();
}

int AlertServiceMsgBusProxy::publishRequest(PVMsgBase& message) {
    return publish(&message, kNotRetained, kQos2, nullptr);
}

void AlertServiceMsgBusProxy::RetrieveAlerts() {
    PVMsgAlertListRequest request;
    publishRequest(request);
}

void AlertServiceMsgBusProxy::AlertResponse(PVSerializableAlertData& alert, PVSerializableCallToAction& cta) {
    PVMsgAlertCTAWithAlertId answer;
    answer.SetTopic(cta.ReplyTopic());
    answer.setContext(cta.Context());
    answer.setAlertUUId(alert.AlertUUID());
    answer.SetPriority(1);
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - sending:\nTopic: %s\nContext: %s\n", "AlertResponse",
             cta.ReplyTopic().c_str(), cta.Context().c_str());
    publishRequest(answer);
}

long long AlertServiceMsgBusProxy::NewAlert(PVSerializableAlertData& alert) {
    switch (alert.AlertStyle()) {
        case AlertStyleImportant:
        case AlertStyleStandard:
        case AlertStyleProgressStart:
            alert.SetAlertUUID(gNewAlertUUID.fetch_add(1));
            break;
        default:
            break;
    }
    alert.InjectNewTimeStamp();
    PVMsgAlertNewRequest request(alert);
    publishRequest(request);
    return alert.AlertUUID();
}

void AlertServiceMsgBusProxy::UpdateAlert(PVSerializableAlertData& alert) {
    alert.InjectNewTimeStamp();
    PVMsgAlertNewRequest request(alert);
    publishRequest(request);
}

void AlertServiceMsgBusProxy::DeleteAlert(long long uuid) {
    PVMsgAlertDelete request;
    request.alert.SetAlertUUID(uuid);
    publishRequest(request);
}

void AlertServiceMsgBusProxy::DeleteAllAlerts() {
    PVMsgAlertDeleteAll request;
    ProxyLog(kProxyLogInfo, "   [INFO]: [esp] %s - sending:\nTopic: %s\n", "DeleteAllAlerts",
             request.ReplyTopic().c_str());
    publishRequest(request);
}

void AlertServiceMsgBusProxy::AlertHandled(PVSerializableAlertData& alert) {
    PVMsgAlertComplete request(alert);
    publishRequest(request);
}

void AlertServiceMsgBusProxy::onConnect(int) {
    const std::string clientId = getClientId();
    ProxyLog(kProxyLogInfo, "   [INFO]: %s: by %s\n", "onConnect", clientId.c_str());
    subscribe(kAlertResponseTopic, kQos2);
    PVMsgBusMessage ready(clientId, kQos2, kRetained);
    publish(UIReadyTopic, ready, nullptr);
}

void AlertServiceMsgBusProxy::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    ProxyLog(kProxyLogInfo, "   [INFO]: %s - processing topic %s\n", "onMessageReceipt", topic.c_str());
    if (topic != kAlertResponseTopic)
        return;
    const std::string text = message.getMessageAsString();

    PVMsgAlertNewDisplay display;
    if (display.DeserializeString(text)) {
        ProxyLog(kProxyLogInfo, "   [INFO]: %s - about to call proxyCallBack.DisplayAlert():\n", "onMessageReceipt");
        mCallback.DisplayAlert(display.alert);
        return;
    }
    PVMsgAlertListInfo list;
    if (list.DeserializeString(text)) {
        ProxyLog(kProxyLogInfo, "   [INFO]: %s - about to call proxyCallBack.AlertsListed() with %d alerts\n",
                 "onMessageReceipt", static_cast<int>(list.alerts.size()));
        std::vector<PVSerializableAlertData> alerts = list.alerts.getVal();
        mCallback.AlertsListed(alerts);
        return;
    }
    PVMsgAlertDelete deleted;
    if (deleted.DeserializeString(text)) {
        ProxyLog(kProxyLogInfo, "   [INFO]: %s - about to call proxyCallBack.DeleteAlert(%lld)\n", "onMessageReceipt",
                 deleted.alert.AlertUUID());
        return;
    }
    PVMsgAlertDeleteAll deletedAll;
    if (deletedAll.DeserializeString(text))
        ProxyLog(kProxyLogInfo, "   [INFO]: %s - about to call proxyCallBack.DeleteAllAlerts()\n", "onMessageReceipt");
}
