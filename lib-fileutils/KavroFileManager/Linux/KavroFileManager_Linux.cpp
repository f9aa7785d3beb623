/*
 * Carries out file operations on locations by turning each one into a path string and handing it
 * to POSIX calls or to the tree, trash, zip, mount and bundle helpers. Most methods accept only a
 * platform location that has a URL, while a few take the path of any location. An empty path
 * stands for "no usable location", and each method turns it into its own failure value before a
 * system call sees it. Paths found on the way become locations again through one helper, where an
 * empty path gives null. The methods keep nothing between calls, so they need no order.
 */
#include "kavro/fileutils/KavroFileManager_Linux.h"

#include <dirent.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>

#include "Linux/FileTree.h"
#include "Linux/Trash.h"
#include "Linux/ZipExtract.h"
#include "kavro/compat/Bundle.h"
#include "kavro/compat/Folders.h"
#include "kavro/compat/MountInfo.h"
#include "kavro/fileutils/KavroFileURI_LinuxObj.h"

namespace {

// Serves twice: as the data folder's name when the running bundle has no identifier, and as the
// bundle looked up for telemetry data.
constexpr const char* kDefaultBundleId = "com.Kavro.kavroapp";
constexpr const char* kAppGroupId = "Q4K8M2X7TB.com.Kavro.desktop-suite";

// The system log of the process: standard error.
void platformLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The line end is added here, so format strings are passed without one.
void platformLog(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}

// The path of a location of this platform that has a URL; "" otherwise.
std::string platformPath(const KavroFileURIRef& location) {
    // A cast of a null pointer gives null, so a missing location and one of another kind both end
    // as "".
    auto* loc = dynamic_cast<KavroFileURI_LinuxObj*>(location.get());
    KavroFileURLRef url = loc != nullptr ? loc->URL() : nullptr;
    return url ? url->Path() : std::string();
}

// The path of any location; "" for none.
std::string anyPath(const KavroFileURIRef& location) {
    return location ? location->Path() : std::string();
}

// Null for an empty path, so a folder lookup that yields "" reaches the caller as null, not as a
// location without a path.
KavroFileURIRef locationOf(const std::string& path) {
    if (path.empty()) {
        return nullptr;
    }
    return KavroFileURIObj::CreateKavroFileURI(path, nullptr);
}

// The path with symbolic links and "." / ".." resolved, when it exists.
std::string canonical(const std::string& path) {
    // With a null buffer realpath allocates the result, which must be freed here once it is
    // copied. It fails for a path that does not exist, and the result is then "".
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return std::string();
    }
    std::string out = real;
    std::free(real);
    return out;
}

// Errors of the status operations: kFileStatusOk, the error number, or
// kFileStatusFailed for none.
int32_t status(int error) {
    // ENOENT (2) stays 2 and 0 stays 0, but a negative value such as -5 becomes -1, so it cannot
    // be mistaken for another negative status such as kFileStatusNoTrash (-2).
    return error == 0 ? kFileStatusOk : (error > 0 ? error : kFileStatusFailed);
}

}  // namespace

std::vector<KavroFileURIRef> KavroFileManager_Linux::ContentsOfDirectoryAt(const KavroFileURIRef& folder, bool*) {
    std::vector<KavroFileURIRef> out;
    const std::string path = platformPath(folder);
    DIR* d = path.empty() ? nullptr : opendir(path.c_str());
    // A folder that cannot be opened gives the same empty list as a folder without entries.
    if (d == nullptr) {
        return out;
    }
    while (struct dirent* e = readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            // The system gives bare names, so the folder's path is put in front to make each entry
            // usable by itself.
            out.push_back(locationOf(path + "/" + e->d_name));
        }
    }
    closedir(d);
    return out;
}

bool KavroFileManager_Linux::CreateDirectoryAt(const KavroFileURIRef& folder) {
    const std::string path = platformPath(folder);
    return !path.empty() && kavro::compat::MakeFolders(path, 0777);
}

bool KavroFileManager_Linux::CreateFileAt(const KavroFileURIRef&) {
    return false;
}

bool KavroFileManager_Linux::UnzipFileAt(const KavroFileURIRef& zip, const KavroFileURIRef& destination) {
    // Both ends may be any kind of location here, unlike in the copy and move methods. The
    // destination must already exist, since the extraction opens it and does not make it.
    const std::string zipPath = anyPath(zip);
    const std::string destPath = anyPath(destination);
    if (zipPath.empty() || destPath.empty()) {
        return false;
    }
    return KavroZip::Extract(zipPath, destPath);
}

bool KavroFileManager_Linux::Exists(const KavroFileURIRef& location, bool* isFolder) {
    // Cleared before any test, so each failing return leaves false behind. Callers that do not
    // need the answer may pass null.
    if (isFolder != nullptr) {
        *isFolder = false;
    }
    const std::string path = platformPath(location);
    struct stat st {};
    // stat follows symbolic links: a link to a folder counts as a folder, and a link whose target
    // is gone does not exist.
    if (path.empty() || stat(path.c_str(), &st) != 0) {
        return false;
    }
    if (isFolder != nullptr) {
        *isFolder = S_ISDIR(st.st_mode);
    }
    return true;
}

