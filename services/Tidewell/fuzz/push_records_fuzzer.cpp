// Fuzzes what the push engine reads of the cloud: the input as a stored
// since-time, as a fetched record's data text, and as one notification
// object whose record is turned into a live media notification.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kavro/json/cJSON.h"
#include "kavro/tidewell/PVPushNotificationServiceLib.h"

namespace {

void serialize(const pvsdk_merovia_notification_info& record) {
    std::string topic, json;
    (void)PVPushNotificationServiceLib::SerializeMediaSyncMessage(&record, 0, topic, json);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)PVPushNotificationServiceLib::SinceEpoch(text);

    pvsdk_merovia_notification_info record{};
    record.to = "u";
    record.activity_type = "MEDIA_SYNC";
    std::string copy = text;
    record.data = &copy[0];
    serialize(record);

    if (cJSON* object = cJSON_Parse(text.c_str())) {
        pvsdk_merovia_notification_info parsed{};
        if (json_parse_one_notification(object, &parsed) == 0)
            serialize(parsed);
        cJSON_free(parsed.data);
        pvsdk_merovia_free(parsed.from);
        cJSON_Delete(object);
    }
    return 0;
}
