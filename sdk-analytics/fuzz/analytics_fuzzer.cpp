// Arbitrary text read into every analytics message class (an accepted one is
// written out again), and the same bytes as attribute names and value texts
// of every type, turned into an event's JSON.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavro/messages/analytics/AnalyticsMessages.h"
#include "kavro/analytics/AnalyticsMsgBusProxy.h"

namespace {

using namespace PVMessageBus::TKA;
using Kavro::Analytics::Desktop::AnalyticsAttributeList;
using Kavro::Analytics::Desktop::AnalyticsEvent;
using Kavro::Analytics::Desktop::AnalyticsMsgBusProxy;

void readMessages(const std::string& text) {
    std::vector<std::unique_ptr<PVMessageBus::PVMsgBase>> all;
    all.push_back(std::make_unique<PVMsgAnalyticsStatus>());
    all.push_back(std::make_unique<PVMsgAnalyticsEvent>());
    all.push_back(std::make_unique<PVMsgCameraAnalyticsEvent>());
    all.push_back(std::make_unique<PVMsgAnalyticsQuit>());
    all.push_back(std::make_unique<PVMsgAnalyticsShutdownComplete>());
    all.push_back(std::make_unique<PVMsgAnalyticsResponse>());
    for (auto& message : all) {
        if (message->DeserializeString(text))
            message->SerializeAsString();
    }
}

// The text split at its first newline into a name and a value, appended once
// per type code (and one unknown).
void writeEvent(const std::string& text) {
    const size_t newline = text.find('\n');
    const std::string name = text.substr(0, newline);
    const std::string value = newline == std::string::npos ? text : text.substr(newline + 1);
    AnalyticsAttributeList list;
    for (int type = 0; type <= 5; ++type)
        AnalyticsMsgBusProxy::AppendAttribute(list, name, value, type);
    AnalyticsEvent record("fuzz");
    AnalyticsMsgBusProxy::parseEventAttributes(&list, record);
    record.toJSON(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    readMessages(text);
    writeEvent(text);
    return 0;
}