KavroFileURIRef KavroFileManager_Linux::HomeDirectory() {
    return locationOf(kavro::compat::HomeFolder());
}

KavroFileURIRef KavroFileManager_Linux::TempDirectory() {
    return locationOf(kavro::compat::TempFolder());
}

KavroFileURIRef KavroFileManager_Linux::PicturesDirectory() {
    return locationOf(kavro::compat::PicturesFolder());
}

KavroFileURIRef KavroFileManager_Linux::AppDataLocalDirectory() {
    std::string id = kavro::compat::MainBundle().identifier;
    if (id.empty()) {
        id = kDefaultBundleId;
    }
    return locationOf(kavro::compat::AppDataFolder(id));
}

KavroFileURIRef KavroFileManager_Linux::CertificatesDirectory() {
    const std::string folder = kavro::compat::MainBundle().resources + "/Certificates";
    std::error_code error;
    // With the error argument a missing or unreadable folder gives an empty range instead of an
    // exception, so the result is null.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        const size_t dot = name.rfind('.');
        // The last dot decides: "root.crt" matches at dot 4, "root.crt.bak" ends in ".bak" and
        // does not. A file named just ".crt" is ruled out by dot > 0, and the comparison is
        // case-sensitive.
        if (dot != std::string::npos && dot > 0 && name.compare(dot, std::string::npos, ".crt") == 0) {
            return locationOf(folder);
        }
    }
    return nullptr;
}

KavroFileURIRef KavroFileManager_Linux::FirmwareDirectory() {
    const std::string folder = kavro::compat::AppGroupFolder(kAppGroupId) + "/Firmware";
    // Null when the folder cannot be made, so callers get a location only after the folder was
    // made or found.
    return kavro::compat::MakeFolders(folder, 0700) ? locationOf(folder) : nullptr;
}

KavroFileURIRef KavroFileManager_Linux::InstallDirectoryFor(int kind) {
    // The music and video paths are built without checking that they exist. Telemetry data comes
    // from the bundle with the default identifier, which need not be the running one, and is null
    // when that bundle is not found or cannot be opened.
    switch (kind) {
        case 0:
            return locationOf(kavro::compat::MainBundle().resources + "/Music");
        case 1: {
            const std::string app = LinuxAbsolutePathForBundle(kDefaultBundleId);
            std::optional<kavro::compat::BundleInfo> b = app.empty() ? std::nullopt : kavro::compat::OpenBundle(app);
            return b ? locationOf(b->resources + "/telemetrydata") : nullptr;
        }
        case 2:
            return locationOf(kavro::compat::MainBundle().resources + "/Videos");
        default:
            return nullptr;
    }
}

