// The push engine: the link to the cloud push broker and the fetch of the
// notifications that the cloud sent while nobody listened.
//
// PVPushNotificationServiceLib writes the user's root certificate, device
// certificate and private key into "Certificates" of the application-data
// folder (the folder 0700, the key created 0600; none of them is logged),
// owns the cloud link (PVPushNotificationMsgBus) with one subscription
// "user/<id>/#" at QoS 1, hands every cloud message to its
// PVPushNotificationCallback, and owns the fetch thread: each
// StartListening(true) wakes it for one pass over the cloud's notification
// pages (BILLING, then MEDIA_SYNC), whose records reach the same callback.
// The BILLING last-handled time is stored only after a pass whose requests
// all succeeded. SetMeroviaSettings gives the settings an idle time-out
// (kRequestTimeoutSeconds) when they have none, so that a request the server
// never answers cannot hold the fetch thread, or the destructor that joins
// it, longer than that.
//
// Ownership: the engine owns its link and its thread; the callback and the
// settings are the caller's and must outlive the engine.
// Threads: constructor, StartListening, StopListening, SetMeroviaSettings,
// MarkNotificationHandled and the destructor on the owner's thread (or under
// its serialisation); onConnect, onDisconnect and onMessageReceipt on the
// link's network thread; the fetch pass on the fetch thread. The SDK mutex
// guards the settings pointer and each page request; the fetch mutex only
// the wake-up.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/merovia/pvsdk_merovia_api.h"
#include "kavro/msgbus/PVMsgBus.h"
#include "kavro/tidewell/PVPushNotificationMsgBus.h"
#include "kavro/tidewell/PVSDKMeroviaSettings.h"

extern const char* const kNotification_class_billing;     // "BILLING"
extern const char* const kNotification_class_media_sync;  // "media_sync"

// The bus client's side: one notification, live or fetched.
class PVPushNotificationCallback {
public:
    virtual ~PVPushNotificationCallback() = default;
    virtual void PushNotification(std::string topic, std::string json, bool read, int priority) = 0;
};

class PVPushNotificationInterface {
public:
    virtual void SetiOTCert(const std::string& certificate) = 0;
    virtual void Reconnect(const std::string& certificate, const std::string& userId) = 0;
    virtual void StartListening(bool wakeFetch) = 0;
    virtual void StopListening() = 0;
    virtual void MarkNotificationHandled(const std::string& notificationClass, const std::string& date) = 0;
    virtual ~PVPushNotificationInterface() = default;
    virtual void onConnect(int result) = 0;
    virtual void onDisconnect(int result) = 0;
    virtual void onPublish(int mid) = 0;
    virtual void onMessageReceipt(std::string& topic, PVMsgBusMessage& message, int mid) = 0;
};

namespace PVSDKMerovia {

// The result of one notification-page request.
struct HttpStatus {
    enum Outcome { kDone = 0, kFailed = 1, kNoSettings = 2 };
    int outcome = kDone;
    int result = 0;  // the cloud client's result code
    int httpStatus = 0;
    std::vector<std::string> errors;
    std::string message;
    std::string body;
};

}  // namespace PVSDKMerovia

class PVPushNotificationServiceLib : public PVPushNotificationInterface {
public:
    // The idle time-out (seconds) given to settings that have none.
    static constexpr int kRequestTimeoutSeconds = 20;
    // Notifications asked per page.
    static constexpr int kPerPage = 50;
    // The most pages one class asks in one pass, whatever the server reports.
    static constexpr int kMaxPages = 100;

    PVPushNotificationServiceLib(PVPushNotificationCallback& callback, const std::string& deviceId,
                                 const std::string& rootCertificate, const std::string& certificate,
                                 const std::string& endpoint, const std::string& userId, const std::string& privateKey,
                                 int port);
    ~PVPushNotificationServiceLib() override;
    PVPushNotificationServiceLib(const PVPushNotificationServiceLib&) = delete;
    PVPushNotificationServiceLib& operator=(const PVPushNotificationServiceLib&) = delete;

