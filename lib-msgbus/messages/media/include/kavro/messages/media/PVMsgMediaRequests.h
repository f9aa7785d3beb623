// The media service's requests: media lists chosen by a filter, named sets of
// media, deleting or removing an item, drive status, folder contents, moving
// the library folder and changing capture dates; and the filter record that
// the list requests carry.
//
// A message is built, published and destroyed by its sender's thread; a
// received one is read on the receiving client's event thread. Unset members
// are not written; an absent, null or wrongly typed key leaves a member as it
// was.
#pragma once

#include <string>

#include "kavro/messages/media/PVSerializableMedia.h"
#include "kavro/msgbus/PVMsgBase.h"
#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {

// The conditions of a media list request, record name "MediaFilter". Always
// set: a request with a filter writes "MediaFilter", as an empty object when
// no condition is set.
class PVMsgMediaFilter : public SerializableObj {
public:
    explicit PVMsgMediaFilter(MemberName recordName = "MediaFilter");

    bool isSet() const override { return true; }
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    void SetType(std::string value) { mType.setVal(std::move(value)); }
    std::string Type() const { return mType.getVal(); }
    // One subtype, or several joined by commas without blanks.
    void SetSubtype(std::string value) { mSubtype.setVal(std::move(value)); }
    std::string Subtype() const { return mSubtype.getVal(); }
    void SetStartCreationDate(std::string value) { mStartCreationDate.setVal(std::move(value)); }
    std::string StartCreationDate() const { return mStartCreationDate.getVal(); }
    void SetEndCreationDate(std::string value) { mEndCreationDate.setVal(std::move(value)); }
    std::string EndCreationDate() const { return mEndCreationDate.getVal(); }
    void SetStartImportDate(std::string value) { mStartImportDate.setVal(std::move(value)); }
    std::string StartImportDate() const { return mStartImportDate.getVal(); }
    void SetEndImportDate(std::string value) { mEndImportDate.setVal(std::move(value)); }
    std::string EndImportDate() const { return mEndImportDate.getVal(); }
    void SetSpotmarks(bool value) { mSpotmarks.setVal(value); }
    bool Spotmarks() const { return mSpotmarks.getVal(); }
    void SetCollectionID(int value) { mCollectionID.setVal(value); }
    int CollectionID() const { return mCollectionID.getVal(); }
    // Size bounds in bytes, carried as decimal text.
    void SetSizeLow(unsigned long long value) { setDecimalText(mSizeLow, value); }
    unsigned long long SizeLow() const { return decimalTextValue(mSizeLow); }
    void SetSizeHigh(unsigned long long value) { setDecimalText(mSizeHigh, value); }
    unsigned long long SizeHigh() const { return decimalTextValue(mSizeHigh); }
    void SetCameraModel(std::string value) { mCameraModel.setVal(std::move(value)); }
    std::string CameraModel() const { return mCameraModel.getVal(); }
    void SetParentKumi(std::string value) { mParentKumi.setVal(std::move(value)); }
    std::string ParentKumi() const { return mParentKumi.getVal(); }
    // The requester's name for the request, returned as the answer's "requestid".
    void SetFilterID(std::string value) { mFilterID.setVal(std::move(value)); }
    std::string FilterID() const { return mFilterID.getVal(); }
    void SetDrivePath(std::string value) { mDrivePath.setVal(std::move(value)); }
    std::string DrivePath() const { return mDrivePath.getVal(); }
    void SetRecentlyAdded(bool value) { mRecentlyAdded.setVal(value); }
    bool RecentlyAdded() const { return mRecentlyAdded.getVal(); }
    void SetIgnoreParent(bool value) { mIgnoreParent.setVal(value); }
    bool IgnoreParent() const { return mIgnoreParent.getVal(); }
    void SetBatchId(std::string value) { mBatchId.setVal(std::move(value)); }
    std::string BatchId() const { return mBatchId.getVal(); }

private:
    std::vector<SerializableObj*> members();

    StringValueObj mType;
    StringValueObj mSubtype;
    StringValueObj mStartCreationDate;
    StringValueObj mEndCreationDate;
    StringValueObj mStartImportDate;
    StringValueObj mEndImportDate;
    BoolValueObj mSpotmarks;
    IntValueObj mCollectionID;
    StringValueObj mSizeLow;
    StringValueObj mSizeHigh;
    StringValueObj mCameraModel;
    StringValueObj mParentKumi;
    StringValueObj mFilterID;
    StringValueObj mDrivePath;
    BoolValueObj mRecentlyAdded;
    BoolValueObj mIgnoreParent;
    StringValueObj mBatchId;
};

