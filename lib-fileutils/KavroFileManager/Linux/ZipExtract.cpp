/*
 * Unpacks an archive entry by entry, working from an open descriptor of the destination folder.
 * Each name is checked as text first, then its folders are opened one at a time without following
 * links, and the data is copied through one shared buffer. An entry that cannot be placed is
 * passed over, while one that breaks during the copy is deleted and ends the extraction. Files
 * finished before that stay in place.
 */
#include "Linux/ZipExtract.h"

#include "kavro/compat/FileIO.h"
#include "kavro/fileutils/KavroFileURL.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace KavroZip {

namespace {

// Both the size of the buffer made in Extract and the limit of each read into it, so the two must
// stay equal.
constexpr size_t kCopyBufferSize = 8192;
constexpr size_t kNameBufferSize = 256;

// A file created below the destination: its descriptor, the descriptor of the
// folder that holds it and its name there.
struct PlacedFile {
    int fd = -1;
    int folder = -1;
    std::string leaf;

    // Closes the descriptors but keeps the file; deleting it takes discard().
    ~PlacedFile() {
        if (fd >= 0)
            close(fd);
        if (folder >= 0)
            close(folder);
    }
    void discard() {
        if (fd >= 0) {
            close(fd);
            // Keeps the destructor from closing the descriptor again. The folder stays open, as
            // unlinkat needs it.
            fd = -1;
            unlinkat(folder, leaf.c_str(), 0);
        }
    }
};

// Creates (or replaces) the file `name` below the folder `root`, walking each
// folder without following symbolic links.
bool place(int root, const std::string& name, PlacedFile& out) {
    const std::vector<std::string> parts = PathComponents(name);
    if (parts.empty()) {
        return false;
    }
    // A duplicate, so that the walk can close each folder it leaves without closing the caller's
    // root.
    int folder = dup(root);
    // Stops before the last component: for "a/b/c.txt" it opens "a" and "b", and "c.txt" is the
    // leaf.
    for (size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
        int next = openat(folder, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(folder);
        folder = next;
    }
    if (folder < 0) {
        return false;
    }
    const std::string& leaf = parts.back();
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    int fd = openat(folder, leaf.c_str(), flags, 0666);
    if (fd < 0 && errno == EEXIST) {
        // An earlier file of that name is replaced, never written through.
        struct stat st {};
        // Only a regular file is removed. A folder or link of that name stays, and the call fails.
        if (fstatat(folder, leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            unlinkat(folder, leaf.c_str(), 0) == 0) {
            fd = openat(folder, leaf.c_str(), flags, 0666);
        }
    }
    if (fd < 0) {
        close(folder);
        return false;
    }
    // Filled in only on success, so after a failure the caller can try another name with the same
    // object.
    out.fd = fd;
    out.folder = folder;
    out.leaf = leaf;
    return true;
}

enum class EntryResult { Written, Skipped, Failed };

// The current entry, opened in the archive, into the destination.
EntryResult extractCurrent(unzFile uf, int root, const std::string& name, char* buffer) {
    PlacedFile file;
    if (!place(root, name, file)) {
        const size_t slash = name.find('/');
        // Any failure leads to one retry without the first folder: "a/b/c.txt" is tried as
        // "b/c.txt", never as "c.txt".
        if (slash == std::string::npos || !place(root, name.substr(slash + 1), file)) {
            unzCloseCurrentFile(uf);
            return EntryResult::Skipped;
        }
    }
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(uf, buffer, kCopyBufferSize);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        if (!kavro::compat::WriteAll(file.fd, buffer, static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    // Closing checks the entry's CRC once it has been read to its end.
    const int closed = unzCloseCurrentFile(uf);
    if (ok && closed != UNZ_OK) {
        ok = false;
    }
    // A late write error can surface at close, so such a file is deleted as well.
    if (ok && close(file.fd) != 0) {
        file.fd = -1;
        unlinkat(file.folder, file.leaf.c_str(), 0);
        return EntryResult::Failed;
    }
    if (ok) {
        // Already closed by the test above, so the destructor must not close it again.
        file.fd = -1;
        return EntryResult::Written;
    }
    file.discard();
    return EntryResult::Failed;
}

}  // namespace

// Judges the text only; links on disk are dealt with when the file is placed. "a/../b" is refused
// although it would end inside, while "a..b" passes, since whole components are compared.
bool IsSafeEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name.find('\\') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        return false;
    }
    for (const std::string& part : PathComponents(name)) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

bool Extract(const std::string& zipPath, const std::string& destination) {
    unzFile uf = unzOpen64(zipPath.c_str());
    if (uf == nullptr) {
        return false;
    }
    std::printf("%s opened\n", zipPath.c_str());
    std::fflush(stdout);
    const int root = open(destination.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    unz_global_info64 global{};
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kCopyBufferSize]);
    // Each test runs only if the one before held. An archive with no entries skips the loop and
    // counts as success.
    bool ok = root >= 0 && buffer != nullptr && unzGetGlobalInfo64(uf, &global) == UNZ_OK;
    for (ZPOS64_T i = 0; ok && i < global.number_entry; ++i) {
        char name[kNameBufferSize];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(uf, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            ok = false;
            break;
        }
        // minizip adds no NUL when the name fills the buffer.
        name[sizeof name - 1] = '\0';
        const std::string entry(name);
        // A name cut short by the buffer, or holding a NUL, is not the
        // name the archive gives.
        const bool whole = info.size_filename < kNameBufferSize && entry.size() == info.size_filename;
        // The name check refuses an empty name, so back() always has a character to read. Folder
        // entries end in "/" and are passed over.
        if (whole && IsSafeEntryName(entry) && entry.back() != '/' &&
            unzOpenCurrentFilePassword(uf, nullptr) == UNZ_OK) {
            if (extractCurrent(uf, root, entry, buffer.get()) == EntryResult::Failed) {
                ok = false;
                break;
            }
        }
        if (i + 1 < global.number_entry && unzGoToNextFile(uf) != UNZ_OK) {
            break;
        }
    }
    // Every way out of the loop comes through here, so the folder and the archive are closed after
    // failures too.
    if (root >= 0) {
        close(root);
    }
    unzClose(uf);
    return ok;
}

}  // namespace KavroZip