    // Whether the link exists (all three files were written or found).
    bool IsInitialized() const { return mInitialized; }
    // Stores the settings under the SDK mutex (waiting for a running
    // request) and gives them kRequestTimeoutSeconds when they have no
    // time-out.
    void SetMeroviaSettings(PVSDKMerovia::Settings* settings);
    void SetiOTCert(const std::string& certificate) override;
    void Reconnect(const std::string& certificate, const std::string& userId) override;
    void StartListening(bool wakeFetch) override;
    void StopListening() override;
    // Stores the date under "com.kavro.Last" + class + "NotificationHandledTime".
    void MarkNotificationHandled(const std::string& notificationClass, const std::string& date) override;
    void RemovePrivateKeyFile();

    void onConnect(int result) override;
    void onDisconnect(int result) override;
    void onPublish(int mid) override;
    void onMessageReceipt(std::string& topic, PVMsgBusMessage& message, int mid) override;

    static void on_connect(void* userData, int result);
    static void on_disconnect(void* userData, int result);
    static void on_publish(void* userData, int mid);
    static void on_message(void* userData, std::string& topic, PVMsgBusMessage& message, int mid);

    // The fetch thread's body; returns when the abort flag is set.
    static void PublishUnreadNotificationsThread(PVPushNotificationServiceLib* engine);
    // One page request: page 0 only reports the page count (bounded by the
    // items reported and kMaxPages), pages from 1 on are relayed.
    static PVSDKMerovia::HttpStatus PublishUnreadNotifications(PVPushNotificationServiceLib* engine,
                                                               const std::string& since,
                                                               const std::string& notificationClass, int page,
                                                               int* pages);
    // Relays the BILLING and media records, the last first.
    static void PublishNotifications(PVPushNotificationServiceLib* engine,
                                     const pvsdk_merovia_notification_info* records, int count);
    // The topic and JSON of a live media notification for a fetched record.
    // Returns: false when the record has no addressee.
    static bool SerializeMediaSyncMessage(const pvsdk_merovia_notification_info* records, int index, std::string& topic,
                                          std::string& json);
    // The settings key of a class's last-handled time.
    static std::string HandledTimeKey(const std::string& notificationClass);
    // Seconds since 1970 UTC of a "%d-%d-%dT%d:%d:%d" text; 0 when it does
    // not read as six numbers of a valid time.
    static unsigned long long SinceEpoch(const std::string& text);

    // Process-wide: a listening start waits for the fetch thread; the fetch
    // thread must end.
    static std::atomic<bool> sListeningStarted;
    static std::atomic<bool> sPublishUnreadNotificationsThreadAbort;

    // For tests: the link and the files.
    PVPushNotificationMsgBus* link() const { return mLink.get(); }
    bool listening() const { return mListening; }
    const std::vector<std::string>& topics() const { return mTopics; }

private:
    void createLink(const std::string& userId);
    // One pass over a class's pages; returns whether every request succeeded.
    bool fetchClass(const std::string& settingsClass, const std::string& requestClass);

    std::string mDeviceId;
    std::string mRootCertificate;
    std::string mCertificate;
    std::string mEndpoint;
    int mPort;
    PVPushNotificationCallback* mCallback;
    std::unique_ptr<PVPushNotificationMsgBus> mLink;
    PVMsgBusEncryptionData mTlsData;
    std::atomic<bool> mListening{false};
    std::atomic<bool> mStopped{false};
    KavroFileURIRef mRootCertificateFile, mCertificateFile, mKeyFile;
    std::vector<std::string> mTopics;
    PVSDKMerovia::Settings* mSettings = nullptr;  // guarded by mSdkMutex
    std::thread mFetchThread;
    bool mInitialized = false;
    bool mFetchThreadStarted = false;
    std::mutex mSdkMutex;
    std::mutex mFetchMutex;
    std::condition_variable mFetchCondition;
};
