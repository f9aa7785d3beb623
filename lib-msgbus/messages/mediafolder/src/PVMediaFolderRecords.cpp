#include "kavro/messages/mediafolder/PVMediaFolderRecords.h"

#include <climits>
#include <cstdlib>

namespace PVMessageBus {

namespace {

const char* const WatchPathKey = "WatchPath";
const char* const WatchReferenceKey = "WatchReference";
const char* const WatchConnectedKey = "WatchConnected";
const char* const FileURIKey = "FileURI";
const char* const ParentURIKey = "ParentURI";

bool isObject(const cJSON* item) {
    return (item->type & 0xFF) == cJSON_Object;
}

// Replaces the member's bytes with the location's bookmark (an empty buffer
// when it has none) and marks it set. The bookmark buffer is freed here.
void storeBookmark(BinaryDataValueObj& member, const KavroFileURIObj* location) {
    unsigned long length = 0;
    void* bytes = location ? location->EncodeURI(&length) : nullptr;
    // A fresh member first: storing no bytes into an existing buffer would
    // keep the old ones.
    member = BinaryDataValueObj(member.ValueName());
    if (bytes && length > 0 && length <= static_cast<unsigned long>(INT_MAX))
        member.setData(static_cast<const uint8_t*>(bytes), static_cast<int>(length));
    else
        member.setData(nullptr, 0);
    std::free(bytes);
}

}  // namespace

// -------------------------------------------------------------- watch info

PVSerializableWatchInfoData::PVSerializableWatchInfoData(MemberName recordName)
    : SerializableObj(std::move(recordName)),
      mWatchPath(WatchPathKey),
      mWatchReference(WatchReferenceKey),
      mWatchConnected(WatchConnectedKey) {}

PVSerializableWatchInfoData::PVSerializableWatchInfoData(const PVSerializableWatchInfoData* other)
    : PVSerializableWatchInfoData() {
    if (other)
        *this = *other;
}

PVSerializableWatchInfoData& PVSerializableWatchInfoData::operator=(const PVSerializableWatchInfoData& other) {
    mValueName = other.mValueName;
    mWatchPath.setVal(other.WatchPath());
    mWatchReference.setVal(other.WatchReferenceNumber());
    mWatchConnected.setVal(other.WatchConnected());
    return *this;
}

bool PVSerializableWatchInfoData::isSet() const {
    return mWatchReference.isSet() && mWatchPath.isSet();
}

std::vector<SerializableObj*> PVSerializableWatchInfoData::members() {
    return {&mWatchReference, &mWatchPath, &mWatchConnected};
}

void PVSerializableWatchInfoData::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), members());
}

void PVSerializableWatchInfoData::onDeserialize(cJSON* member) {
    if (isObject(member))
        deserializeMembers(member, members());
}

void PVSerializableWatchInfoDataArray::SetWatchFolderList(const std::vector<_PVWatchInfo>& list) {
    mValue.clear();
    mIsSet = false;
    for (const _PVWatchInfo& entry : list) {
        PVSerializableWatchInfoData record;
        record.SetWatchPath(entry.path);
        record.SetWatchReferenceNumber(entry.reference);
        record.SetWatchConnected(entry.connected);
        push_back(record);
    }
}

std::vector<_PVWatchInfo> PVSerializableWatchInfoDataArray::GetWatchFolderList() const {
    std::vector<_PVWatchInfo> list;
    for (const PVSerializableWatchInfoData& record : mValue)
        list.push_back({record.WatchReferenceNumber(), record.WatchPath(), record.WatchConnected()});
    return list;
}

// ------------------------------------------------------------ file location

PVSerializableFileURIData::PVSerializableFileURIData(MemberName recordName)
    : SerializableObj(std::move(recordName)), mFileURI(FileURIKey), mParentURI(ParentURIKey) {}

PVSerializableFileURIData::PVSerializableFileURIData(const PVSerializableFileURIData* other)
    : PVSerializableFileURIData() {
    if (other) {
        mValueName = other->mValueName;
        SetFileURI(other->FileURI());
    }
}

PVSerializableFileURIData& PVSerializableFileURIData::operator=(const PVSerializableFileURIData& other) {
    if (this != &other) {
        mValueName = other.mValueName;
        SetFileURI(other.FileURI());
    }
    return *this;
}

bool PVSerializableFileURIData::isSet() const {
    return mFileURI.isSet();
}

void PVSerializableFileURIData::onSerialize(cJSON* parent) {
    serializeMembers(addRecordObject(parent, mValueName), {&mFileURI, &mParentURI});
}

void PVSerializableFileURIData::onDeserialize(cJSON* member) {
    if (isObject(member))
        deserializeMembers(member, {&mFileURI, &mParentURI});
}

void PVSerializableFileURIData::SetFileURI(std::shared_ptr<KavroFileURIObj> location) {
    if (!location)
        return;
    storeBookmark(mFileURI, location.get());
    storeBookmark(mParentURI, location->OwningDocument().get());
}

std::shared_ptr<KavroFileURIObj> PVSerializableFileURIData::FileURI() const {
    bool stale = false;
    std::shared_ptr<KavroFileURIObj> owner;
    const BinaryData* parent = mParentURI.getVal();
    if (parent && parent->getSize() > 0)
        owner = KavroFileURIObj::CreateKavroFileURI(parent->getData(), parent->getSize(), &stale, nullptr);
    const BinaryData* file = mFileURI.getVal();
    if (!file)
        return nullptr;
    return KavroFileURIObj::CreateKavroFileURI(file->getData(), static_cast<unsigned long>(file->getSize()), &stale,
                                               owner);
}

}  // namespace PVMessageBus
