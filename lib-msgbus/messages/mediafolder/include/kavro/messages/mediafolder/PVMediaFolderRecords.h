// The records of the media-folder service's messages: one watched folder,
// the list of them, and one file or folder location in its byte form.
//
// Records are value objects of the bus's message model, used by one thread at
// a time; nothing here talks to the bus. A member that is not set is not
// written; an absent, null or wrongly typed key leaves a member as it was.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavro/fileutils/KavroFileURIObj.h"
#include "kavro/msgbus/SerializableObj.h"

// One watched folder in plain form, as callers hand it to the list messages
// and take it from them.
struct _PVWatchInfo {
    int32_t reference = 0;   // the service's number of this watch; names it in a removal
    std::string path;        // the watched folder
    bool connected = false;  // false while the folder cannot be reached
};

namespace PVMessageBus {

// One watched folder, record name "WatchInfo" unless given another. Written
// as "WatchReference", "WatchPath", "WatchConnected"; set when both the
// reference and the path are set (the connected flag does not count).
//
// Copying through the constructor that takes a pointer, and assignment, take
// the record name and the three values and mark all three set, whatever the
// source's flags. The plain copy constructor keeps the flags as they are (a
// list appends such copies).
class PVSerializableWatchInfoData : public SerializableObj {
public:
    explicit PVSerializableWatchInfoData(MemberName recordName = "WatchInfo");
    explicit PVSerializableWatchInfoData(const PVSerializableWatchInfoData* other);
    PVSerializableWatchInfoData(const PVSerializableWatchInfoData& other) = default;
    PVSerializableWatchInfoData& operator=(const PVSerializableWatchInfoData& other);

    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    void SetWatchPath(std::string value) { mWatchPath.setVal(std::move(value)); }
    std::string WatchPath() const { return mWatchPath.getVal(); }
    void SetWatchReferenceNumber(int value) { mWatchReference.setVal(value); }
    int WatchReferenceNumber() const { return mWatchReference.getVal(); }
    void SetWatchConnected(bool value) { mWatchConnected.setVal(value); }
    bool WatchConnected() const { return mWatchConnected.getVal(); }

private:
    std::vector<SerializableObj*> members();

    StringValueObj mWatchPath;
    IntValueObj mWatchReference;
    BoolValueObj mWatchConnected;
};

// A list of watched folders under its key. Writes only the records that are
// set; reads one record per child of its value, appending to what it holds.
class PVSerializableWatchInfoDataArray : public CountedRecordArrayValueObj<PVSerializableWatchInfoData> {
public:
    explicit PVSerializableWatchInfoDataArray(MemberName key)
        : CountedRecordArrayValueObj<PVSerializableWatchInfoData>(std::move(key)) {}

    // Replaces the list with one record per entry, in order (all three members
    // set); an empty list leaves the array unset, so it is not written.
    void SetWatchFolderList(const std::vector<_PVWatchInfo>& list);
    // One entry per record, in order; unset members give 0, "" and false.
    std::vector<_PVWatchInfo> GetWatchFolderList() const;
};

// One file or folder location, record name "ObjURI" unless given another:
// "FileURI" holds the location's bookmark bytes and "ParentURI" those of its
// owning document (empty without one), both as Base64 text. Set when
// "FileURI" is set.
//
// Copying through the constructor that takes a pointer, and assignment from
// another record, take the record name and store the other's location afresh
// (FileURI() then SetFileURI()): a source without a location gives an unset
// record, or leaves the target's location as it was. The plain copy
// constructor copies the bytes and flags as they are.
class PVSerializableFileURIData : public SerializableObj {
public:
    explicit PVSerializableFileURIData(MemberName recordName = "ObjURI");
    explicit PVSerializableFileURIData(const PVSerializableFileURIData* other);
    PVSerializableFileURIData(const PVSerializableFileURIData& other) = default;
    PVSerializableFileURIData& operator=(const PVSerializableFileURIData& other);

    bool isSet() const override;
    void onSerialize(cJSON* parent) override;
    void onDeserialize(cJSON* member) override;

    // Stores the bookmark of the location and of its owning document; an empty
    // pointer changes nothing. A location that cannot be encoded leaves an
    // empty "FileURI", which still counts as set.
    void SetFileURI(std::shared_ptr<KavroFileURIObj> location);
    // The location rebuilt from the stored bytes (with its owning document when
    // "ParentURI" holds any); an empty pointer when "FileURI" holds no buffer.
    // Bytes that do not decode give a location without an address.
    std::shared_ptr<KavroFileURIObj> FileURI() const;

private:
    BinaryDataValueObj mFileURI;
    BinaryDataValueObj mParentURI;
};

}  // namespace PVMessageBus
