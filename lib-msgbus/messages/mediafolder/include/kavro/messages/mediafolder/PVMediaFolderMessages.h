// The media-folder service's messages: the watch list asked for and
// reported, watching a folder and ending a watch, and indexing a folder with
// its start, progress and end reports. The service also reports on
// "kavro/mediafolder/status/ready", which carries no message of these.
//
// A message is built, published and destroyed by its sender's thread; a
// received one is read on the receiving client's event thread. Unset members
// are not written; an absent, null or wrongly typed key leaves a member as it
// was; a "msgGUID" other than the class identity is refused.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kavro/messages/mediafolder/PVMediaFolderRecords.h"
#include "kavro/msgbus/PVMsgBase.h"

namespace PVMessageBus {
namespace MediaFolderService {

// Asks for the watch list, on "kavro/mediafolder/command/getWatchList". Sent
// with an empty list, it carries the header alone.
class PVWatchFolderListMsg : public PVMsgBase {
public:
    PVWatchFolderListMsg();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::vector<_PVWatchInfo> GetWatchFolderList() const { return mFolders.GetWatchFolderList(); }
    void SetWatchFolderList(const std::vector<_PVWatchInfo>& list) { mFolders.SetWatchFolderList(list); }

private:
    PVSerializableWatchInfoDataArray mFolders;  // "folders"
};

// Every watched folder, on "kavro/mediafolder/status/folderList".
class PVWatchFolderListResponseMsg : public PVMsgBase {
public:
    PVWatchFolderListResponseMsg();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::vector<_PVWatchInfo> GetWatchFolderList() const { return mFolders.GetWatchFolderList(); }
    void SetWatchFolderList(const std::vector<_PVWatchInfo>& list) { mFolders.SetWatchFolderList(list); }

private:
    PVSerializableWatchInfoDataArray mFolders;  // "folders"
};

// Watch a folder, on "kavro/mediafolder/command/addWatch".
class PVAddWatchFolderMsg : public PVMsgBase {
public:
    PVAddWatchFolderMsg();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    // Empty when the text carried no "watchURI".
    std::shared_ptr<KavroFileURIObj> GetWatchFolder() const { return mWatchURI.FileURI(); }
    void SetWatchFolder(std::shared_ptr<KavroFileURIObj> folder) { mWatchURI.SetFileURI(std::move(folder)); }

private:
    PVSerializableFileURIData mWatchURI;  // "watchURI"
};

// Stop a watch, named by the reference number the list reported, on
// "kavro/mediafolder/command/deleteWatch".
class PVDeleteWatchFolderMsg : public PVMsgBase {
public:
    PVDeleteWatchFolderMsg();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    unsigned int GetWatchReferenceNumber() const { return static_cast<unsigned int>(mReference.getVal()); }
    void SetWatchReferenceNumber(unsigned int value) { mReference.setVal(static_cast<int>(value)); }

private:
    IntValueObj mReference;  // "watchReference"
};

// Index a folder, on "kavro/mediafolder/command/indexFolder".
// "preventZeroAlert" is false and set from construction, so always written.
class PVIndexFolderMsg : public PVMsgBase {
public:
    PVIndexFolderMsg();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    std::shared_ptr<KavroFileURIObj> GetIndexFolder() const { return mFolder.FileURI(); }
    void SetIndexFolder(std::shared_ptr<KavroFileURIObj> folder) { mFolder.SetFileURI(std::move(folder)); }
    // True asks that no alert be raised when the indexing finds nothing.
    bool GetPreventZeroIndexResultAlert() const { return mPreventAlert.getVal(); }
    void SetPreventZeroIndexResultAlert(bool value) { mPreventAlert.setVal(value); }

private:
    PVSerializableFileURIData mFolder;  // "folder"
    BoolValueObj mPreventAlert;         // "preventZeroAlert"
};

// Indexing of a folder has begun, on "kavro/mediafolder/status/indexStart":
// the request's members under its own identity.
class PVIndexFolderStartMsg : public PVIndexFolderMsg {
public:
    std::string GetMsgGuid() override;
    std::string Topic() override;
};

// Progress of the running indexing in percent, on
// "kavro/mediafolder/status/indexProgress".
class PVIndexFolderProgressMsg : public PVMsgBase {
public:
    PVIndexFolderProgressMsg();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    unsigned int GetProgressPercent() const { return static_cast<unsigned int>(mProgress.getVal()); }
    void SetProgressPercent(unsigned int value) { mProgress.setVal(static_cast<int>(value)); }

private:
    IntValueObj mProgress;  // "indexFolderProgress"
};

// Indexing has ended, on "kavro/mediafolder/status/indexFinished".
// "preventZeroAlert" as in the request: false and set from construction.
class PVIndexFolderFinishMsg : public PVMsgBase {
public:
    PVIndexFolderFinishMsg();
    std::string GetMsgGuid() override;
    std::string Topic() override;
    void SerializeUniqueFields(void* jsonObject) override;
    void DeserializeUniqueFields(void* jsonObject) override;

    // The count the service reports for the finished indexing.
    unsigned int GetFolderCount() const { return static_cast<unsigned int>(mFolderCount.getVal()); }
    void SetFolderCount(unsigned int value) { mFolderCount.setVal(static_cast<int>(value)); }
    std::shared_ptr<KavroFileURIObj> GetFolderURI() const { return mFolderURI.FileURI(); }
    void SetFolderURI(std::shared_ptr<KavroFileURIObj> folder) { mFolderURI.SetFileURI(std::move(folder)); }
    bool GetPreventZeroIndexResultAlert() const { return mPreventAlert.getVal(); }
    void SetPreventZeroIndexResultAlert(bool value) { mPreventAlert.setVal(value); }

private:
    IntValueObj mFolderCount;              // "folderCount"
    PVSerializableFileURIData mFolderURI;  // "folderURI"
    BoolValueObj mPreventAlert;            // "preventZeroAlert"
};

}  // namespace MediaFolderService
}  // namespace PVMessageBus
