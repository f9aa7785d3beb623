// The media record as the media service reports library items on the bus,
// with its thumbnails, their lists, the media states and sync flags, and the
// record that asks for a new capture date of several media.
//
// Records are value objects of the bus's message model: copies are
// independent, a record is used by one thread at a time, nothing here talks
// to the bus. A member that is not set is not written; on reading, an absent,
// null or wrongly typed key leaves a member as it was.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {

// Availability of a media item, carried in "State" as its integer value.
// Every value not listed counts as available (and is kept as received).
enum MediaState : int {
    MediaStateAvailable = 0,
    MediaStateUnavailable = 1,
    MediaStateDeleted = 2,
    MediaStateDuplicated = 3,
};

// Bits of a media record's "SyncStatus".
enum MediaSyncStatus {
    MediaSyncLocal = 1,
    MediaSyncUploaded = 2,
    MediaSyncServerDeleted = 4,
    MediaSyncProxy = 8,
    MediaSyncFailed = 64,
};

// One thumbnail image of a media item, record name "Thumbnail". Set when its
// "Url" is set.
class PVSerializableThumbnail : public SerializableObj {
public:
    explicit PVSerializableThumbnail(MemberName recordName = "Thumbnail");

    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
    void onWrite(cJSON_Writer* writer) override;
    bool writesInPlace() const override { return true; }

    void setWidth(int value) { mWidth.setVal(value); }
    int getWidth() const { return mWidth.getVal(); }
    void setHeight(int value) { mHeight.setVal(value); }
    int getHeight() const { return mHeight.getVal(); }
    void setURL(std::string value) { mUrl.setVal(std::move(value)); }
    std::string getURL() const { return mUrl.getVal(); }
    void setCreationDate(std::string value) { mCreationDate.setVal(std::move(value)); }
    std::string getCreationDate() const { return mCreationDate.getVal(); }
    void setKumi(std::string value) { mKumi.setVal(std::move(value)); }
    std::string getKumi() const { return mKumi.getVal(); }
    // Stored as a 64-bit float: the setter widens, the getter narrows.
    void setPosition(float value) { mPosition.setVal(value); }
    float getPosition() const { return static_cast<float>(mPosition.getVal()); }

private:
    IntValueObj mWidth;
    IntValueObj mHeight;
    StringValueObj mUrl;
    StringValueObj mCreationDate;
    StringValueObj mKumi;
    FloatingPtValueObj mPosition;
};

// A list of thumbnails under its key. Writes only the records that are set;
// reads one record per child of its value.
class PVSerializableThumbnailArray : public CountedRecordArrayValueObj<PVSerializableThumbnail> {
public:
    explicit PVSerializableThumbnailArray(MemberName key)
        : CountedRecordArrayValueObj<PVSerializableThumbnail>(std::move(key)) {}
};

// One media item, record name "Media". Set when its "Url" is set: a record
// without a location is never written, alone or in a list.
class PVSerializableMedia : public SerializableObj {
public:
    explicit PVSerializableMedia(MemberName recordName = "Media");

    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;
    void onWrite(cJSON_Writer* writer) override;
    bool writesInPlace() const override { return true; }

    void setWidth(int value) { mWidth.setVal(value); }
    int Width() const { return mWidth.getVal(); }
    void setHeight(int value) { mHeight.setVal(value); }
    int Height() const { return mHeight.getVal(); }
    void setLocalID(int value) { mLocalID.setVal(value); }
    int LocalID() const { return mLocalID.getVal(); }
    void setURL(std::string value) { mUrl.setVal(std::move(value)); }
    std::string URL() const { return mUrl.getVal(); }
    void setMediaType(std::string value) { mMediaType.setVal(std::move(value)); }
    std::string MediaType() const { return mMediaType.getVal(); }
    void setSubtype(std::string value) { mSubtype.setVal(std::move(value)); }
    std::string Subtype() const { return mSubtype.getVal(); }
    void setCreationDate(std::string value) { mCreationDate.setVal(std::move(value)); }
    std::string CreationDate() const { return mCreationDate.getVal(); }
    void setImportDate(std::string value) { mImportDate.setVal(std::move(value)); }
    std::string ImportDate() const { return mImportDate.getVal(); }
    void setKumi(std::string value) { mKumi.setVal(std::move(value)); }
    std::string Kumi() const { return mKumi.getVal(); }
    // Seconds, carried as decimal text.
    void setDuration(unsigned long long value) { setDecimalText(mDuration, value); }
    unsigned long long Duration() const { return decimalTextValue(mDuration); }
    void setFolder(std::string value) { mFolder.setVal(std::move(value)); }
    std::string Folder() const { return mFolder.getVal(); }
    void setSpotmarkCount(int value) { mSpotmarkCount.setVal(value); }
    int SpotmarkCount() const { return mSpotmarkCount.getVal(); }
    // Bytes, carried as decimal text.
    void setSize(unsigned long long value) { setDecimalText(mSize, value); }
    unsigned long long Size() const { return decimalTextValue(mSize); }
    void setTotalSize(unsigned long long value) { setDecimalText(mTotalSize, value); }
    unsigned long long TotalSize() const { return decimalTextValue(mTotalSize); }
    void setCameraModel(std::string value) { mCameraModel.setVal(std::move(value)); }
    std::string CameraModel() const { return mCameraModel.getVal(); }
    void setParentKumi(std::string value) { mParentKumi.setVal(std::move(value)); }
    std::string ParentKumi() const { return mParentKumi.getVal(); }
    // Any integer is kept as received; values other than 1 to 3 mean available.
    void setState(MediaState value) { mState.setVal(static_cast<int>(value)); }
    MediaState State() const { return static_cast<MediaState>(mState.getVal()); }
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
    void setChildCount(int value) { mChildCount.setVal(value); }
    int ChildCount() const { return mChildCount.getVal(); }
    void setBatchId(std::string value) { mBatchId.setVal(std::move(value)); }
    std::string BatchId() const { return mBatchId.getVal(); }
    void setCreatedAt(std::string value) { mCreatedAt.setVal(std::move(value)); }
    std::string CreatedAt() const { return mCreatedAt.getVal(); }
    void setUpdatedAt(std::string value) { mUpdatedAt.setVal(std::move(value)); }
    std::string UpdatedAt() const { return mUpdatedAt.getVal(); }

