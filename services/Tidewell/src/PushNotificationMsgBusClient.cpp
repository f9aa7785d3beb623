// The push service's local bus client: statuses in, notifications out.
#include "kavro/tidewell/PushNotificationMsgBusClient.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "TidewellLog.h"
#include "kavro/appcommon/KavroEncryption.h"
#include "kavro/appcommon/PVDebugFile.h"
#include "kavro/appcommon/PVUserSettingsObj.h"
#include "kavro/json/cJSON.h"
#include "kavro/kcore/KCoreAutoLock.h"
#include "kavro/messages/identity/IdentityTopics.h"
#include "kavro/messages/identity/PVMsgAuthentication.h"
#include "kavro/messages/launcher/LauncherTopics.h"
#include "kavro/messages/media/MediaTopics.h"
#include "kavro/messages/push/PushNotificationMsgs.h"
#include "kavro/messages/push/PushTopics.h"
#include "kavro/messages/system/PVMsgSystemStatus.h"
#include "kavro/messages/system/SystemTopics.h"
#include "kavro/platform/PVProcessExecutor.h"

using namespace PVMessageBus::PushNotificationMsgs;
using PVMessageBus::PVMsgInternetConnected;
using PVMessageBus::PVMsgSleepStateChanged;
using PVMessageBus::Authentication::PVMsgAuthenticationResp;
using tidewell_log::kError;
using tidewell_log::kInfo;
using tidewell_log::say;

namespace {

const char* const kAuthenticationTopic = kavro::topics::identity::kAuthentication;
const char* const kAppQuitTopic = kavro::topics::launcher::kTkaAppquit;
const char* const kMediaReadyTopic = kavro::topics::media::kReady;
const char* const kHandledTopic = kavro::topics::push::kHandled;
const char* const kSleepTopic = kavro::topics::system::kSleep;
const char* const kInternetTopic = kavro::topics::system::kInternet;
const char* const kReadyTopic = kavro::topics::push::kReady;
const char* const kMediaSyncTopic = kavro::topics::push::kMediaSync;

const char* const kDefaultUserAgent = "Kavro Desktop App/2.0.0 (PushNotificationService; Mac)";
const char* const kLogMarkerFile = "com.kavro.logging.json";
const char* const kPushPortEnv = "KAVRO_PUSH_PORT";
const char* const kCloudCaFileEnv = "KAVRO_CLOUD_CA_FILE";
// The system's folder of trusted authorities (Debian's ca-certificates).
const char* const kSystemCaFolder = "/etc/ssl/certs";

const PVMsgBusRetain kNotRetained = 0;
const PVMsgBusRetain kRetained = 1;
const PVMsgBusQos kQos2 = 2;

enum : unsigned {
    kLogThresholdDebug = 32,
    kLogThresholdNormal = 2,
    kLogComponents = 3,
    kLogSinkFile = 4,
};

// The received payload as text, without the NUL that ends a bus message.
std::string payloadText(const PVMsgBusMessage& message) {
    std::string text = message.getMessageAsString();
    const size_t nul = text.find('\0');
    if (nul != std::string::npos)
        text.resize(nul);
    return text;
}

// The JSON tree of one notification, released with the object.
class ParsedJson {
public:
    explicit ParsedJson(const std::string& text) : mRoot(cJSON_Parse(text.c_str())) {}
    ~ParsedJson() { cJSON_Delete(mRoot); }
    ParsedJson(const ParsedJson&) = delete;
    ParsedJson& operator=(const ParsedJson&) = delete;

    // Only an object holds members; an array or a number reads as nothing.
    bool isObject() const { return mRoot && (mRoot->type & 0xFF) == cJSON_Object; }
    // The payload: the object "data" when there is one, else the top level.
    const cJSON* payload() const {
        const cJSON* data = member(mRoot, "data");
        return data && (data->type & 0xFF) == cJSON_Object ? data : mRoot;
    }
    const cJSON* top() const { return mRoot; }

