/*
 * Copies, moves and removes files, symbolic links and whole folders, returning 0 or an errno
 * value. Move tries a rename first and, across file systems, falls back to Copy followed by
 * Remove. Copy descends through copyTree, which hands regular files to copyFile, and uses Remove
 * to clear away what a failed copy left. Links inside a tree are handled as items and not
 * followed.
 */
#include "Linux/FileTree.h"

#include "kavro/compat/FileIO.h"
#include "kavro/fileutils/FileResult.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace KavroFileTree {

namespace {

// The listing is complete and the folder closed before the caller acts on it, so Remove can delete
// entries without disturbing a scan. A folder that cannot be opened sets error and gives no names.
std::vector<std::string> entriesOf(const std::string& folder, int& error) {
    std::vector<std::string> names;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) {
        error = errno;
        return names;
    }
    while (struct dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") {
            names.push_back(n);
        }
    }
    closedir(d);
    error = 0;
    return names;
}

int copyFile(const std::string& source, const std::string& destination, const struct stat& st, bool* created) {
    int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    // O_EXCL refuses an existing item, so nothing is overwritten, and mode 0600 keeps the
    // unfinished copy private to its owner.
    int out = open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        const int e = errno;
        close(in);
        return e;
    }
    if (created != nullptr) {
        *created = true;
    }
    int error = 0;
    char buf[65536];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0) {
            break;
        }
        if (!kavro::compat::WriteAll(out, buf, static_cast<size_t>(n))) {
            error = errno != 0 ? errno : EIO;
        }
        if (error != 0) {
            break;
        }
    }
    if (error == 0) {
        // Times are set after the last write, which would change them again. The mask drops the
        // file type from the mode: 0100644 becomes 0644.
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        fchmod(out, st.st_mode & 07777);
        futimens(out, times);
    }
    // A write error may surface only at close; it counts unless an earlier one is held.
    if (close(out) != 0 && error == 0) {
        error = errno;
    }
    close(in);
    return error;
}

// `created` is set once the destination item itself has been made.
int copyTree(const std::string& source, const std::string& destination, bool* created = nullptr) {
    struct stat st {};
    if (lstat(source.c_str(), &st) != 0) {
        return errno;
    }
    if (S_ISLNK(st.st_mode)) {
        // Some file systems report size 0 for a link, hence the fallback length. readlink adds no
        // terminator, so n marks the end.
        std::vector<char> target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
        ssize_t n = readlink(source.c_str(), target.data(), target.size() - 1);
        if (n < 0) {
            return errno;
        }
        if (symlink(std::string(target.data(), static_cast<size_t>(n)).c_str(), destination.c_str()) != 0) {
            return errno;
        }
        if (created != nullptr) {
            *created = true;
        }
        return kFileStatusOk;
    }
    if (S_ISREG(st.st_mode)) {
        return copyFile(source, destination, st, created);
    }
    if (!S_ISDIR(st.st_mode)) {
        return ENOTSUP;
    }
    // The owner can write here while the folder is filled, even if the source is 0555. Its real
    // mode and times follow after the children, as adding entries changes the modification time.
    if (mkdir(destination.c_str(), 0700) != 0) {
        return errno;
    }
    if (created != nullptr) {
        *created = true;
    }
    int error = 0;
    for (const std::string& name : entriesOf(source, error)) {
        error = copyTree(source + "/" + name, destination + "/" + name);
        if (error != 0) {
            return error;
        }
    }
    if (error != 0) {
        return error;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    chmod(destination.c_str(), st.st_mode & 07777);
    utimensat(AT_FDCWD, destination.c_str(), times, AT_SYMLINK_NOFOLLOW);
    return kFileStatusOk;
}

// Compares text only: /a/b is inside /a, but /ab is not, because a slash must follow the prefix.
bool inside(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (folder == "/" || path[folder.size()] == '/');
}

}  // namespace

int Copy(const std::string& source, const std::string& destination) {
    struct stat st {};
    if (source.empty() || destination.empty()) {
        return EINVAL;
    }
    if (lstat(source.c_str(), &st) != 0) {
        return errno;
    }
    if (lstat(destination.c_str(), &st) == 0) {
        return EEXIST;
    }
    // The new folder is made before the source is listed, so a copy into itself would keep finding
    // its own output.
    if (inside(destination, source)) {
        return EINVAL;
    }
    bool created = false;
    const int error = copyTree(source, destination, &created);
    // If the destination was not made by this call, it belongs to someone else and stays.
    if (error != 0 && created) {
        Remove(destination);
    }
    return error;
}

int Move(const std::string& source, const std::string& destination) {
    if (source.empty() || destination.empty()) {
        return EINVAL;
    }
    if (renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE) == 0) {
        return kFileStatusOk;
    }
    int error = errno;
    if (error == EINVAL || error == ENOSYS) {
        // The file system cannot refuse to replace by itself.
        struct stat st {};
        if (lstat(destination.c_str(), &st) == 0) {
            return EEXIST;
        }
        if (rename(source.c_str(), destination.c_str()) == 0) {
            return kFileStatusOk;
        }
        error = errno;
    }
    if (error != EXDEV) {
        return error;
    }
    error = Copy(source, destination);
    // When the source cannot be fully removed, that error is returned and the finished copy
    // remains.
    return error != 0 ? error : Remove(source);
}

int Remove(const std::string& path) {
    struct stat st {};
    if (path.empty()) {
        return EINVAL;
    }
    if (lstat(path.c_str(), &st) != 0) {
        return errno;
    }
    if (!S_ISDIR(st.st_mode)) {
        return unlink(path.c_str()) == 0 ? kFileStatusOk : errno;
    }
    int error = 0;
    for (const std::string& name : entriesOf(path, error)) {
        // Goes on after a failure but keeps the first error, and then leaves the folder itself in
        // place.
        const int e = Remove(path + "/" + name);
        if (e != 0 && error == 0) {
            error = e;
        }
    }
    if (error != 0) {
        return error;
    }
    return rmdir(path.c_str()) == 0 ? 0 : errno;
}

}  // namespace KavroFileTree
