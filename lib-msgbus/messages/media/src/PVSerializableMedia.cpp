/*
 * Defines the media, thumbnail and date-change records that messages nest as JSON objects. Each
 * record binds its fields to keys in its constructor, then passes a fixed list of them to the
 * functions that build a cJSON tree or read one. Media and thumbnails can also be streamed through
 * a cJSON_Writer, and that output has to match the tree byte for byte. isSet() is the gate for
 * writing: a record that reports false is left out of its parent, whatever else it holds. Reading
 * has no such gate, so a list may receive records that would not be written again.
 */
#include "kavro/messages/media/PVSerializableMedia.h"

namespace PVMessageBus {

namespace {

const char* const ThumbnailKey = "Thumbnail";
const char* const ThumbnailsKey = "Thumbnails";
const char* const SpotmarksKey = "Spotmarks";
const char* const AlternateURLSKey = "AlternateURLS";
const char* const WidthKey = "Width";
const char* const HeightKey = "Height";
const char* const LocalIDKey = "LocalID";
const char* const UrlKey = "Url";
const char* const MediaTypeKey = "MediaType";
const char* const SubtypeKey = "Subtype";
const char* const CreationDateKey = "CreationDate";
const char* const ImportDateKey = "ImportDate";
// Record keys start with a capital, while the requests use "kumi" and the like. Reading ignores
// case, so "KUMI" fills this field too, but writing gives exactly this spelling.
const char* const KUMIKey = "Kumi";
const char* const DurationKey = "Duration";
const char* const FolderKey = "Folder";
const char* const SpotmarkCountKey = "SpotmarkCount";
const char* const SizeKey = "Size";
const char* const TotalSizeKey = "TotalSize";
const char* const CameraModelKey = "CameraModel";
const char* const ParentKumiKey = "ParentKumi";
const char* const StateKey = "State";
const char* const ActivityKey = "Activity";
const char* const TitleKey = "Title";
const char* const LocationKey = "Location";
const char* const EquipmentKey = "Equipment";
const char* const RotationKey = "Rotation";
const char* const ChildCountKey = "ChildCount";
const char* const BatchIdKey = "BatchId";
const char* const CreatedAtKey = "CreatedAt";
const char* const UpdatedAtKey = "UpdatedAt";
const char* const SyncStatusKey = "SyncStatus";
// The constant's name differs from its text: the field is RevisionNumber in the class and in the
// JSON.
const char* const VersionKey = "RevisionNumber";
const char* const CameraFirmwareVersionKey = "CameraFirmwareVersion";
const char* const CameraLensModelKey = "CameraLensModel";
const char* const FrameScaleKey = "FrameScale";
const char* const FrameRateKey = "FrameRate";
const char* const BitRateBitsPerSecondKey = "BitRateBitsPerSecondKey";
const char* const PhotoTypeKey = "PhotoType";
const char* const PhotoIntervalKey = "PhotoInterval";
const char* const ExposureSecondsKey = "ExposureSeconds";
const char* const MeteringModeKey = "MeteringMode";
const char* const Mode3DKey = "Mode3D";
const char* const VantelKey = "Vantel";
const char* const CameraRAWKey = "CameraRAW";
const char* const BroadcastRangeKey = "BroadcastRange";
const char* const FieldOfViewKey = "FieldOfView";
const char* const LowLightKey = "LowLight";
const char* const SpanVueKey = "SpanVue";
const char* const VantelSharpnessKey = "VantelSharpness";
const char* const VantelNeutralColorKey = "VantelNeutralColor";
const char* const VantelISOLimitKey = "VantelISOLimit";
const char* const VantelEVCompensationKey = "VantelEVCompensation";
const char* const VantelWhiteBalanceKey = "VantelWhiteBalance";
const char* const HideMediaKey = "HideMedia";
const char* const LatMinKey = "LatMin";
const char* const LatMaxKey = "LatMax";
const char* const LonMinKey = "LonMin";
const char* const LonMaxKey = "LonMax";
const char* const TelemetryKey = "TelemetryMetadata";
const char* const PositionKey = "Position";
const char* const kChangeKUMIArrayKey = "ChangeKUMIs";
const char* const kChangeDateTimeKey = "ChangeDateTime";

// Masks off the flags cJSON keeps above the low byte, which would otherwise make an object look
// like another type. item is read at once and must not be null.
bool isObject(const cJSON* item) {
    return (item->type & 0xFF) == cJSON_Object;
}

}  // namespace

// The order here is not the order in the text, where the position comes before the kumi.
PVSerializableThumbnail::PVSerializableThumbnail(MemberName recordName)
    : SerializableObj(std::move(recordName)),
      mWidth(WidthKey),
      mHeight(HeightKey),
      mUrl(UrlKey),
      mCreationDate(CreationDateKey),
      mKumi(KUMIKey),
      mPosition(PositionKey) {}

// A thumbnail with a width but no URL counts as unset, so it adds no element to a list and no
// "Thumbnail" key to a media record.
bool PVSerializableThumbnail::isSet() const {
    return mUrl.isSet();
}

// The same field list stands in onSerialize, onDeserialize and onWrite. Keep the three alike: a
// field missing from one would be lost on reading, or make the streamed text differ from the tree.
void PVSerializableThumbnail::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName),
                     {&mWidth, &mHeight, &mUrl, &mCreationDate, &mPosition, &mKumi});
}