    // Sync flags (MediaSyncStatus bits). add and remove read the flags (0
    // while unset), change them and mark the member set.
    void setSyncStatus(int value) { mSyncStatus.setVal(value); }
    int SyncStatus() const { return mSyncStatus.getVal(); }
    void addSyncStatus(int bits) { mSyncStatus.setVal(mSyncStatus.getVal() | bits); }
    void removeSyncStatus(int bits) { mSyncStatus.setVal(mSyncStatus.getVal() & ~bits); }
    bool isLocal() const { return (SyncStatus() & MediaSyncLocal) != 0; }
    bool isUploaded() const { return (SyncStatus() & MediaSyncUploaded) != 0; }
    bool isServerDeleted() const { return (SyncStatus() & MediaSyncServerDeleted) != 0; }
    bool isProxy() const { return (SyncStatus() & MediaSyncProxy) != 0; }
    bool isFailed() const { return (SyncStatus() & MediaSyncFailed) != 0; }

    void setCameraFirmwareVersion(std::string value) { mCameraFirmwareVersion.setVal(std::move(value)); }
    std::string CameraFirmwareVersion() const { return mCameraFirmwareVersion.getVal(); }
    void setCameraLensModel(std::string value) { mCameraLensModel.setVal(std::move(value)); }
    std::string CameraLensModel() const { return mCameraLensModel.getVal(); }
    // Time units per second and per frame of the video's time base.
    void setFrameScale(int value) { mFrameScale.setVal(value); }
    int FrameScale() const { return mFrameScale.getVal(); }
    void setFrameRate(int value) { mFrameRate.setVal(value); }
    int FrameRate() const { return mFrameRate.getVal(); }
    // Bits per second, carried as decimal text.
    void setBitrateBitsPerSecond(unsigned long long value) { setDecimalText(mBitRate, value); }
    unsigned long long BitrateBitsPerSecond() const { return decimalTextValue(mBitRate); }
    // Camera setting codes, passed on unchanged.
    void setPhotoType(int value) { mPhotoType.setVal(value); }
    int PhotoType() const { return mPhotoType.getVal(); }
    void setPhotoInterval(int value) { mPhotoInterval.setVal(value); }
    int PhotoInterval() const { return mPhotoInterval.getVal(); }
    void setExposureSeconds(int value) { mExposureSeconds.setVal(value); }
    int ExposureSeconds() const { return mExposureSeconds.getVal(); }
    void setMeteringMode(int value) { mMeteringMode.setVal(value); }
    int MeteringMode() const { return mMeteringMode.getVal(); }
    void setMode3D(int value) { mMode3D.setVal(value); }
    int Mode3D() const { return mMode3D.getVal(); }
    void setVantel(int value) { mVantel.setVal(value); }
    int Vantel() const { return mVantel.getVal(); }
    void setCameraRAW(int value) { mCameraRAW.setVal(value); }
    int CameraRAW() const { return mCameraRAW.getVal(); }
    void setBroadcastRange(int value) { mBroadcastRange.setVal(value); }
    int BroadcastRange() const { return mBroadcastRange.getVal(); }
    void setFieldOfView(int value) { mFieldOfView.setVal(value); }
    int FieldOfView() const { return mFieldOfView.getVal(); }
    void setLowLight(int value) { mLowLight.setVal(value); }
    int LowLight() const { return mLowLight.getVal(); }
    void setSpanVue(int value) { mSpanVue.setVal(value); }
    int SpanVue() const { return mSpanVue.getVal(); }
    void setVantelSharpness(int value) { mVantelSharpness.setVal(value); }
    int VantelSharpness() const { return mVantelSharpness.getVal(); }
    void setVantelNeutralColor(int value) { mVantelNeutralColor.setVal(value); }
    int VantelNeutralColor() const { return mVantelNeutralColor.getVal(); }
    void setVantelISOLimit(int value) { mVantelISOLimit.setVal(value); }
    int VantelISOLimit() const { return mVantelISOLimit.getVal(); }
    void setVantelEVCompensation(int value) { mVantelEVCompensation.setVal(value); }
    int VantelEVCompensation() const { return mVantelEVCompensation.getVal(); }
    void setVantelWhiteBalance(int value) { mVantelWhiteBalance.setVal(value); }
    int VantelWhiteBalance() const { return mVantelWhiteBalance.getVal(); }
    // Geographic bounds of the item's location data, as text.
    void setLatMin(std::string value) { mLatMin.setVal(std::move(value)); }
    std::string LatMin() const { return mLatMin.getVal(); }
    void setLatMax(std::string value) { mLatMax.setVal(std::move(value)); }
    std::string LatMax() const { return mLatMax.getVal(); }
    void setLonMin(std::string value) { mLonMin.setVal(std::move(value)); }
    std::string LonMin() const { return mLonMin.getVal(); }
    void setLonMax(std::string value) { mLonMax.setVal(std::move(value)); }
    std::string LonMax() const { return mLonMax.getVal(); }
    void setTelemetryMetadata(std::string value) { mTelemetry.setVal(std::move(value)); }
    std::string TelemetryMetadata() const { return mTelemetry.getVal(); }

