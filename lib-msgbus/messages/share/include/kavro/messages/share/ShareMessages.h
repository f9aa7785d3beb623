// The share service's messages: the commands that share an item or a
// collection, create a collection, hand over an account's credentials,
// cancel or retry a job and pause, resume or cancel uploads; and the
// service's reports of upload status, a created collection, its state and
// its pause state.
//
// A message is built, published and destroyed by its sender's thread; a
// received one is read on the receiving client's event thread. Unset members
// are not written; an absent, null or wrongly typed key leaves a member as it
// was; a "msgGUID" other than the class identity is refused (this keeps the
// two classes on "kavro/share/command/control" apart).
//
// PVMessageShareCredentials carries an account's access and refresh tokens as
// plain text, as the share service reads them: log only its LogString(), in
// which they are masked, never its text or its members.
#pragma once

#include <string>

#include "kavro/messages/share/ShareRecords.h"
#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/PVMsgProgress.h"

namespace PVMessageBus {
namespace ShareService {

// What the share and collection requests both carry: the destination, the
// title, description and activity texts, and the visibility. Each request
// writes them in its own order among its members.
class ShareRequestFields {
public:
    ShareRequestFields();

    void setShareService(ShareServiceType value) { mShareService.setVal(value); }
    ShareServiceType getShareService() const { return static_cast<ShareServiceType>(mShareService.getVal()); }
    void setTitle(std::string value) { mTitle.setVal(std::move(value)); }
    std::string getTitle() const { return mTitle.getVal(); }
    void setDescription(std::string value) { mDescription.setVal(std::move(value)); }
    std::string getDescription() const { return mDescription.getVal(); }
    void setActivities(std::string value) { mActivities.setVal(std::move(value)); }
    std::string getActivities() const { return mActivities.getVal(); }
    void setShareLevel(SharingLevel value) { mShareLevel.setVal(value); }
    SharingLevel getShareLevel() const { return static_cast<SharingLevel>(mShareLevel.getVal()); }

protected:
    IntValueObj mShareService;
    StringValueObj mTitle;
    StringValueObj mDescription;
    StringValueObj mActivities;
    IntValueObj mShareLevel;
};

// Upload one media item, on "kavro/share/command/shareFile". Its own
// "priority" is 50 and set from construction; its key is the header's
// "priority" too, so with the header's set as well the text carries the key
// twice, the header's first, and a reader gives the first to both. The
// "mediaInfo" object is always written, empty when nothing is set.
class PVMsgShareFile : public PVMsgBase, public ShareRequestFields {
public:
    PVMsgShareFile();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void setLocationName(std::string value) { mLocation.setVal(std::move(value)); }
    std::string getLocationName() const { return mLocation.getVal(); }
    void setEquipmentUsed(std::string value) { mEquipment.setVal(std::move(value)); }
    std::string getEquipmentUsed() const { return mEquipment.getVal(); }
    // The job's own priority (not the header's).
    void setPriority(int value) { mSharePriority.setVal(value); }
    int getPriority() const { return mSharePriority.getVal(); }

