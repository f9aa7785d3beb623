// The device service's offload and delete messages: the progress of
// cataloguing a device's media, the commands that start and cancel an
// offload or a deletion, and their progress and completion events. The
// plug-ins' device proxy sends the commands and receives every event.
//
// Counts of the int64 members go out and come back as unsigned 64-bit
// values. "ErrorCode" holds 0 or a DeviceServiceError.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavro/messages/device/PVDeviceServiceMsg.h"

namespace PVMessageBus {
namespace DeviceService {

// On "kavro/device/event/enumerationProgress": how far cataloguing has come.
// Written "DeleteCount", "DeviceId", "MediaBytes", "MediaCount",
// "TotalBytes", "TotalItems".
class PVEnumerationProgressMsg : public PVDeviceServiceMsg {
public:
    PVEnumerationProgressMsg();

    uint64_t GetDeleteCount() const { return static_cast<uint64_t>(mDeleteCount.getVal()); }
    void SetDeleteCount(uint64_t value) { mDeleteCount.setVal(static_cast<int64_t>(value)); }
    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    uint64_t GetMediaBytes() const { return static_cast<uint64_t>(mMediaBytes.getVal()); }
    void SetMediaBytes(uint64_t value) { mMediaBytes.setVal(static_cast<int64_t>(value)); }
    uint64_t GetMediaCount() const { return static_cast<uint64_t>(mMediaCount.getVal()); }
    void SetMediaCount(uint64_t value) { mMediaCount.setVal(static_cast<int64_t>(value)); }
    uint64_t GetTotalBytes() const { return static_cast<uint64_t>(mTotalBytes.getVal()); }
    void SetTotalBytes(uint64_t value) { mTotalBytes.setVal(static_cast<int64_t>(value)); }
    uint64_t GetTotalItems() const { return static_cast<uint64_t>(mTotalItems.getVal()); }
    void SetTotalItems(uint64_t value) { mTotalItems.setVal(static_cast<int64_t>(value)); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
    Int64ValueObj mDeleteCount;
    Int64ValueObj mMediaBytes;
    Int64ValueObj mMediaCount;
    Int64ValueObj mTotalBytes;
    Int64ValueObj mTotalItems;
};

// On "kavro/device/command/offload": offload the device's media.
class PVOffloadAllMsg : public PVDeviceIdMsg {
public:
    PVOffloadAllMsg();
};

// On "kavro/device/command/offloadCancelled": stop the device's offload.
class PVOffloadCancelledMsg : public PVDeviceIdMsg {
public:
    PVOffloadCancelledMsg();
};

// On "kavro/device/command/deleteMedia": delete the offloaded media from the
// device. Its identity is the offload-complete event's,
// "Device::PVOffloadCompleteMsg"; the two are told apart by their topics.
class PVDeleteAllMsg : public PVDeviceIdMsg {
public:
    PVDeleteAllMsg();
};

// On "kavro/device/command/deleteMediaCancelled": stop the device's deletion.
class PVDeleteCancelledMsg : public PVDeviceIdMsg {
public:
    PVDeleteCancelledMsg();
};

// Progress of an offload or a deletion: "DeviceId", "FileNumber",
// "TotalFiles", "ProgressPercent" (0 to 100).
class PVDeviceWorkProgressMsg : public PVDeviceServiceMsg {
public:
    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    int GetFileNumber() const { return mFileNumber.getVal(); }
    void SetFileNumber(int value) { mFileNumber.setVal(value); }
    int GetTotalFiles() const { return mTotalFiles.getVal(); }
    void SetTotalFiles(int value) { mTotalFiles.setVal(value); }
    int GetProgressPercent() const { return mProgressPercent.getVal(); }
    void SetProgressPercent(int value) { mProgressPercent.setVal(value); }

protected:
    PVDeviceWorkProgressMsg(const char* guid, const char* topic);
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
    IntValueObj mFileNumber;
    IntValueObj mTotalFiles;
    IntValueObj mProgressPercent;
};

// On "kavro/device/event/offloadProgress".
class PVOffloadProgressMsg : public PVDeviceWorkProgressMsg {
public:
    PVOffloadProgressMsg();
};

// On "kavro/device/event/deleteProgress".
class PVDeleteProgressMsg : public PVDeviceWorkProgressMsg {
public:
    PVDeleteProgressMsg();
};

// On "kavro/device/event/offloadFinished": the offload ended, completely or
// not. Written "DeviceId", "FilesOffloaded", "FilesRemainingorOffload" (so
// spelled), "FilesRemainingForDelete", "ErrorCode", "ErrorFiles".
class PVOffloadCompleteMsg : public PVDeviceServiceMsg {
public:
    PVOffloadCompleteMsg();

    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    uint64_t GetFilesOffloadedCount() const { return static_cast<uint64_t>(mFilesOffloaded.getVal()); }
    void SetFilesOffloadedCount(uint64_t value) { mFilesOffloaded.setVal(static_cast<int64_t>(value)); }
    uint64_t GetFilesRemainingForOffloadCount() const {
        return static_cast<uint64_t>(mFilesRemainingForOffload.getVal());
    }
    void SetFilesRemainingForOffloadCount(uint64_t value) {
        mFilesRemainingForOffload.setVal(static_cast<int64_t>(value));
    }
    uint64_t GetFilesRemainingForDeleteCount() const {
        return static_cast<uint64_t>(mFilesRemainingForDelete.getVal());
    }
    void SetFilesRemainingForDeleteCount(uint64_t value) {
        mFilesRemainingForDelete.setVal(static_cast<int64_t>(value));
    }
    unsigned int GetErrorCode() const { return static_cast<unsigned int>(mErrorCode.getVal()); }
    void SetErrorCode(unsigned int value) { mErrorCode.setVal(static_cast<int>(value)); }
    // Names of the media that failed to offload, in the order added.
    std::vector<std::string> GetErrorFiles() const { return mErrorFiles.getVal(); }
    void AddErrorFile(std::string name) { mErrorFiles.push_back(std::move(name)); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
    Int64ValueObj mFilesOffloaded;
    Int64ValueObj mFilesRemainingForOffload;
    Int64ValueObj mFilesRemainingForDelete;
    IntValueObj mErrorCode;
    StringArrayValueObj mErrorFiles;
};

// On "kavro/device/event/deleteFinished": the deletion ended. Written
// "DeviceId", "TotalFiles" (the files deleted), "FilesForImport",
// "FilesForDelete", "ErrorCode". The mass-storage use ("UsedMB") is held
// but never written or read.
class PVDeleteCompletedMsg : public PVDeviceServiceMsg {
public:
    PVDeleteCompletedMsg();

