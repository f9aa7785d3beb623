#include "kavro/messages/share/ShareRecords.h"

namespace PVMessageBus {
namespace ShareService {

namespace {

const char* const MediaInfoKey = "mediaInfo";
const char* const FileNameKey = "fileName";
const char* const KumiKey = "kumi";
const char* const ParentKumiKey = "parentKumi";
const char* const MediaTypeKey = "mediaType";
const char* const MediaSubtypeKey = "mediaSubtype";
const char* const RotationKey = "rotation";
const char* const TelemetryJSONKey = "telementryJSON";
const char* const HasTelemetryKey = "hasTelementry";

const char* const kShareItemStatusKey = "shareItemStatus";
const char* const kProgress = "progress";
const char* const kTranscodeProgress = "transcodeProgress";
const char* const kUploadStatusKey = "uploadStatus";
const char* const kUploadErrorStateKey = "errorState";
const char* const kFilenameKey = "filename";
const char* const kURLKey = "url";
const char* const kHasTelemetry = "hasTelemetry";

bool isObject(const cJSON* item) {
    return (item->type & 0xFF) == cJSON_Object;
}

}  // namespace

MediaInfo::MediaInfo()
    : SerializableObj(MediaInfoKey),
      mFileNames(FileNameKey),
      mKumi(KumiKey),
      mParentKumi(ParentKumiKey),
      mMediaType(MediaTypeKey),
      mMediaSubtype(MediaSubtypeKey),
      mRotation(RotationKey),
      mTelemetryJSON(TelemetryJSONKey),
      mHasTelemetry(HasTelemetryKey) {}

std::vector<SerializableObj*> MediaInfo::members() {
    return {&mFileNames,    &mKumi,     &mParentKumi,    &mMediaType,
            &mMediaSubtype, &mRotation, &mTelemetryJSON, &mHasTelemetry};
}

void MediaInfo::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), members());
}

void MediaInfo::onDeserialize(cJSON* member) {
    if (isObject(member))
        deserializeMembers(member, members());
}

void MediaInfo::addFile(std::string path) {
    mFileNames.push_back(std::move(path));
}

void MediaInfo::removeFile(const std::string& path) {
    const size_t before = mFileNames.size();
    mFileNames.remove_val(path);
    // The list keeps its set flag through remove_val: a list emptied here is
    // made anew, unset, so that it is not written as an empty array.
    if (mFileNames.size() < before && mFileNames.size() == 0)
        mFileNames = StringArrayValueObj(FileNameKey);
}

std::string MediaInfo::getFileAtIndex(unsigned int index) const {
    return index < mFileNames.size() ? mFileNames[index] : std::string();
}

ShareItemStatus::ShareItemStatus()
    : SerializableObj(kShareItemStatusKey),
      progress(kProgress),
      transcodeProgress(kTranscodeProgress),
      mUploadStatus(kUploadStatusKey),
      mErrorState(kUploadErrorStateKey),
      mFilename(kFilenameKey),
      mKumi(KumiKey),
      mMediaType(MediaTypeKey),
      mMediaSubtype(MediaSubtypeKey),
      mURL(kURLKey),
      mHasTelemetry(kHasTelemetry) {}

bool ShareItemStatus::isSet() const {
    return mURL.isSet() || mFilename.isSet() || mKumi.isSet() || mMediaType.isSet() || mUploadStatus.isSet() ||
           mErrorState.isSet() || progress.isSet() || transcodeProgress.isSet();
}

std::vector<SerializableObj*> ShareItemStatus::members() {
    return {&mUploadStatus, &mErrorState, &mFilename,     &mKumi,    &mMediaType,
            &mMediaSubtype, &mURL,        &mHasTelemetry, &progress, &transcodeProgress};
}

void ShareItemStatus::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), members());
}

void ShareItemStatus::onDeserialize(cJSON* member) {
    if (isObject(member))
        deserializeMembers(member, members());
}

}  // namespace ShareService
}  // namespace PVMessageBus