    // Members without accessors.
    PVSerializableThumbnail Thumbnail;
    PVSerializableThumbnailArray Thumbnails;
    IntArrayValueObj Spotmarks;
    StringArrayValueObj AlternateURLS;
    IntValueObj RevisionNumber;
    BoolValueObj HideMedia;

private:
    static constexpr size_t kMemberCount = 59;
    std::array<SerializableObj*, kMemberCount> members();

    IntValueObj mWidth;
    IntValueObj mHeight;
    IntValueObj mLocalID;
    StringValueObj mUrl;
    StringValueObj mMediaType;
    StringValueObj mSubtype;
    StringValueObj mCreationDate;
    StringValueObj mImportDate;
    StringValueObj mKumi;
    StringValueObj mDuration;
    StringValueObj mFolder;
    IntValueObj mSpotmarkCount;
    StringValueObj mSize;
    StringValueObj mTotalSize;
    StringValueObj mCameraModel;
    StringValueObj mParentKumi;
    IntValueObj mState;
    StringValueObj mActivity;
    StringValueObj mTitle;
    StringValueObj mLocation;
    StringValueObj mEquipment;
    StringValueObj mRotation;
    IntValueObj mChildCount;
    StringValueObj mBatchId;
    StringValueObj mCreatedAt;
    StringValueObj mUpdatedAt;
    IntValueObj mSyncStatus;
    StringValueObj mCameraFirmwareVersion;
    StringValueObj mCameraLensModel;
    IntValueObj mFrameScale;
    IntValueObj mFrameRate;
    StringValueObj mBitRate;
    IntValueObj mPhotoType;
    IntValueObj mPhotoInterval;
    IntValueObj mExposureSeconds;
    IntValueObj mMeteringMode;
    IntValueObj mMode3D;
    IntValueObj mVantel;
    IntValueObj mCameraRAW;
    IntValueObj mBroadcastRange;
    IntValueObj mFieldOfView;
    IntValueObj mLowLight;
    IntValueObj mSpanVue;
    IntValueObj mVantelSharpness;
    IntValueObj mVantelNeutralColor;
    IntValueObj mVantelISOLimit;
    IntValueObj mVantelEVCompensation;
    IntValueObj mVantelWhiteBalance;
    StringValueObj mLatMin;
    StringValueObj mLatMax;
    StringValueObj mLonMin;
    StringValueObj mLonMax;
    StringValueObj mTelemetry;
};

// A list of media records under its key ("Media" in the replies). Writes only
// records with a location; reads one record per child of its value.
class PVSerializableMediaArray : public CountedRecordArrayValueObj<PVSerializableMedia> {
public:
    explicit PVSerializableMediaArray(MemberName key)
        : CountedRecordArrayValueObj<PVSerializableMedia>(std::move(key)) {}
};

// A new capture date for several media, record name "MediaDateTime". Set only
// when both the date and at least one kumi are set.
class PVSerializableMediaDateTime : public SerializableObj {
public:
    explicit PVSerializableMediaDateTime(MemberName recordName = "MediaDateTime");

    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    void setDateTime(std::string value) { mDateTime.setVal(std::move(value)); }
    std::string dateTime() const { return mDateTime.getVal(); }

    // The kumis of the media whose date changes.
    StringArrayValueObj ChangeKUMIs;

private:
    StringValueObj mDateTime;
};

}  // namespace PVMessageBus
