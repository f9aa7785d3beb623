/*
 * Ties the bus callbacks to the handler list: onConnect() subscribes its filters, and
 * onMessageReceipt() walks it in the order of adding. Outgoing messages go through publish() with
 * QoS 2.
 */
#include "kavro/services/ServiceClient.h"

#include <cstring>

namespace kavro::services {

std::string PayloadText(const PVMsgBusMessage& message) {
    const uint8_t* bytes = message.getMessageBytes();
    const int length = message.getMessageLength();
    if (bytes == nullptr || length <= 0) {
        return std::string();
    }
    const void* nul = std::memchr(bytes, 0, static_cast<size_t>(length));
    // The bytes "true" plus a NUL, length 5, give n = 4; without a NUL the whole length counts.
    const size_t n = nul ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - bytes) : static_cast<size_t>(length);
    return std::string(reinterpret_cast<const char*>(bytes), n);
}

int ServiceClient::send(PVMessageBus::PVMsgBase& message, bool retain) {
    return publish(&message, retain ? 1 : 0, 2, nullptr);
}

int ServiceClient::sendReply(const std::string& topic, PVMessageBus::PVMsgReplyBase& reply) {
    if (topic.empty()) {
        return 1;
    }
    // Must come before send(), which passes on no topic of its own.
    reply.SetTopic(topic);
    return send(reply);
}

int ServiceClient::sendText(const std::string& topic, const std::string& text, bool retain) {
    PVMsgBusMessage message(text, 2, retain ? 1 : 0);
    return publish(topic, message, nullptr);
}

void ServiceClient::onConnect(int result) {
    if (result != 0) {
        return;
    }
    for (const auto& entry : mHandlers) {
        subscribe(entry.first, 2);
    }
    onReady();
}

void ServiceClient::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    for (const auto& entry : mHandlers) {
        // Where filters overlap, only the handler added first runs, so a narrow filter belongs
        // before a wildcard that covers it. A topic no filter matches is dropped.
        if (MatchesTopics(entry.first, topic)) {
            entry.second(topic, PayloadText(message));
            return;
        }
    }
}

}  // namespace kavro::services