    // A member's text when it is a JSON string, else empty.
    static std::string text(const cJSON* object, const char* key) {
        const cJSON* item = member(object, key);
        return item && (item->type & 0xFF) == cJSON_String && item->valuestring ? item->valuestring : "";
    }
    // A member's value when it is a JSON number, clamped to int.
    static bool number(const cJSON* object, const char* key, int* out) {
        const cJSON* item = member(object, key);
        if (!item)
            return false;
        const int kind = item->type & 0xFF;
        if (kind != cJSON_Number && kind != cJSON_LargeNumber)
            return false;
        const int64_t v = item->valueint;
        *out = v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : static_cast<int>(v);
        return true;
    }

private:
    static const cJSON* member(const cJSON* object, const char* key) {
        return object && (object->type & 0xFF) == cJSON_Object ? cJSON_GetObjectItem(const_cast<cJSON*>(object), key)
                                                               : nullptr;
    }
    cJSON* mRoot;
};

// The topic's level at index (levels split at "/"), empty when missing.
std::string topicLevel(const std::string& topic, size_t index) {
    size_t start = 0;
    for (size_t i = 0; i < index; ++i) {
        start = topic.find('/', start);
        if (start == std::string::npos)
            return "";
        ++start;
    }
    const size_t end = topic.find('/', start);
    return topic.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

bool isMediaEvent(const std::string& event) {
    return event == "media_management_update" || event == "media_management_delete" ||
           event == "media_management_create";
}

}  // namespace

PushNotificationMsgBusClient::PushNotificationMsgBusClient(PVMsgBus* bus)
    : PVMsgBusClient(bus, std::string()), mSettings(std::make_unique<PVSDKMerovia::SettingsMsgBus>(bus)) {
    mUserAgent = kDefaultUserAgent;
    std::shared_ptr<PVUserSettingsObj> settings = GetActiveSettingsObj();
    if (settings && settings->ValueExistsForKey("KavroUserAgentString")) {
        mUserAgent = settings->ValueForKeyString("KavroUserAgentString") + " PushNotificationService/" +
                     settings->ValueForKeyString("AppVersion");
    }
    mSettings->setUserAgentString(mUserAgent);
    ConfigureLogger();
    // Fully built: join the bus (and catch up when it is connected).
    init(nullptr, std::string());
}

PushNotificationMsgBusClient::~PushNotificationMsgBusClient() {
    // No status may reach the client while its engine and bridge go.
    PVMsgBusClient::disconnect();
    mEngine.reset();
    mSettings.reset();
}

void PushNotificationMsgBusClient::ConfigureLogger() {
    const std::string path = PVProcessExecutor::LogFileNameForApplication("Tidewell");
    if (path.empty())
        return;
    const unsigned threshold = PVDebugFile(kLogMarkerFile).exist() ? kLogThresholdDebug : kLogThresholdNormal;
    kcore::Logger::configDebugLog(threshold, 0, kLogComponents, kLogSinkFile, path);
    say(kInfo, "   [INFO]: \n\n********** PUSH NOTIFICATION SERVICE START **********\n\n");
}

int PushNotificationMsgBusClient::CloudPushPort() {
    const char* value = std::getenv(kPushPortEnv);
    if (!value || !*value)
        return kCloudPushPort;
    char* end = nullptr;
    errno = 0;
    const long port = std::strtol(value, &end, 10);
    if (errno != 0 || *end != '\0' || port <= 0 || port > 65535)
        return kCloudPushPort;
    return static_cast<int>(port);
}

bool PushNotificationMsgBusClient::AddCloudCaFile(pvsdk_merovia_settings* settings) {
    const char* file = std::getenv(kCloudCaFileEnv);
    if (!settings || !file || !*file)
        return false;
    // The file alone would replace the system's authorities; the folder
    // keeps them.
    const char* folder = access(kSystemCaFolder, R_OK | X_OK) == 0 ? kSystemCaFolder : nullptr;
    return pvsdk_merovia_settings_set_ssl_cacert(settings, folder, file) == 0;
}

void PushNotificationMsgBusClient::onConnect(int) {
    for (const char* topic :
         {kAuthenticationTopic, kAppQuitTopic, kMediaReadyTopic, kHandledTopic, kSleepTopic, kInternetTopic})
        subscribe(topic, kQos2);
    PVMsgBusMessage ready("true", kQos2, kRetained);
    publish(kReadyTopic, ready, nullptr);
}

void PushNotificationMsgBusClient::onDisconnect(int) {}

void PushNotificationMsgBusClient::onPublish(int) {}

void PushNotificationMsgBusClient::onMessageReceipt(std::string topic, PVMsgBusMessage& message, int) {
    say(kInfo, "   [INFO]: %s - Topic:%s\n", __PRETTY_FUNCTION__, topic.c_str());
    if (topic == kAuthenticationTopic) {
        onAuthenticationStatus(payloadText(message));
    } else if (topic == kHandledTopic) {
        onHandled(payloadText(message));
    } else if (topic == kMediaReadyTopic) {
        mMediaReady = true;
        if (mEngine)
            mEngine->StartListening(true);
    } else if (topic == kInternetTopic) {
        onInternetStatus(payloadText(message));
    } else if (topic == kSleepTopic) {
        onSleepStatus(payloadText(message));
    } else if (topic == kAppQuitTopic) {
        // The service runs on; it ends on its own quit message.
        if (mEngine)
            mEngine->StopListening();
    }
}

void PushNotificationMsgBusClient::restartListening() {
    if (mMediaReady && mEngine)
        mEngine->StartListening(true);
}

void PushNotificationMsgBusClient::onHandled(const std::string& text) {
    PVMsgNotificationHandled handled;
    if (!handled.DeserializeString(text) || !mEngine)
        return;
    if (handled.GetTopicHandled() == kMediaSyncTopic)
        mEngine->MarkNotificationHandled("media_sync", handled.GetDate());
}

void PushNotificationMsgBusClient::onInternetStatus(const std::string& text) {
    PVMsgInternetConnected status;
    if (!status.DeserializeString(text))
        return;
    const bool connected = status.InternetConnected.getVal();
    if (connected && (mWoke || !mInternetConnected)) {
        say(kInfo, "   [INFO]: %s - Intenet is connected after wake\n", "onMessageReceipt");
        restartListening();
        mWoke = false;
    }
    mInternetConnected = connected;
}

void PushNotificationMsgBusClient::onSleepStatus(const std::string& text) {
    PVMsgSleepStateChanged status;
    if (!status.DeserializeString(text))
        return;
    mWoke = status.DidWake();
    if (mWoke && mInternetConnected) {
        say(kInfo, "   [INFO]: %s - Woke and internet still connected\n", "onMessageReceipt");
        restartListening();
        mWoke = false;
    }
}

void PushNotificationMsgBusClient::onAuthenticationStatus(const std::string& text) {
    PVMsgAuthenticationResp status;
    if (!status.DeserializeString(text))
        return;
    mSettings->setServerBaseURL(DecryptString(status.GetServerURL()));
    mSettings->setOauthClientInfo(DecryptString(status.GetClientId()), DecryptString(status.GetClientSecret()));
    mSettings->setOauthTokens(DecryptString(status.GetAccessToken()), DecryptString(status.GetRefreshToken()));
    mSettings->setUserAgentString(DecryptString(status.GetUserAgent()));
    AddCloudCaFile(mSettings->getMeroviaSettingsHandle());

    const std::string userId = DecryptString(status.GetKavroUserId());
    // Signed out, or another user signed in: the old link (its client id,
    // certificates and "user/<id>/#") must not stay with the new session.
    if (mEngine && (userId.empty() || userId != mEngineUserId)) {
        mEngine.reset();
        mEngineUserId.clear();
    }
    if (!userId.empty() && (!mEngine || !mEngine->IsInitialized()))
        createEngine(status, userId);
    if (mEngine)
        mEngine->SetMeroviaSettings(mSettings.get());
    if (mMediaReady && mEngine && status.ReturnCode.Code() == 0) {
        kcore::AutoLock lock(&gSslMutex);
        mEngine->StartListening(true);
    }
}

void PushNotificationMsgBusClient::createEngine(PVMsgAuthenticationResp& status, const std::string& userId) {
    const std::string deviceId = DecryptString(status.GetDeviceId());
    const std::string certificate = DecryptString(status.GetIotCertificate());
    const std::string endpoint = DecryptString(status.GetIotEndpoint());
    const std::string privateKey = DecryptString(status.GetPrivateEncryptionKey());
    const std::string rootCertificate = DecryptString(status.GetIotRootCertificate());
    if (mEngine) {
        mEngine->SetiOTCert(certificate);
        return;
    }
    if (deviceId.empty() || endpoint.empty() || privateKey.empty())
        return;
    mEngine = std::make_unique<PVPushNotificationServiceLib>(*this, deviceId, rootCertificate, certificate, endpoint,
                                                             userId, privateKey, CloudPushPort());
    if (!mEngine->IsInitialized()) {
        mEngine.reset();
        return;
    }
    mEngineUserId = userId;
}

void PushNotificationMsgBusClient::PushNotification(std::string topic, std::string json, bool read, int priority) {
    say(kInfo, "   [INFO]: %s Topic: %s \n\tMessage %s", __PRETTY_FUNCTION__, topic.c_str(), json.c_str());
    const size_t lastSlash = topic.rfind('/');
    const std::string eventType = lastSlash == std::string::npos ? std::string() : topic.substr(lastSlash + 1);
    const std::string notificationClass = topicLevel(topic, 2);
    say(kInfo, "   [INFO]: %s notificationTopic: %s eventType: %s\n", __PRETTY_FUNCTION__, notificationClass.c_str(),
        eventType.c_str());

    const ParsedJson parsed(json);
    const bool media = notificationClass == "MEDIA_SYNC" && isMediaEvent(eventType);
    if (!parsed.isObject()) {
        if (media)
            say(kError, "  [ERROR]: %s failed to parse JSON %s", __PRETTY_FUNCTION__, json.c_str());
        return;
    }
    const cJSON* payload = parsed.payload();
    int ownPriority = priority;
    ParsedJson::number(parsed.top(), "priority", &ownPriority);

    auto send = [&](PVMsgNotificationBase& message) {
        message.SetIsRead(read);
        message.SetPriority(ownPriority);
        publish(&message, kNotRetained, kQos2, nullptr);
    };
    auto setIfAny = [](const std::string& value, auto setter) {
        if (!value.empty())
            setter(value);
    };

    if (media) {
        PVMsgMediaNotification m;
        m.SetMediaID(ParsedJson::text(payload, "id"));
        m.SetKumi(ParsedJson::text(payload, "kumi"));
        m.SetResource(ParsedJson::text(payload, "resource"));
        setIfAny(ParsedJson::text(payload, "sub_resource"), [&](const std::string& v) { m.SetSubResource(v); });
        m.SetOperation(ParsedJson::text(payload, "operation"));
        m.SetDate(ParsedJson::text(payload, "date"));
        send(m);
        return;
    }
    if (notificationClass != "BILLING")
        return;
    if (eventType == "create_subscription") {
        PVMsgBillingNotificationCreate m;
        send(m);
    } else if (eventType == "pastdue_day_one" || eventType == "pastdue_cancellation") {
        PVMsgBillingNotificationCCExpire m;
        m.SetCancelled(eventType == "pastdue_cancellation");
        send(m);
    } else if (eventType == "user_cancellation") {
        PVMsgBillingNotificationUserCancel m;
        const std::string endDate = ParsedJson::text(payload, "service_end_date");
        if (endDate.empty())
            return;
        m.SetEndDate(endDate);
        send(m);
    } else if (eventType == "end_subscription") {
        PVMsgBillingNotificationEndSubscription m;
        send(m);
    } else if (eventType == "suspension") {
        PVMsgBillingNotificationSuspended m;
        send(m);
    } else if (eventType == "expiration") {
        PVMsgBillingNotificationExpire m;
        setIfAny(ParsedJson::text(parsed.top(), "timestamp"), [&](const std::string& v) { m.SetDate(v); });
        setIfAny(ParsedJson::text(payload, "expiration_date"), [&](const std::string& v) { m.SetExpireDate(v); });
        send(m);
    } else if (eventType == "resubscribe") {
        PVMsgBillingNotificationResubscribe m;
        send(m);
    } else if (eventType == "undo_cancel") {
        PVMsgBillingNotificationUndoCancel m;
        send(m);
    }
}
