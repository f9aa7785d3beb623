// The fetch of notifications missed while the link was not listening.
#include <cstdio>
#include <ctime>
#include <memory>

#include "TidewellLog.h"
#include "kavro/appcommon/PVTimeUtils.h"
#include "kavro/appcommon/PVUserSettingsObj.h"
#include "kavro/json/cJSON.h"
#include "kavro/tidewell/PVPushNotificationServiceLib.h"

using PVSDKMerovia::HttpStatus;
using tidewell_log::kError;
using tidewell_log::kInfo;
using tidewell_log::say;

namespace {

const char* const kRequestClassBilling = "BILLING";
const char* const kRequestClassMediaSync = "MEDIA_SYNC";

struct ResponseDeleter {
    void operator()(pvsdk_merovia_notifications_user_get_response* r) const {
        pvsdk_merovia_notifications_user_get_response_destroy(r);
    }
};

struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};

std::string textOf(const char* text) {
    return text ? text : "";
}

std::string storedTime(const std::string& key) {
    return PVUserSettingsObj::DefaultSettings()->ValueForKeyString(key);
}

}  // namespace

unsigned long long PVPushNotificationServiceLib::SinceEpoch(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (text.empty() ||
        std::sscanf(text.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hour, &minute, &second) != 6)
        return 0;
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 60)
        return 0;
    struct tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    const time_t seconds = timegm(&t);
    return seconds > 0 ? static_cast<unsigned long long>(seconds) : 0;
}

void PVPushNotificationServiceLib::PublishUnreadNotificationsThread(PVPushNotificationServiceLib* engine) {
    if (sPublishUnreadNotificationsThreadAbort)
        return;
    do {
        {
            std::unique_lock<std::mutex> lock(engine->mFetchMutex);
            engine->mFetchCondition.wait(lock, [] { return sListeningStarted.load(); });
            sListeningStarted = false;
        }
        if (sPublishUnreadNotificationsThreadAbort)
            break;
        const std::string billingKey = HandledTimeKey(kNotification_class_billing);
        const bool billingDone = engine->fetchClass(kNotification_class_billing, kRequestClassBilling);
        // Stored only after a whole pass whose requests all succeeded, so
        // that what was missed is asked again on the next pass.
        if (billingDone && !sPublishUnreadNotificationsThreadAbort)
            PVUserSettingsObj::DefaultSettings()->SetValueForKey(billingKey, KavroUtils::PVTimeUtils::now());
        if (!sPublishUnreadNotificationsThreadAbort)
            engine->fetchClass(kNotification_class_media_sync, kRequestClassMediaSync);
    } while (!sPublishUnreadNotificationsThreadAbort);
}

bool PVPushNotificationServiceLib::fetchClass(const std::string& settingsClass, const std::string& requestClass) {
    const std::string key = HandledTimeKey(settingsClass);
    const std::string since = storedTime(key);
    say(kInfo, "   [INFO]: %s: Get notifications for %s from date %s\n", "PublishUnreadNotificationsThread",
        key.c_str(), since.c_str());
    int pages = 0;
    bool allDone = PublishUnreadNotifications(this, since, requestClass, 0, &pages).outcome == HttpStatus::kDone;
    for (int n = pages; n >= 0; --n) {
        if (sPublishUnreadNotificationsThreadAbort)
            return false;
        int ignored = 0;
        if (PublishUnreadNotifications(this, since, requestClass, n, &ignored).outcome != HttpStatus::kDone)
            allDone = false;
    }
    return allDone;
}

