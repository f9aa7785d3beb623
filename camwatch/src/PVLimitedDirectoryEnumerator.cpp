#include "kavro/camwatch/PVLimitedDirectoryEnumerator.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>

namespace kavro::camwatch {

PVLimitedDirectoryEnumerator::PVLimitedDirectoryEnumerator(const KavroFileURLRef& directory, long depthLimit)
    : depthLimit_(depthLimit) {
    list(directory);
}

PVLimitedDirectoryEnumerator::~PVLimitedDirectoryEnumerator() = default;

void PVLimitedDirectoryEnumerator::resetWithURL(const KavroFileURLRef& directory) {
    list(directory);
    subDirectory_.reset();
    subDirectoryURL_.reset();
}

void PVLimitedDirectoryEnumerator::list(const KavroFileURLRef& directory) {
    currentDirectory_.clear();
    dirEnumerator_ = 0;
    directoryURL_ = directory;
    if (!directory) {
        return;
    }
    const std::string folder = directory->Path();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    const std::string prefix = folder == "/" ? std::string() : folder;
    std::vector<std::pair<std::string, bool>> names;
    while (dirent* d = readdir(dir)) {
        if (d->d_name[0] == '.') {
            continue;  // hidden, and "." and ".."
        }
        // The entry's own kind: a link to a folder is not a folder.
        bool isDirectory = d->d_type == DT_DIR;
        if (d->d_type == DT_UNKNOWN) {
            struct stat st {};
            isDirectory = lstat((prefix + "/" + d->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        names.emplace_back(d->d_name, isDirectory);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    currentDirectory_.reserve(names.size());
    for (const auto& [name, isDirectory] : names) {
        currentDirectory_.push_back(
            Entry{std::make_shared<const KavroFileURL>(prefix + "/" + name, isDirectory), isDirectory});
    }
}

KavroFileURLRef PVLimitedDirectoryEnumerator::nextObject() {
    for (;;) {
        if (subDirectory_) {
            if (KavroFileURLRef file = subDirectory_->nextObject()) {
                return file;
            }
            subDirectory_.reset();
            subDirectoryURL_.reset();
        }
        if (dirEnumerator_ >= currentDirectory_.size()) {
            return nullptr;
        }
        const Entry& entry = currentDirectory_[dirEnumerator_++];
        if (!entry.isDirectory) {
            return entry.url;
        }
        if (depthLimit_ >= 1) {
            subDirectoryURL_ = entry.url;
            subDirectory_ = std::make_unique<PVLimitedDirectoryEnumerator>(entry.url, depthLimit_ - 1);
        }
    }
}

}  // namespace kavro::camwatch
