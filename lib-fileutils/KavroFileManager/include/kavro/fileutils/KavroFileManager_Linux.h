// The Linux file manager: POSIX calls, /proc/self/mountinfo and statvfs for
// volumes, the freedesktop.org trash, minizip for archives, and the
// application bundles of kavro/compat/Bundle.h.
#pragma once

#include "kavro/fileutils/KavroFileManager.h"

class KavroFileManager_Linux : public KavroFileManager {
public:
    std::vector<KavroFileURIRef> ContentsOfDirectoryAt(const KavroFileURIRef& folder, bool* flag) override;
    bool CreateDirectoryAt(const KavroFileURIRef& folder) override;
    bool CreateFileAt(const KavroFileURIRef& file) override;
    bool UnzipFileAt(const KavroFileURIRef& zip, const KavroFileURIRef& destination) override;
    bool Exists(const KavroFileURIRef& location, bool* isFolder) override;
    KavroFileURIRef HomeDirectory() override;
    KavroFileURIRef TempDirectory() override;
    KavroFileURIRef PicturesDirectory() override;
    // ${XDG_DATA_HOME}/<running bundle's identifier, or "com.Kavro.kavroapp">.
    KavroFileURIRef AppDataLocalDirectory() override;
    // The running bundle's resource folder "Certificates" when it holds a
    // ".crt" file.
    KavroFileURIRef CertificatesDirectory() override;
    // "Firmware" in the application group's shared folder, created.
    KavroFileURIRef FirmwareDirectory() override;
    KavroFileURIRef InstallDirectoryFor(int kind) override;
    // A random (version 4) UUID in upper case.
    std::string UniqueFileName() override;
    bool IsDeletable(const KavroFileURIRef& location) override;
    bool IsReadable(const KavroFileURIRef& location) override;
    bool IsWritable(const KavroFileURIRef& location) override;
    std::vector<KavroFileURIRef> Volumes() override;
    bool IsSamePathVolume(const KavroFileURIRef& a, const KavroFileURIRef& b) override;
    uint64_t AvailableSpace(const KavroFileURIRef& location) override;
    bool VolumeExists(const KavroFileURIRef& location) override;
    uint64_t VolumeSize(const KavroFileURIRef& location) override;
    std::string VolumeDriveType(const KavroFileURIRef& location) override;
    int32_t CopyItem(const KavroFileURIRef& source, const KavroFileURIRef& destination) override;
    int32_t MoveItem(const KavroFileURIRef& source, const KavroFileURIRef& destination) override;
    int32_t RemoveItem(const KavroFileURIRef& location) override;
    int32_t MoveItemToTrash(const KavroFileURIRef& location) override;
    int64_t GetFileSize(const KavroFileURIRef& location) override;

    // The path of the bundle with that identifier: the running application's
    // outermost "*.app" folder (or its application root when there is none)
    // or a "*.app" / "*.xpc" bundle anywhere below it; "" when none matches.
    static std::string LinuxAbsolutePathForBundle(const std::string& identifier);
    // The executable of that bundle; "" when there is none.
    static std::string LinuxAbsolutePathForBundleExecutable(const std::string& identifier);
};