namespace MediaService {

// A media list chosen by a filter, on "kavro/media/command/mediareq".
class PVMsgMediaRequest : public PVMsgBase {
public:
    PVMsgMediaRequest();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    StringValueObj requestid;
    PVMsgMediaFilter MediaFilter;
};

// Recently added media (the proxy sets the filter's "recentlyAdded").
class PVMsgRecentMediaRequest : public PVMsgMediaRequest {
public:
    std::string GetMsgGuid() override;
};

// Media exported by this system.
class PVMsgExportMediaRequest : public PVMsgMediaRequest {
public:
    std::string GetMsgGuid() override;
};

// The media named by their kumis, in the requester's order.
class PVMsgMediaSetRequest : public PVMsgBase {
public:
    PVMsgMediaSetRequest();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    StringValueObj requestid;
    StringArrayValueObj mediaList;
};

// One media item.
class PVMsgMediaInfoReq : public PVMsgBase {
public:
    PVMsgMediaInfoReq();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void SetKumi(std::string value) { mKumi.setVal(std::move(value)); }
    std::string Kumi() const { return mKumi.getVal(); }

private:
    StringValueObj mKumi;
};

// Deletes an item ("forceWebDelete" also its cloud copy).
class PVMsgMediaDeleteRequest : public PVMsgBase {
public:
    PVMsgMediaDeleteRequest();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void SetFilePath(std::string value) { mFilePath.setVal(std::move(value)); }
    std::string FilePath() const { return mFilePath.getVal(); }
    void SetKumi(std::string value) { mKumi.setVal(std::move(value)); }
    std::string Kumi() const { return mKumi.getVal(); }

    BoolValueObj forceWebDelete;

private:
    StringValueObj mFilePath;
    StringValueObj mKumi;
};

// Removes an item from the library.
class PVMsgMediaRemoveRequest : public PVMsgMediaDeleteRequest {
public:
    std::string GetMsgGuid() override;
};

// Tells the service whether a drive can be reached, on
// "kavro/media/command/mediadrive".
class PVMsgSetMediaDriveStatus : public PVMsgBase {
public:
    PVMsgSetMediaDriveStatus();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void SetDrivePath(std::string value) { mDrivePath.setVal(std::move(value)); }
    std::string DrivePath() const { return mDrivePath.getVal(); }
    void SetAvailable(bool value) { mAvailable.setVal(value); }
    bool Available() const { return mAvailable.getVal(); }

private:
    StringValueObj mDrivePath;
    BoolValueObj mAvailable;
};

// The media of a folder.
class PVMsgFolderContentsReq : public PVMsgBase {
public:
    PVMsgFolderContentsReq();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void SetFolderPath(std::string value) { mFolderPath.setVal(std::move(value)); }
    std::string FolderPath() const { return mFolderPath.getVal(); }
    void SetParentOnly(bool value) { mParentOnly.setVal(value); }
    bool ParentOnly() const { return mParentOnly.getVal(); }
    void SetParentKumi(std::string value) { mParentKumi.setVal(std::move(value)); }
    std::string ParentKumi() const { return mParentKumi.getVal(); }

private:
    StringValueObj mFolderPath;
    BoolValueObj mParentOnly;
    StringValueObj mParentKumi;
};

// Takes a folder's media out of the library.
class PVMsgFolderContentsRemoveFromLibrary : public PVMsgBase {
public:
    PVMsgFolderContentsRemoveFromLibrary();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void SetFolderPath(std::string value) { mFolderPath.setVal(std::move(value)); }
    std::string FolderPath() const { return mFolderPath.getVal(); }

private:
    StringValueObj mFolderPath;
};

// The library folder moved, on "kavro/media/command/mediamove".
class PVMsgMoveLibraryFolder : public PVMsgBase {
public:
    PVMsgMoveLibraryFolder();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    void SetOriginalFolderPath(std::string value) { mOldFolderPath.setVal(std::move(value)); }
    std::string OriginalFolderPath() const { return mOldFolderPath.getVal(); }
    void SetNewFolderPath(std::string value) { mNewFolderPath.setVal(std::move(value)); }
    std::string NewFolderPath() const { return mNewFolderPath.getVal(); }

private:
    StringValueObj mOldFolderPath;
    StringValueObj mNewFolderPath;
};

// A new capture date for several media; the record is written only when it
// has both a date and kumis.
class PVMsgChangeMediaDateTime : public PVMsgBase {
public:
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    PVSerializableMediaDateTime MediaDateTime;
};

}  // namespace MediaService
}  // namespace PVMessageBus
