// The media service's add and update requests, the cloud-media requests, the
// Spotmark requests and the photo-thumbnail replacement.
//
// The add family carries a member "priority" (100 from construction) whose
// key is the same text as the header's "priority": SetPriority(int) and
// Priority() here are that member's, and the header's setter stays reachable
// as PVMsgBase::SetPriority (or SetHeaderPriority). With both set, the text
// carries the key twice, the header's value first; a reader's header and
// member both take the first.
#pragma once

#include <string>

#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {
namespace MediaService {

// Adds a media file, on "kavro/media/command/mediaadd"; "msgtype" "add".
class PVMsgAddMediaReq : public PVMsgBase {
public:
    PVMsgAddMediaReq();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void SetPath(std::string value) { mPath.setVal(std::move(value)); }
    std::string Path() const { return mPath.getVal(); }
    void SetFolder(std::string value) { mFolder.setVal(std::move(value)); }
    std::string Folder() const { return mFolder.getVal(); }
    // The add's own priority member (not the header's).
    void SetPriority(int value) override { mAddPriority.setVal(value); }
    int Priority() const { return mAddPriority.getVal(); }
    // The header's priority, which shares the key.
    void SetHeaderPriority(int value) { PVMsgBase::SetPriority(value); }
    void SetType(std::string value) { mType.setVal(std::move(value)); }
    std::string Type() const { return mType.getVal(); }
    void SetSubtype(std::string value) { mSubtype.setVal(std::move(value)); }
    std::string Subtype() const { return mSubtype.getVal(); }
    void SetParentKumi(std::string value) { mParentKumi.setVal(std::move(value)); }
    std::string ParentKumi() const { return mParentKumi.getVal(); }
    void SetSiblingPath(std::string value) { mSiblingPath.setVal(std::move(value)); }
    std::string SiblingPath() const { return mSiblingPath.getVal(); }
    void SetCount(int value) { mCount.setVal(value); }
    int Count() const { return mCount.getVal(); }
    void setActivity(std::string value) { mActivity.setVal(std::move(value)); }
    std::string Activity() const { return mActivity.getVal(); }
    void setTitle(std::string value) { mTitle.setVal(std::move(value)); }
    std::string Title() const { return mTitle.getVal(); }
    void setLocation(std::string value) { mLocation.setVal(std::move(value)); }
    std::string Location() const { return mLocation.getVal(); }
    void setEquipment(std::string value) { mEquipment.setVal(std::move(value)); }
    std::string Equipment() const { return mEquipment.getVal(); }
    void setRotation(std::string value) { mRotation.setVal(std::move(value)); }
    std::string Rotation() const { return mRotation.getVal(); }
    void SetBatchId(std::string value) { mBatchId.setVal(std::move(value)); }
    std::string BatchId() const { return mBatchId.getVal(); }
    void SetSyncStatus(int value) { mSyncStatus.setVal(value); }
    int SyncStatus() const { return mSyncStatus.getVal(); }

    // Members without accessors.
    StringValueObj siblingkumi;
    StringValueObj msgtype;
    StringValueObj kumi;
    StringValueObj updatedAt;
    StringValueObj telemetry;

private:
    std::vector<SerializableObj*> members();

    StringValueObj mPath;
    StringValueObj mFolder;
    IntValueObj mAddPriority;
    StringValueObj mType;
    StringValueObj mSubtype;
    StringValueObj mParentKumi;
    StringValueObj mSiblingPath;
    IntValueObj mCount;
    StringValueObj mActivity;
    StringValueObj mTitle;
    StringValueObj mLocation;
    StringValueObj mEquipment;
    StringValueObj mRotation;
    StringValueObj mBatchId;
    IntValueObj mSyncStatus;
};

// Updates an item's user metadata; "msgtype" "update", "sendUIUpdate" true
// from construction.
class PVMsgUpdateMediaReq : public PVMsgAddMediaReq {
public:
    PVMsgUpdateMediaReq();
    std::string GetMsgGuid() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    IntValueObj revisionNumber;
    BoolValueObj generateThumbs;
    BoolValueObj sendUIUpdate;
};

// Adds an item that lives in the cloud; "msgtype" "addCloud".
class PVMsgAddCloudMediaReq : public PVMsgAddMediaReq {
public:
    PVMsgAddCloudMediaReq();
    std::string GetMsgGuid() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    StringValueObj thumbURL;
    StringValueObj duration;
    IntValueObj spotmarkCount;
    IntValueObj height;
    IntValueObj width;
    Int64ValueObj size;  // an exact JSON integer
    StringValueObj creationDate;
    StringValueObj updatedDate;
    StringValueObj cameraModel;
    StringValueObj kavroUserID;

private:
    std::vector<SerializableObj*> cloudMembers();
};

// Updates an item that lives in the cloud; "msgtype" "updateCloud".
class PVMsgUpdateCloudMediaReq : public PVMsgUpdateMediaReq {
public:
    PVMsgUpdateCloudMediaReq();
    std::string GetMsgGuid() override;
};

// Updates an item's cloud location; "msgtype" "updateCloudURL".
class PVMsgUpdateCloudMediaURLReq : public PVMsgUpdateMediaReq {
public:
    PVMsgUpdateCloudMediaURLReq();
    std::string GetMsgGuid() override;
};

// Swaps a photo's thumbnail; "msgtype" "swapPhotoThumb".
class PVMsgSwapPhotoThumbReq : public PVMsgAddMediaReq {
public:
    PVMsgSwapPhotoThumbReq();
    std::string GetMsgGuid() override;
};

// Adds a Spotmark tag to an item, on "kavro/media/command/mediaadd".
class PVMsgAddSpotmarkReq : public PVMsgBase {
public:
    PVMsgAddSpotmarkReq();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void SetKumi(std::string value) { mKumi.setVal(std::move(value)); }
    std::string Kumi() const { return mKumi.getVal(); }
    // Milliseconds into a video, a frame index in a sequence, 1 for a photo.
    void SetTag(int value) { mTag.setVal(value); }
    int Tag() const { return mTag.getVal(); }

private:
    StringValueObj mKumi;
    IntValueObj mTag;
};

// Deletes a Spotmark tag.
class PVMsgDeleteSpotmarkReq : public PVMsgAddSpotmarkReq {
public:
    std::string GetMsgGuid() override;
};

// Replaces a photo's thumbnail, on "kavro/media/command/swapphotothumb".
class PVMsgReplacePhotoThumbnail : public PVMsgBase {
public:
    PVMsgReplacePhotoThumbnail();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    virtual void SetParentKumi(std::string value) { mKumi.setVal(std::move(value)); }
    virtual std::string GetParentKumi() { return mKumi.getVal(); }
    virtual void SetThumbSourceURL(std::string value) { mPath.setVal(std::move(value)); }
    virtual std::string GetThumbSourceURL() { return mPath.getVal(); }

private:
    StringValueObj mKumi;
    StringValueObj mPath;
};

}  // namespace MediaService
}  // namespace PVMessageBus
