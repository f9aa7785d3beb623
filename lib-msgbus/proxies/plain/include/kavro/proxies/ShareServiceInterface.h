// What a component asks of the share service, the value types it hands over,
// and what the service hands back. The plain share proxy implements the
// interface; the page-facing share object drives it and implements the
// callback.
//
// Neither is ever deleted through these interfaces: their destructors are
// protected and not virtual, and the virtual operations are exactly those
// listed, in this order.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/messages/share/ShareMessages.h"
#include "kavro/messages/share/ShareRecords.h"

// The subtype an item of the media type has when nothing else names one:
// photo 0, video 1, burst 2, time-lapse 3, anything else a video.
PVMessageBus::ShareService::MediaSubTypeForDesktop DefaultSubtypeFor(PVMessageBus::ShareService::MediaType type);

// One item to share: its files (a grouped item has several), what it is, and
// its place in the library.
struct MediaShareInfo {
    // Rotation "none", no telemetry; the subtype is the media type's own
    // (DefaultSubtypeFor) until the caller names another.
    MediaShareInfo(std::vector<std::string> files, PVMessageBus::ShareService::MediaType type, std::string kumi,
                   std::string parentKumi);

    std::vector<std::string> files;
    PVMessageBus::ShareService::MediaType mediaType;
    PVMessageBus::ShareService::MediaSubTypeForDesktop mediaSubtype;
    std::string kumi;
    std::string parentKumi;
    std::string rotation;
    bool hasTelemetry;
    std::string telemetryJSON;
};

// A callback object a caller may hand along with an upload. Copies itself
// through clone(); the three kinds below differ in their arguments only.
class GlobalCallerCallType {
public:
    virtual ~GlobalCallerCallType() = default;
    virtual std::unique_ptr<GlobalCallerCallType> clone() const = 0;
};
class GlobalCallerCallType_uint32_uint32_string : public GlobalCallerCallType {
public:
    virtual void call(uint32_t, uint32_t, const std::string&) = 0;
};
class GlobalCallerCallType_double_double_string : public GlobalCallerCallType {
public:
    virtual void call(double, double, const std::string&) = 0;
};
class GlobalCallerCallType_double_string : public GlobalCallerCallType {
public:
    virtual void call(double, const std::string&) = 0;
};

// Up to three callbacks of an upload, one of each kind, in the order above.
class UploadCallbacks {
public:
    UploadCallbacks() = default;
    virtual ~UploadCallbacks() = default;
    UploadCallbacks(const UploadCallbacks& other) { duplicateFrom(other); }
    UploadCallbacks& operator=(const UploadCallbacks& other) {
        if (this != &other)
            duplicateFrom(other);
        return *this;
    }

    // Takes a copy of each callback the other holder has; a copy whose kind
    // does not match its slot leaves that slot empty.
    virtual void duplicateFrom(const UploadCallbacks& other);

    std::unique_ptr<GlobalCallerCallType> progress;       // uint32, uint32, string
    std::unique_ptr<GlobalCallerCallType> rate;           // double, double, string
    std::unique_ptr<GlobalCallerCallType> completion;     // double, string
};

class ShareServiceInterface {
public:
    // Stores a provider's tokens with the service (the flag is not used).
    virtual void setCredentials(PVMessageBus::ShareService::ShareServiceType service, std::string userId,
                                std::string accessToken, std::string refreshToken, bool flag) = 0;
    virtual void setClientInfo(PVMessageBus::ShareService::ShareServiceType, std::string, std::string, std::string,
                               std::string, std::string) {}
    virtual void enqueueFileForShare(PVMessageBus::ShareService::ShareServiceType service, MediaShareInfo item,
                                     std::string title, std::string description, std::string activities,
                                     std::string location, std::string equipment,
                                     PVMessageBus::ShareService::SharingLevel level, UploadCallbacks callbacks,
                                     int priority) = 0;
    virtual void enqueueCollectionForShare(PVMessageBus::ShareService::ShareServiceType service,
                                           std::vector<MediaShareInfo> items, std::string title,
                                           std::string description, std::string activities,
                                           PVMessageBus::ShareService::SharingLevel level,
                                           UploadCallbacks callbacks) = 0;
    // Asks for a private-link collection. Returns: 0.
    virtual int createCollection(PVMessageBus::ShareService::ShareServiceType service,
                                 std::vector<MediaShareInfo> items, std::string title, std::string& result) = 0;
    virtual int cancelUpload(std::string jobId) = 0;
    // Service 0, 1 or 2 cancels that destination's uploads; any other
    // value cancels every destination's.
    virtual void cancelAllUploads(PVMessageBus::ShareService::ShareServiceType service) = 0;
    virtual int retryUpload(std::string jobId) = 0;
    virtual void pauseUploads() = 0;
    virtual void resumeUploads(bool immediate) = 0;
    virtual void stop() = 0;

protected:
    ~ShareServiceInterface() = default;
};

class ShareServiceCallbackInterface {
public:
    virtual void onUploadStatus(PVMessageBus::ShareService::PVMsgUploadStatus& status) = 0;
    virtual void onShareServiceState(PVMessageBus::ShareService::PVMessageShareServiceState& state) = 0;
    virtual void onSharePauseState(PVMessageBus::ShareService::PVMsgShareServicePauseState& state) = 0;
    virtual void onCollectionCreated(PVMessageBus::ShareService::PVMsgCollectionCreated& created) = 0;

protected:
    ~ShareServiceCallbackInterface() = default;
};
