/*
 * Moves an item to a trash on its own file system, because the move is a rename and a rename
 * cannot cross file systems. MoveToTrash picks the home trash when the devices match and otherwise
 * asks for a trash at the top of the item's mount. TrashInto then writes the info file first and
 * renames the item second, taking the info file back if the rename fails.
 */
#include "Linux/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "kavro/compat/FileIO.h"
#include "kavro/compat/Folders.h"
#include "kavro/compat/MountInfo.h"
#include "kavro/fileutils/FileResult.h"
#include "kavro/fileutils/KavroFileURL.h"

namespace KavroTrash {

namespace {

// Makes one level only, so the parent must exist. A folder already there is accepted only if it is
// a real folder owned by this user; lstat makes a symbolic link fail the test.
bool privateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid();
}

std::string deletionDate() {
    char text[32] = "";
    time_t now = time(nullptr);
    struct tm local {};
    if (localtime_r(&now, &local) != nullptr) {
        strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    }
    return text;
}

}  // namespace

std::string HomeTrash() {
    return kavro::compat::DataFolder() + "/Trash";
}

std::string VolumeTrash(const std::string& topdir) {
    const std::string uid = std::to_string(getuid());
    const std::string shared = topdir + "/.Trash";
    struct stat st {};
    // For uid 1000 and "/media/usb" this tries "/media/usb/.Trash/1000". The shared folder is
    // never made here; if it is unfit, or the user's folder in it is, "/media/usb/.Trash-1000" is
    // used.
    if (lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const std::string mine = shared + "/" + uid;
        if (privateFolder(mine)) {
            return mine;
        }
    }
    const std::string own = topdir + "/.Trash-" + uid;
    return privateFolder(own) ? own : std::string();
}

int TrashInto(const std::string& path, const std::string& trash, const std::string& topdir) {
    if (!kavro::compat::MakeFolders(trash, 0700) || !privateFolder(trash + "/files") ||
        !privateFolder(trash + "/info")) {
        return kFileStatusFailed;
    }
    std::string recorded = path;
    if (!topdir.empty()) {
        // `path` must lie below `topdir`. With "/media/usb" (10 characters),
        // "/media/usb/docs/a.txt" is cut at 11 to "docs/a.txt". For "/" only the leading slash
        // goes.
        recorded = topdir == "/" ? path.substr(1) : path.substr(topdir.size() + 1);
    }
    const std::string info =
        "[Trash Info]\nPath=" + PercentEncodePath(recorded) + "\nDeletionDate=" + deletionDate() + "\n";
    const std::string base = path.substr(path.rfind('/') + 1);
    for (int n = 1; n < 10000; ++n) {
        // Names tried are "a.txt", "a.txt.2", "a.txt.3" and so on, up to 9999.
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string infoPath = trash + "/info/" + name + ".trashinfo";
        // The info file reserves the name.
        int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return kFileStatusFailed;
        }
        const bool written = kavro::compat::WriteAll(fd, info.data(), info.size());
        if (close(fd) != 0 || !written) {
            unlink(infoPath.c_str());
            return kFileStatusFailed;
        }
        const std::string target = trash + "/files/" + name;
        // files/ may hold an item without an info file, so a reserved name can still be taken. The
        // flag makes the rename fail with EEXIST then, and the next name is tried.
        if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return kFileStatusOk;
        }
        // Saved first, since unlink may change errno.
        const int error = errno;
        unlink(infoPath.c_str());
        if (error != EEXIST) {
            return kFileStatusFailed;
        }
    }
    return kFileStatusFailed;
}

int MoveToTrash(const std::string& path) {
    struct stat item {};
    if (path.empty() || path[0] != '/' || lstat(path.c_str(), &item) != 0) {
        return kFileStatusFailed;
    }
    const std::string home = HomeTrash();
    const std::string dataFolder = kavro::compat::DataFolder();
    // Made before the comparison, as stat needs an existing folder to give its device.
    kavro::compat::MakeFolders(dataFolder, 0700);
    struct stat data {};
    if (stat(dataFolder.c_str(), &data) == 0 && data.st_dev == item.st_dev) {
        return TrashInto(path, home, std::string());
    }
    const std::vector<KavroMountInfo::MountEntry> table = KavroMountInfo::Read();
    const KavroMountInfo::MountEntry* mount = KavroMountInfo::MountFor(table, path);
    // A mount point itself cannot be renamed away.
    if (mount == nullptr || mount->mountPoint == path) {
        return kFileStatusNoTrash;
    }
    // "/" is passed as "" so that the result starts with a single slash. TrashInto below gets the
    // real "/", because "" there means an absolute recorded path.
    const std::string trash = VolumeTrash(mount->mountPoint == "/" ? std::string() : mount->mountPoint);
    if (trash.empty()) {
        return kFileStatusNoTrash;
    }
    return TrashInto(path, trash, mount->mountPoint);
}

}  // namespace KavroTrash
