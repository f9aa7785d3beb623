// ServiceClient: a bus client of a stand-in service that routes received
// messages by topic filter to handlers.
//
// Handlers are added with handle() before the client joins its bus. Each
// connect (and reconnect) subscribes every filter with QoS 2 and then calls
// onReady(). A received payload is handed over as text without its final
// NUL; the first handler whose filter matches the topic gets it.
//
// Threads: handlers run on the client's event thread, one at a time;
// onReady() runs on the bus's network thread; send() may be called from any
// thread.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgBusClient.h"

namespace kavro::services {

// Offers a received text to message class M: when a fresh M reads it (the
// class-identity check included), calls handle(m). Returns: whether M read
// it. Chained with ||, the first class that reads a text takes it.
template <class M, class F>
bool OfferTo(const std::string& text, F&& handle) {
    M message;
    if (!message.DeserializeString(text)) {
        return false;
    }
    handle(message);
    return true;
}

class ServiceClient : public PVMsgBusClient {
public:
    using Handler = std::function<void(const std::string& topic, const std::string& text)>;

    ServiceClient(PVMsgBus* bus, std::string name) : PVMsgBusClient(bus, std::move(name)) {}

    // Adds a handler for a topic filter (MQTT wildcards allowed). Call
    // before init().
    void handle(std::string filter, Handler handler) { mHandlers.emplace_back(std::move(filter), std::move(handler)); }
    // Adds a handler that gets the texts message class M reads, as a fresh
    // M; other texts on the filter are dropped. Call before init().
    template <class M, class F>
    void handleMessage(std::string filter, F handler) {
        handle(std::move(filter),
               [handler](const std::string&, const std::string& text) { OfferTo<M>(text, handler); });
    }

    // Publishes a message with QoS 2. Returns: 0, 1 on failure.
    int send(PVMessageBus::PVMsgBase& message, bool retain = false);
    // Publishes reply on the reply topic of a request given as its
    // "replyTopic"; nothing when topic is empty. Returns: 0, 1 on failure.
    int sendReply(const std::string& topic, PVMessageBus::PVMsgReplyBase& reply);
    // Publishes a plain text (a ready notice, "true" or "false") with QoS 2.
    // Returns: 0, 1 on failure.
    int sendText(const std::string& topic, const std::string& text, bool retain = false);

    void onConnect(int result) override;
    void onDisconnect(int) override {}
    void onPublish(int) override {}
    void onMessageReceipt(std::string topic, PVMsgBusMessage& message, int mid) override;

protected:
    // Called after each accepted connect, once the subscriptions are sent:
    // a message published from here reaches the broker after them.
    virtual void onReady() {}

private:
    std::vector<std::pair<std::string, Handler>> mHandlers;  // fixed once the client is on the bus
};

// The payload text of a received message: its bytes up to the first NUL.
std::string PayloadText(const PVMsgBusMessage& message);

}  // namespace kavro::services