    std::string GetDeviceId() const { return mDeviceId.getVal(); }
    void SetDeviceId(std::string value) { mDeviceId.setVal(std::move(value)); }
    unsigned int GetTotalFiles() const { return static_cast<unsigned int>(mTotalFiles.getVal()); }
    void SetTotalFiles(unsigned int value) { mTotalFiles.setVal(static_cast<int>(value)); }
    int GetFilesForImport() const { return mFilesForImport.getVal(); }
    void SetFilesForImport(int value) { mFilesForImport.setVal(value); }
    int GetFilesForDelete() const { return mFilesForDelete.getVal(); }
    void SetFilesForDelete(int value) { mFilesForDelete.setVal(value); }
    // Megabytes, held as a double and truncated toward zero (see
    // unsignedCountFromDouble).
    uint64_t GetMassStorageUsed() const;
    void SetMassStorageUsed(uint64_t megabytes) { mUsedMB.setVal(static_cast<double>(megabytes)); }
    unsigned int GetErrorCode() const { return static_cast<unsigned int>(mErrorCode.getVal()); }
    void SetErrorCode(unsigned int value) { mErrorCode.setVal(static_cast<int>(value)); }

protected:
    std::vector<SerializableObj*> members() override;

private:
    StringValueObj mDeviceId;
    IntValueObj mTotalFiles;
    IntValueObj mFilesForImport;
    IntValueObj mFilesForDelete;
    FloatingPtValueObj mUsedMB;
    IntValueObj mErrorCode;
};

}  // namespace DeviceService
}  // namespace PVMessageBus
