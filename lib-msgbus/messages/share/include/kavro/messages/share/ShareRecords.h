// The share service's records: one media item to share and lists of them,
// the status of one item of an upload job and lists of those, and the
// numbers the share messages carry (destinations, visibility, media kinds,
// upload states and failure codes). Values not listed here are the share
// service's and are passed on unchanged: every enumeration has int as its
// underlying type, so that any received number is a valid value.
//
// Records are value objects of the bus's message model: copies keep every
// member with its value and set flag, a record is used by one thread at a
// time, nothing here talks to the bus.
#pragma once

#include <string>
#include <vector>

#include "kavro/msgbus/PVMsgProgress.h"
#include "kavro/msgbus/SerializableObj.h"

namespace PVMessageBus {
namespace ShareService {

// The upload destination. Operations that accept any other value take it as
// every destination.
enum ShareServiceType : int {
    ShareServiceKavro = 0,
    ShareServiceYouTube = 1,
    ShareServiceFacebook = 2,
};

// Visibility of the shared media at the destination.
enum SharingLevel : int {
    SharingLevelPublic = 0,
    SharingLevelFriendsOrUnlisted = 1,
    SharingLevelPrivate = 2,
};

enum MediaType : int {
    MediaTypePhoto = 0,  // also a still
    MediaTypeVideo = 1,
    MediaTypeBurst = 2,
    MediaTypeTimeLapse = 3,
    MediaTypeLoopingVideo = 5,
};

enum MediaSubTypeForDesktop : int {
    MediaSubTypePhoto = 0,  // also a still
    MediaSubTypeVideo = 1,
    MediaSubTypeBurst = 2,
    MediaSubTypeTimeLapse = 3,
    MediaSubTypeClip = 7,
    MediaSubTypeEdit = 8,
    MediaSubTypeExport = 9,
};

// State of an upload job or of one of its items.
enum UploadStatus : int {
    UploadStatusStarted = 1,
    UploadStatusFinished = 2,  // an item in this state counts as a successful upload
    UploadStatusEnded = 3,     // treated like 2 for a job; not a success for an item
    UploadStatusFailed = 4,    // "errorState" holds the failure code
};

// Failure code: 0 is no error; every other code is the share service's and
// marks a failed upload.
enum UploadError : int {
    UploadErrorNone = 0,
};

// The share service's state for one destination; its values are the service's.
enum ShareServiceState : int {};

// One media item to share, record name "mediaInfo". Always set: written as an
// empty object when nothing is set. The keys "telementryJSON" and
// "hasTelementry" are spelled so on the wire.
class MediaInfo : public SerializableObj {
public:
    MediaInfo();

    bool isSet() const override { return true; }
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    // Appends a path and marks "fileName" set.
    void addFile(std::string path);
    // Removes the first path equal to `path` (byte-wise); "fileName" is no
    // longer set, nor written, once the last path is gone.
    void removeFile(const std::string& path);
    unsigned int getNumFiles() const { return static_cast<unsigned int>(mFileNames.size()); }
    // The path at `index`, or "" for an index at or past getNumFiles().
    std::string getFileAtIndex(unsigned int index) const;

    void setKumi(std::string value) { mKumi.setVal(std::move(value)); }
    std::string getKumi() const { return mKumi.getVal(); }
    void setParentKumi(std::string value) { mParentKumi.setVal(std::move(value)); }
    std::string getParentKumi() const { return mParentKumi.getVal(); }
    void setMediaType(MediaType value) { mMediaType.setVal(value); }
    MediaType getMediaType() const { return static_cast<MediaType>(mMediaType.getVal()); }
    void setMediaSubtype(MediaSubTypeForDesktop value) { mMediaSubtype.setVal(value); }
    MediaSubTypeForDesktop getMediaSubtype() const {
        return static_cast<MediaSubTypeForDesktop>(mMediaSubtype.getVal());
    }
    void setRotation(std::string value) { mRotation.setVal(std::move(value)); }
    std::string getRotation() const { return mRotation.getVal(); }
    // The telemetry overlay entry that goes with the item, as JSON text.
    void setTelemetryJSON(std::string value) { mTelemetryJSON.setVal(std::move(value)); }
    std::string TelemetryJSON() const { return mTelemetryJSON.getVal(); }
    void setHasTelemetry(bool value) { mHasTelemetry.setVal(value); }
    bool HasTelemetry() const { return mHasTelemetry.getVal(); }

private:
    std::vector<SerializableObj*> members();

