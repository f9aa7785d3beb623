// Fuzzes the bus client's reading of cloud notifications: the input's first
// line is the cloud topic, the rest the notification's JSON text. The client
// sits on a bus that never connects, so every message it builds is
// serialised and its publishing refused.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "kavro/tidewell/PushNotificationMsgBusClient.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static PVMsgBus bus("pushnotification", "127.0.0.1", 1);
    static auto* client = new PushNotificationMsgBusClient(&bus);
    const std::string text(reinterpret_cast<const char*>(data), size);
    const size_t line = text.find('\n');
    const std::string topic = line == std::string::npos ? text : text.substr(0, line);
    const std::string json = line == std::string::npos ? std::string() : text.substr(line + 1);
    client->PushNotification(topic, json, size % 2 == 0, PushNotificationMsgBusClient::kDefaultPriority);
    return 0;
}
