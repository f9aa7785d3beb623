// File operations on locations: listing, creating, testing, copying, moving,
// deleting, moving to the trash, well-known folders, volumes and their space,
// zip listing and extraction. CreateFileManager returns the platform form,
// KavroFileManager_Linux. The manager holds no state; any thread may use it.
//
// Status results (CopyItem, MoveItem, RemoveItem, MoveItemToTrash) are
// kFileStatusOk, the system's error number on failure, or kFileStatusFailed
// when there is none or an argument is not a platform location; the trash
// also kFileStatusNoTrash (all in FileResult.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kavro/fileutils/FileResult.h"
#include "kavro/fileutils/KavroFileURIObj.h"

class KavroFileManager {
public:
    virtual ~KavroFileManager() = default;

    static std::unique_ptr<KavroFileManager> CreateFileManager();

    // The folder's direct entries (hidden ones too), in the order the system
    // lists them. `flag` is left untouched.
    virtual std::vector<KavroFileURIRef> ContentsOfDirectoryAt(const KavroFileURIRef& folder, bool* flag) = 0;
    // Creates the folder and its missing parents.
    virtual bool CreateDirectoryAt(const KavroFileURIRef& folder) = 0;
    // Creates nothing: always false.
    virtual bool CreateFileAt(const KavroFileURIRef& file) = 0;
    // Extracts the files of a zip archive into an existing folder; entries
    // whose names could leave the folder are skipped.
    virtual bool UnzipFileAt(const KavroFileURIRef& zip, const KavroFileURIRef& destination) = 0;
    // The entry names of a zip archive, in archive order (folders with their
    // trailing "/"); empty when it cannot be read.
    virtual std::unique_ptr<std::vector<std::string>> ContentsOfZip(const KavroFileURIRef& zip);
    virtual bool Exists(const KavroFileURIRef& location, bool* isFolder) = 0;
    virtual KavroFileURIRef HomeDirectory() = 0;
    virtual KavroFileURIRef TempDirectory() = 0;
    virtual KavroFileURIRef PicturesDirectory() = 0;
    virtual KavroFileURIRef AppDataLocalDirectory() = 0;
    virtual KavroFileURIRef CertificatesDirectory() = 0;
    virtual KavroFileURIRef FirmwareDirectory() = 0;
    // 0 music, 1 telemetry data, 2 videos; null for any other kind.
    virtual KavroFileURIRef InstallDirectoryFor(int kind) = 0;
    virtual std::string UniqueFileName() = 0;
    virtual bool IsDeletable(const KavroFileURIRef& location) = 0;
    virtual bool IsReadable(const KavroFileURIRef& location) = 0;
    virtual bool IsWritable(const KavroFileURIRef& location) = 0;
    virtual std::vector<KavroFileURIRef> Volumes() = 0;
    virtual bool IsSamePathVolume(const KavroFileURIRef& a, const KavroFileURIRef& b) = 0;
    virtual uint64_t AvailableSpace(const KavroFileURIRef& location) = 0;
    virtual bool VolumeExists(const KavroFileURIRef& location) = 0;
    virtual uint64_t VolumeSize(const KavroFileURIRef& location) = 0;
    // "network", "external" or "boot".
    virtual std::string VolumeDriveType(const KavroFileURIRef& location);
    // Copy and move never replace an existing destination; the destination is
    // the full path of the new item.
    virtual int32_t CopyItem(const KavroFileURIRef& source, const KavroFileURIRef& destination) = 0;
    virtual int32_t MoveItem(const KavroFileURIRef& source, const KavroFileURIRef& destination) = 0;
    virtual int32_t RemoveItem(const KavroFileURIRef& location) = 0;
    // 0, -2 when the item's volume has no trash, else -1.
    virtual int32_t MoveItemToTrash(const KavroFileURIRef& location) = 0;
    // The file's size (0 for a folder or on failure).
    virtual int64_t GetFileSize(const KavroFileURIRef& location) = 0;
};