    StringArrayValueObj mFileNames;
    StringValueObj mKumi;
    StringValueObj mParentKumi;
    IntValueObj mMediaType;
    IntValueObj mMediaSubtype;
    StringValueObj mRotation;
    StringValueObj mTelemetryJSON;
    BoolValueObj mHasTelemetry;
};

// A list of media items under its key ("collection" in the collection
// messages); reads one item per child of its value, appending.
class MediaInfoArray : public CountedRecordArrayValueObj<MediaInfo> {
public:
    explicit MediaInfoArray(MemberName key) : CountedRecordArrayValueObj<MediaInfo>(std::move(key)) {}
};

// The status of one item of an upload job, record name "shareItemStatus".
// Written as "uploadStatus", "errorState", "filename", "kumi", "mediaType",
// "mediaSubtype", "url", "hasTelemetry", then the "progress" and
// "transcodeProgress" objects. Set when any member but "mediaSubtype" and
// "hasTelemetry" is set. Here the key is "hasTelemetry", unlike MediaInfo's.
class ShareItemStatus : public SerializableObj {
public:
    ShareItemStatus();

    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    void setUploadStatus(UploadStatus value) { mUploadStatus.setVal(value); }
    UploadStatus getUploadStatus() const { return static_cast<UploadStatus>(mUploadStatus.getVal()); }
    void setUploadErrorState(UploadError value) { mErrorState.setVal(value); }
    UploadError getUploadErrorState() const { return static_cast<UploadError>(mErrorState.getVal()); }
    void setFilename(std::string value) { mFilename.setVal(std::move(value)); }
    std::string getFilename() const { return mFilename.getVal(); }
    void setKumi(std::string value) { mKumi.setVal(std::move(value)); }
    std::string getKumi() const { return mKumi.getVal(); }
    void setMediaType(MediaType value) { mMediaType.setVal(value); }
    MediaType getMediaType() const { return static_cast<MediaType>(mMediaType.getVal()); }
    void setMediaSubtype(MediaSubTypeForDesktop value) { mMediaSubtype.setVal(value); }
    MediaSubTypeForDesktop getMediaSubtype() const {
        return static_cast<MediaSubTypeForDesktop>(mMediaSubtype.getVal());
    }
    void setURL(std::string value) { mURL.setVal(std::move(value)); }
    std::string getURL() const { return mURL.getVal(); }
    void setHasTelemetry(bool value) { mHasTelemetry.setVal(value); }
    bool getHasTelemetry() const { return mHasTelemetry.getVal(); }

    PVMsgProgress progress;           // upload progress of the item
    PVMsgProgress transcodeProgress;  // transcoding progress of the item

private:
    std::vector<SerializableObj*> members();

    IntValueObj mUploadStatus;
    IntValueObj mErrorState;
    StringValueObj mFilename;
    StringValueObj mKumi;
    IntValueObj mMediaType;
    IntValueObj mMediaSubtype;
    StringValueObj mURL;
    BoolValueObj mHasTelemetry;
};

// A list of item states under its key ("shareItemList" in the upload status);
// writes only the items that are set, reads one item per child, appending.
class ShareItemList : public CountedRecordArrayValueObj<ShareItemStatus> {
public:
    explicit ShareItemList(MemberName key) : CountedRecordArrayValueObj<ShareItemStatus>(std::move(key)) {}
};

}  // namespace ShareService
}  // namespace PVMessageBus