// Anything but an object leaves the thumbnail untouched, so it stays unset if it was fresh.
void PVSerializableThumbnail::onDeserialize(cJSON* member) {
    if (isObject(member))
        deserializeMembers(member, {&mWidth, &mHeight, &mUrl, &mCreationDate, &mPosition, &mKumi});
}

// Streams the record without building a tree. The key order must equal that of onSerialize,
// because the tests compare both outputs as text.
void PVSerializableThumbnail::onWrite(cJSON_Writer* writer) {
    writeRecord(writer, mValueName, {&mWidth, &mHeight, &mUrl, &mCreationDate, &mPosition, &mKumi});
}

// Binding a field to its key here does not put it in the text; it also has to be listed in
// members().
PVSerializableMedia::PVSerializableMedia(MemberName recordName)
    : SerializableObj(std::move(recordName)),
      Thumbnail(ThumbnailKey),
      Thumbnails(ThumbnailsKey),
      Spotmarks(SpotmarksKey),
      AlternateURLS(AlternateURLSKey),
      RevisionNumber(VersionKey),
      HideMedia(HideMediaKey),
      mWidth(WidthKey),
      mHeight(HeightKey),
      mLocalID(LocalIDKey),
      mUrl(UrlKey),
      mMediaType(MediaTypeKey),
      mSubtype(SubtypeKey),
      mCreationDate(CreationDateKey),
      mImportDate(ImportDateKey),
      mKumi(KUMIKey),
      mDuration(DurationKey),
      mFolder(FolderKey),
      mSpotmarkCount(SpotmarkCountKey),
      mSize(SizeKey),
      mTotalSize(TotalSizeKey),
      mCameraModel(CameraModelKey),
      mParentKumi(ParentKumiKey),
      mState(StateKey),
      mActivity(ActivityKey),
      mTitle(TitleKey),
      mLocation(LocationKey),
      mEquipment(EquipmentKey),
      mRotation(RotationKey),
      mChildCount(ChildCountKey),
      mBatchId(BatchIdKey),
      mCreatedAt(CreatedAtKey),
      mUpdatedAt(UpdatedAtKey),
      mSyncStatus(SyncStatusKey),
      mCameraFirmwareVersion(CameraFirmwareVersionKey),
      mCameraLensModel(CameraLensModelKey),
      mFrameScale(FrameScaleKey),
      mFrameRate(FrameRateKey),
      mBitRate(BitRateBitsPerSecondKey),
      mPhotoType(PhotoTypeKey),
      mPhotoInterval(PhotoIntervalKey),
      mExposureSeconds(ExposureSecondsKey),
      mMeteringMode(MeteringModeKey),
      mMode3D(Mode3DKey),
      mVantel(VantelKey),
      mCameraRAW(CameraRAWKey),
      mBroadcastRange(BroadcastRangeKey),
      mFieldOfView(FieldOfViewKey),
      mLowLight(LowLightKey),
      mSpanVue(SpanVueKey),
      mVantelSharpness(VantelSharpnessKey),
      mVantelNeutralColor(VantelNeutralColorKey),
      mVantelISOLimit(VantelISOLimitKey),
      mVantelEVCompensation(VantelEVCompensationKey),
      mVantelWhiteBalance(VantelWhiteBalanceKey),
      mLatMin(LatMinKey),
      mLatMax(LatMaxKey),
      mLonMin(LonMinKey),
      mLonMax(LonMaxKey),
      mTelemetry(TelemetryKey) {}