std::string KavroFileManager_Linux::UniqueFileName() {
    unsigned char b[16];
    size_t got = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop asks
    // again for the remaining bytes at the position reached.
    while (got < sizeof b) {
        ssize_t n = getrandom(b + got, sizeof b - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    // Sets the version: 0x7A becomes 0x0A, then 0x4A, so the third group starts with 4.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    // Sets the variant in the top two bits: 0xFF becomes 0x3F, then 0xBF, so the fourth group
    // starts with 8, 9, A or B.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    // 32 digits, 4 hyphens and the closing NUL.
    char text[37];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b[0], b[1],
                  b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

bool KavroFileManager_Linux::IsDeletable(const KavroFileURIRef& location) {
    const std::string path = anyPath(location);
    struct stat item {};
    // lstat looks at a link itself, because deleting a link leaves its target alone. A broken link
    // can therefore be deletable.
    if (path.empty() || lstat(path.c_str(), &item) != 0) {
        return false;
    }
    const size_t slash = path.rfind('/');
    // Deleting changes the parent folder, so its permissions count, not the item's: "/a/b.txt"
    // gives "/a", "/b.txt" gives "/", and "b.txt" gives ".".
    const std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    struct stat folder {};
    if (access(parent.c_str(), W_OK | X_OK) != 0 || stat(parent.c_str(), &folder) != 0) {
        return false;
    }
    // In a sticky folder only the owners (or root) may delete.
    const uid_t me = geteuid();
    return (folder.st_mode & S_ISVTX) == 0 || me == 0 || item.st_uid == me || folder.st_uid == me;
}

bool KavroFileManager_Linux::IsReadable(const KavroFileURIRef& location) {
    const std::string path = anyPath(location);
    return !path.empty() && access(path.c_str(), R_OK) == 0;
}

bool KavroFileManager_Linux::IsWritable(const KavroFileURIRef& location) {
    // An item that does not exist is not writable, even where it could be created.
    const std::string path = anyPath(location);
    return !path.empty() && access(path.c_str(), W_OK) == 0;
}

std::vector<KavroFileURIRef> KavroFileManager_Linux::Volumes() {
    std::vector<KavroFileURIRef> out;
    std::set<std::string> seen;
    for (const KavroMountInfo::MountEntry& e : KavroMountInfo::Read()) {
        // Several mounts can share one mount point, and only the first is listed. Pseudo file
        // systems are dropped before the set is touched, so they do not hide a real one mounted at
        // the same point.
        if (!KavroMountInfo::IsPseudoFileSystem(e.fsType) && seen.insert(e.mountPoint).second) {
            out.push_back(locationOf(e.mountPoint));
        }
    }
    return out;
}

// Compares the device numbers of the two items. Both must exist, and links are followed, so a link
// counts for the volume of its target.
bool KavroFileManager_Linux::IsSamePathVolume(const KavroFileURIRef& a, const KavroFileURIRef& b) {
    const std::string pa = platformPath(a);
    const std::string pb = platformPath(b);
    struct stat sa {};
    struct stat sb {};
    return !pa.empty() && !pb.empty() && stat(pa.c_str(), &sa) == 0 && stat(pb.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev;
}

uint64_t KavroFileManager_Linux::AvailableSpace(const KavroFileURIRef& location) {
    const std::string path = platformPath(location);
    if (path.empty()) {
        return 0;
    }
    struct statvfs vfs {};
    if (statvfs(path.c_str(), &vfs) != 0) {
        platformLog("AvailableSpace: %s: %s", path.c_str(), std::strerror(errno));
        return 0;
    }
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. The cast comes first so that the product is formed in 64 bits. A full
    // volume also gives 0, but only a failed statvfs is logged.
    return static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
}

bool KavroFileManager_Linux::VolumeExists(const KavroFileURIRef& location) {
    // Links are resolved first, so that a link into another volume is judged by the path of its
    // target.
    const std::string path = canonical(platformPath(location));
    if (path.empty()) {
        return false;
    }
    // Held in a local, not a temporary, so that a pointer into the table stays valid while it is
    // used.
    const std::vector<KavroMountInfo::MountEntry> table = KavroMountInfo::Read();
    const KavroMountInfo::MountEntry* mount = KavroMountInfo::MountFor(table, path);
    struct stat st {};
    return mount != nullptr && stat(mount->mountPoint.c_str(), &st) == 0;
}

uint64_t KavroFileManager_Linux::VolumeSize(const KavroFileURIRef& location) {
    const std::string path = platformPath(location);
    struct statvfs vfs {};
    if (path.empty() || statvfs(path.c_str(), &vfs) != 0) {
        return 0;
    }
    // All blocks, including those reserved for root, so this can exceed what AvailableSpace
    // reports on an empty volume.
    return static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
}

std::string KavroFileManager_Linux::VolumeDriveType(const KavroFileURIRef& location) {
    const std::string path = canonical(platformPath(location));
    if (path.empty()) {
        // Also the answer for a path that cannot be resolved.
        return "boot";
    }
    return KavroMountInfo::DriveType(KavroMountInfo::Read(), path);
}

int32_t KavroFileManager_Linux::CopyItem(const KavroFileURIRef& source, const KavroFileURIRef& destination) {
    const std::string from = platformPath(source);
    const std::string to = platformPath(destination);
    if (from.empty() || to.empty()) {
        return kFileStatusFailed;
    }
    return status(KavroFileTree::Copy(from, to));
}

int32_t KavroFileManager_Linux::MoveItem(const KavroFileURIRef& source, const KavroFileURIRef& destination) {
    const std::string from = platformPath(source);
    const std::string to = platformPath(destination);
    if (from.empty() || to.empty()) {
        return kFileStatusFailed;
    }
    return status(KavroFileTree::Move(from, to));
}

int32_t KavroFileManager_Linux::RemoveItem(const KavroFileURIRef& location) {
    const std::string path = platformPath(location);
    if (path.empty()) {
        return kFileStatusFailed;
    }
    return status(KavroFileTree::Remove(path));
}

int32_t KavroFileManager_Linux::MoveItemToTrash(const KavroFileURIRef& location) {
    const std::string path = platformPath(location);
    // Not passed through status(): the trash already returns status codes, and its -2 for "no
    // trash" would be turned into -1.
    return path.empty() ? kFileStatusFailed : KavroTrash::MoveToTrash(path);
}

int64_t KavroFileManager_Linux::GetFileSize(const KavroFileURIRef& location) {
    const std::string path = platformPath(location);
    struct stat st {};
    // Links are followed, so a link gives the size of its target. An empty file also gives 0, and
    // Exists tells it from a missing one.
    if (path.empty() || stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return 0;
    }
    return static_cast<int64_t>(st.st_size);
}

std::string KavroFileManager_Linux::LinuxAbsolutePathForBundle(const std::string& identifier) {
    return kavro::compat::FindBundle(identifier);
}

std::string KavroFileManager_Linux::LinuxAbsolutePathForBundleExecutable(const std::string& identifier) {
    const std::string path = kavro::compat::FindBundle(identifier);
    if (path.empty()) {
        return std::string();
    }
    const std::string executable = kavro::compat::FindBundleExecutable(identifier);
    // An unknown bundle returns "" silently above. A bundle that is found but has no executable is
    // logged, and the result is "" too.
    if (executable.empty()) {
        platformLog("Failed to find executable for bundlePath %s", path.c_str());
    }
    return executable;
}