    MediaInfo mediaInfo;  // the item to upload

private:
    StringValueObj mLocation;
    StringValueObj mEquipment;
    IntValueObj mSharePriority;
};

// Upload several items as one collection, on
// "kavro/share/command/shareCollection".
class PVMsgShareCollection : public PVMsgBase, public ShareRequestFields {
public:
    PVMsgShareCollection();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    MediaInfoArray collection;  // the items, in order
};

// Create a collection of items (a private link), on
// "kavro/share/command/createCollection".
class PVMsgCreateCollection : public PVMsgShareCollection {
public:
    std::string GetMsgGuid() override;
    std::string Topic() override;
};

// The account to use for a destination, on "kavro/share/command/setCredentials".
// Carries tokens: log only its LogString().
class PVMessageShareCredentials : public PVMsgBase {
public:
    PVMessageShareCredentials();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void setShareService(ShareServiceType value) { mShareService.setVal(value); }
    ShareServiceType getShareService() const { return static_cast<ShareServiceType>(mShareService.getVal()); }
    void setUserId(std::string value) { mUserId.setVal(std::move(value)); }
    std::string getUserId() const { return mUserId.getVal(); }
    void setAccessToken(std::string value) { mAccessToken.setVal(std::move(value)); }
    std::string getAccessToken() const { return mAccessToken.getVal(); }
    void setRefreshToken(std::string value) { mRefreshToken.setVal(std::move(value)); }
    std::string getRefreshToken() const { return mRefreshToken.getVal(); }

private:
    IntValueObj mShareService;
    StringValueObj mUserId;
    StringValueObj mAccessToken;
    StringValueObj mRefreshToken;
};

// Cancel one upload job, named as "jobId" of the upload status names it, on
// "kavro/share/command/cancel".
class PVMsgCancelJob : public PVMsgBase {
public:
    PVMsgCancelJob();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    StringValueObj jobId;
};

// Retry one upload job, on "kavro/share/command/retry".
class PVMsgRetryJob : public PVMsgBase {
public:
    PVMsgRetryJob();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    StringValueObj jobId;
};

// Fail the uploads to the maker's cloud, giving the reason, on
// "kavro/share/command/control".
class PVMsgFailKavroUploads : public PVMsgBase {
public:
    PVMsgFailKavroUploads();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    StringValueObj FailReason;
};

// What PVMsgControlUploads asks for, in its "control".
enum UploadControl : int {
    UploadControlPause = 0,
    UploadControlResume = 1,  // "immediate" true resumes at once
    UploadControlCancelAll = 2,
    UploadControlCancelKavro = 3,
    UploadControlCancelFacebook = 4,
    UploadControlCancelYouTube = 5,
};

// The control that cancels the uploads to `destination`: 3, 5 and 4 for the
// maker's cloud, YouTube and Facebook, 2 (all uploads) for any other value.
UploadControl CancelUploadsControl(int destination);

// Pause, resume or cancel uploads, on "kavro/share/command/control".
// "immediate" is written only when set.
class PVMsgControlUploads : public PVMsgBase {
public:
    PVMsgControlUploads();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    IntValueObj control;     // an UploadControl
    BoolValueObj immediate;  // with UploadControlResume: resume at once
};

// A command without members, on "kavro/share/command/logItems".
class LogItemsMsg : public PVMsgBase {
public:
    std::string GetMsgGuid() override;
    std::string Topic() override;
};

// The state of one upload job and its items, on
// "kavro/share/status/uploadStatus". Its own "priority" shares the header's
// key as in PVMsgShareFile, but starts unset.
class PVMsgUploadStatus : public PVMsgBase {
public:
    PVMsgUploadStatus();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void setJobId(std::string value) { mJobId.setVal(std::move(value)); }
    std::string getJobId() const { return mJobId.getVal(); }
    void setShareService(ShareServiceType value) { mShareService.setVal(value); }
    ShareServiceType getShareService() const { return static_cast<ShareServiceType>(mShareService.getVal()); }
    void setUploadStatus(UploadStatus value) { mUploadStatus.setVal(value); }
    UploadStatus getUploadStatus() const { return static_cast<UploadStatus>(mUploadStatus.getVal()); }
    void setUploadErrorState(UploadError value) { mErrorState.setVal(value); }
    UploadError getUploadErrorState() const { return static_cast<UploadError>(mErrorState.getVal()); }
    void setIsACollection(bool value) { mIsACollection.setVal(value); }
    bool isACollection() const { return mIsACollection.getVal(); }
    void setCollectionURL(std::string value) { mCollectionURL.setVal(std::move(value)); }
    std::string getCollectionURL() const { return mCollectionURL.getVal(); }
    void setPriority(int value) { mJobPriority.setVal(value); }
    int getPriority() const { return mJobPriority.getVal(); }

    // Counts over "shareItemList": every item, the items whose "uploadStatus"
    // is 2, and those whose "errorState" is not 0.
    int getNumTotalUploads() const;
    int getNumSuccessfulUploads() const;
    int getNumFailedUploads() const;

    ShareItemList shareItemList;      // the status of each item of the job
    PVMsgProgress progress;           // upload progress of the whole job
    PVMsgProgress transcodeProgress;  // transcoding progress of the whole job

private:
    StringValueObj mJobId;
    IntValueObj mShareService;
    IntValueObj mUploadStatus;
    IntValueObj mErrorState;
    BoolValueObj mIsACollection;
    StringValueObj mCollectionURL;
    IntValueObj mJobPriority;
};

// The share service's state for a destination, on
// "kavro/share/status/shareServiceState".
class PVMessageShareServiceState : public PVMsgBase {
public:
    PVMessageShareServiceState();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void setShareService(ShareServiceType value) { mShareService.setVal(value); }
    ShareServiceType getShareService() const { return static_cast<ShareServiceType>(mShareService.getVal()); }
    void setShareServiceState(ShareServiceState value) { mShareState.setVal(value); }
    ShareServiceState getShareServiceState() const { return static_cast<ShareServiceState>(mShareState.getVal()); }

private:
    IntValueObj mShareService;
    IntValueObj mShareState;
};

// Uploads are paused, on "kavro/share/status/shareServicePauseState".
class PVMsgShareServicePauseState : public PVMsgBase {
public:
    PVMsgShareServicePauseState();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void setUploadCount(int value) { mUploadCount.setVal(value); }
    int getUploadCount() const { return mUploadCount.getVal(); }
    void setInternetUnavailable(bool value) { mInternetUnavailable.setVal(value); }
    // Reads the flag back (the overload without an argument is the getter).
    bool setInternetUnavailable() const { return mInternetUnavailable.getVal(); }

private:
    IntValueObj mUploadCount;
    BoolValueObj mInternetUnavailable;
};

// A requested collection exists, on "kavro/share/status/collectionCreated".
class PVMsgCollectionCreated : public PVMsgBase {
public:
    PVMsgCollectionCreated();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    // 0 when the collection was created.
    void setUploadErrorState(UploadError value) { mErrorState.setVal(value); }
    UploadError getUploadErrorState() const { return static_cast<UploadError>(mErrorState.getVal()); }

    StringValueObj collectionURL;  // the new collection's address

private:
    IntValueObj mErrorState;
};

}  // namespace ShareService
}  // namespace PVMessageBus