// The URL alone decides. A record holding only a kumi is dropped from a message or a list, and its
// neighbours close up without a gap.
bool PVSerializableMedia::isSet() const {
    return mUrl.isSet();
}

// The record's JSON order, for writing and reading alike.
std::array<SerializableObj*, PVSerializableMedia::kMemberCount> PVSerializableMedia::members() {
    // The return type fixes the length at kMemberCount, so a new field needs an entry here and a
    // higher count. Its place matters: the tests expect this exact key order, for instance
    // "Duration" before "Kumi" and "UpdatedAt" before "CreatedAt". The pointers belong to this
    // object and are of no use once it is gone.
    return memberArray(&mWidth,
            &mHeight,
            &mLocalID,
            &mUrl,
            &mMediaType,
            &mSubtype,
            &mCreationDate,
            &mDuration,
            &mKumi,
            &mFolder,
            &mImportDate,
            &mSpotmarkCount,
            &mSize,
            &mTotalSize,
            &mCameraModel,
            &mParentKumi,
            &mState,
            &mActivity,
            &mTitle,
            &mLocation,
            &mEquipment,
            &mRotation,
            &mChildCount,
            &mBatchId,
            &mSyncStatus,
            &mUpdatedAt,
            &mCreatedAt,
            &RevisionNumber,
            &Thumbnail,
            &Spotmarks,
            &AlternateURLS,
            &Thumbnails,
            &mCameraFirmwareVersion,
            &mCameraLensModel,
            &mFrameScale,
            &mFrameRate,
            &mBitRate,
            &mPhotoType,
            &mPhotoInterval,
            &mExposureSeconds,
            &mMeteringMode,
            &mMode3D,
            &mVantel,
            &mCameraRAW,
            &mBroadcastRange,
            &mFieldOfView,
            &mLowLight,
            &mSpanVue,
            &mVantelSharpness,
            &mVantelNeutralColor,
            &mVantelISOLimit,
            &mVantelEVCompensation,
            &mVantelWhiteBalance,
            &HideMedia,
            &mLatMin,
            &mLatMax,
            &mLonMin,
            &mLonMax,
            &mTelemetry);
}

// Creates the record's own object in the parent, then fills it. Unset fields add nothing, so a
// record with just a URL becomes {"Url":"/a"}.
void PVSerializableMedia::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), members());
}

// A list element such as 5 or null still has a record made for it, but nothing is read into it
// here, so that record stays unset.
void PVSerializableMedia::onDeserialize(cJSON* member) {
    if (isObject(member))
        deserializeMembers(member, members());
}

// Takes its order from members() just as the tree does, which keeps the two outputs the same when
// a field is added.
void PVSerializableMedia::onWrite(cJSON_Writer* writer) {
    writeRecord(writer, mValueName, members());
}

// The list is bound first here, yet the date leads in the text.
PVSerializableMediaDateTime::PVSerializableMediaDateTime(MemberName recordName)
    : SerializableObj(std::move(recordName)), ChangeKUMIs(kChangeKUMIArrayKey), mDateTime(kChangeDateTimeKey) {}

// A date without kumis has nothing to apply to, and kumis without a date have no new value, so
// either half alone counts as unset and is not written.
bool PVSerializableMediaDateTime::isSet() const {
    return mDateTime.isSet() && ChangeKUMIs.isSet();
}

// With the date "2024-06-01" and kumis "a" and "b" this gives
// {"ChangeDateTime":"2024-06-01","ChangeKUMIs":["a","b"]}.
void PVSerializableMediaDateTime::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), {&mDateTime, &ChangeKUMIs});
}

// Reads the same two keys back; a value of another type changes neither field.
void PVSerializableMediaDateTime::onDeserialize(cJSON* member) {
    if (isObject(member))
        deserializeMembers(member, {&mDateTime, &ChangeKUMIs});
}

}  // namespace PVMessageBus