HttpStatus PVPushNotificationServiceLib::PublishUnreadNotifications(PVPushNotificationServiceLib* engine,
                                                                    const std::string& since,
                                                                    const std::string& notificationClass, int page,
                                                                    int* pages) {
    HttpStatus status;
    std::lock_guard<std::mutex> lock(engine->mSdkMutex);
    pvsdk_merovia_settings* handle = engine->mSettings ? engine->mSettings->getMeroviaSettingsHandle() : nullptr;
    if (!handle) {
        status.outcome = HttpStatus::kNoSettings;
        return status;
    }
    pvsdk_merovia_notifications_user_get_request request{};
    request.page = page > 0 ? page : 0;
    request.per_page = kPerPage;
    request.read = 2;
    request.activity_type = notificationClass.c_str();
    request.event_type = nullptr;
    request.priority = 0;
    request.since = SinceEpoch(since);
    pvsdk_merovia_notifications_user_get_response* raw = nullptr;
    status.result = pvsdk_merovia_notifications_user_get_v2(handle, &request, &raw);
    std::unique_ptr<pvsdk_merovia_notifications_user_get_response, ResponseDeleter> response(raw);
    if (!response) {
        status.outcome = HttpStatus::kFailed;
        return status;
    }
    status.httpStatus = response->http_status;
    status.message = textOf(response->error_string);
    status.body = textOf(response->response_string);
    if (status.result != 0) {
        status.outcome = HttpStatus::kFailed;
        return status;
    }
    if (page > 0) {
        PublishNotifications(engine, response->notifications, response->count);
        if (!response->response_string)
            status.outcome = HttpStatus::kFailed;
    } else if (pages) {
        // The server's page count is outside data: bounded by the items it
        // reports and by a fixed cap.
        int count = response->total_pages > 0 ? response->total_pages : 0;
        const long long byItems =
            response->total_items > 0 ? (static_cast<long long>(response->total_items) + kPerPage - 1) / kPerPage : 0;
        const long long limit = byItems < kMaxPages ? byItems : kMaxPages;
        if (count > limit) {
            say(kError, "  [ERROR]: %s: %d pages reported for %d items; asking %lld\n", "PublishUnreadNotifications",
                response->total_pages, response->total_items, limit);
            count = static_cast<int>(limit);
        }
        *pages = count;
    }
    return status;
}

void PVPushNotificationServiceLib::PublishNotifications(PVPushNotificationServiceLib* engine,
                                                        const pvsdk_merovia_notification_info* records, int count) {
    if (!records) {
        if (count > 0)
            say(kError, "  [ERROR]: %s: notification info is NULL", "PublishNotifications");
        return;
    }
    for (int i = count - 1; i >= 0; --i) {
        const pvsdk_merovia_notification_info& record = records[i];
        if (!record.from || !record.activity_type)
            continue;
        const std::string activity = record.activity_type;
        if (activity == kRequestClassBilling) {
            if (!record.to)
                continue;
            const std::string topic =
                std::string("user/") + record.to + "/" + kRequestClassBilling + "/" + textOf(record.event_type);
            engine->mCallback->PushNotification(topic, textOf(record.data), record.read != 0, record.priority);
        } else if (activity == kRequestClassMediaSync) {
            // Media changes made while away reach the bus as live ones would.
            std::string topic, json;
            if (SerializeMediaSyncMessage(records, i, topic, json))
                engine->mCallback->PushNotification(topic, json, record.read != 0, record.priority);
        }
    }
}

bool PVPushNotificationServiceLib::SerializeMediaSyncMessage(const pvsdk_merovia_notification_info* records, int index,
                                                             std::string& topic, std::string& json) {
    if (!records || index < 0)
        return false;
    const pvsdk_merovia_notification_info& record = records[index];
    if (!record.to)
        return false;
    char* members[6] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (record.data)
        json_parse_mediasync_record(record.data, &members[0], &members[1], &members[2], &members[3], &members[4],
                                    &members[5]);
    auto take = [&](int i) {
        std::string text = textOf(members[i]);
        pvsdk_merovia_free(members[i]);
        members[i] = nullptr;
        return text;
    };
    const std::string id = take(0), kumi = take(1), resource = take(2);
    take(3);
    const std::string operation = take(4), date = take(5);
    std::string eventType;
    if (operation == "create" || operation == "update" || operation == "delete")
        eventType = "media_management_" + operation;

    std::unique_ptr<cJSON, JsonDeleter> root(cJSON_CreateObject());
    cJSON* object = root.get();
    cJSON_AddStringToObject(object, "id", "");
    cJSON_AddNumberToObject(object, "notification_id", record.id);
    cJSON_AddStringToObject(object, "version", "0.0.1");
    cJSON* data = cJSON_CreateObject();
    cJSON_AddItemToObject(object, "data", data);
    cJSON_AddStringToObject(data, "id", id.c_str());
    cJSON_AddStringToObject(data, "kumi", kumi.c_str());
    cJSON_AddStringToObject(data, "resource", resource.c_str());
    cJSON_AddStringToObject(data, "operation", operation.c_str());
    cJSON_AddStringToObject(data, "date", date.c_str());
    cJSON_AddStringToObject(object, "activity_type", textOf(record.activity_type).c_str());
    cJSON_AddStringToObject(object, "event_type", eventType.c_str());
    cJSON_AddNumberToObject(object, "priority", record.priority);
    cJSON_AddStringToObject(object, "kavro_user_id", record.to);
    cJSON_AddStringToObject(object, "title", "");
    cJSON_AddStringToObject(object, "description", "");
    char* printed = cJSON_PrintUnformatted(object);
    if (!printed)
        return false;
    json = printed;
    cJSON_free(printed);
    topic = std::string("user/") + record.to + "/MEDIA_SYNC/" + eventType;
    return true;
}
