// The sync service's messages: a cloud-held setting changed, one media
// item's sync state, and the commands to download cloud media, pause or
// resume the sync and look for new cloud media now. All on topics under
// "kavro/sync/status/", the commands too; none is answered directly. Their
// users set and read the value members directly. Built, published and
// destroyed by one thread; a received one is read on the receiving client's
// event thread. Unset members are not written; another class's "msgGUID" is
// refused.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBase.h"

namespace PVMessageBus {
namespace SyncMsgs {

// A user setting that lives in the cloud changed, on
// "kavro/sync/status/settings". Identity "SyncService::PVMsgUploadSettings".
class PVMsgCloudSettingsChanged : public PVMsgBase {
public:
    PVMsgCloudSettingsChanged();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    StringValueObj SettingsKey;  // the setting's key
};

// One media item's state in the sync, on "kavro/sync/status/state". The
// codes are the sync service's, passed on unchanged.
class PVMsgMediaSyncUpdate : public PVMsgBase {
public:
    PVMsgMediaSyncUpdate();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    StringValueObj kumi;          // the item's media identifier
    IntValueObj syncStatus;       // its download state
    StringValueObj path;          // its local file path
    IntValueObj count;            // a count reported with the state
    IntValueObj filecount;        // files handled so far
    IntValueObj filetotal;        // files in all
    FloatingPtValueObj progress;  // the transfer's progress
    IntValueObj errorNumber;      // the service's error code for the item

private:
    std::vector<SerializableObj*> members();
};

// Download these cloud media, in order, on "kavro/sync/status/download".
// "kumis" is written once an identifier was appended. Sent with priority 1.
class PVMsgDownloadCloudMedia : public PVMsgBase {
public:
    PVMsgDownloadCloudMedia();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    StringArrayValueObj kumis;
};

// The sync's values of "Control".
enum SyncControl : int {
    SyncControlPause = 0,
    SyncControlResume = 1,
};

// Pause or resume the sync, on "kavro/sync/status/control". Sent with
// priority 1.
class PVMsgControlSync : public PVMsgBase {
public:
    PVMsgControlSync();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    IntValueObj Control;  // a SyncControl value
};

// Look for new cloud media now, on "kavro/sync/status/check": the header
// only.
class PVMsgCheckCloudMedia : public PVMsgBase {
public:
    std::string GetMsgGuid() override;
    std::string Topic() override;
};

}  // namespace SyncMsgs
}  // namespace PVMessageBus
