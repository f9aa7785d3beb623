// Yields every file below a folder, descending into subfolders down to a
// depth limit, depth first in name order. Hidden entries (names starting
// with ".") are skipped, folders are never returned, and an entry is a
// folder only when it is one itself: a symbolic link to a folder is
// returned like a file and not followed.
//
// Ownership: the enumerator owns its listings and its child enumerator; it
// holds one listing per level being descended.
// Threading: one thread at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "kavro/fileutils/KavroFileURL.h"

namespace kavro::camwatch {

class PVLimitedDirectoryEnumerator {
public:
    // Lists `directory` now. With depth limit 0 only its own files come out;
    // with n, also those in subfolders down to n levels below it. A folder
    // that cannot be listed yields nothing.
    PVLimitedDirectoryEnumerator(const KavroFileURLRef& directory, long depthLimit);
    ~PVLimitedDirectoryEnumerator();
    PVLimitedDirectoryEnumerator(const PVLimitedDirectoryEnumerator&) = delete;
    PVLimitedDirectoryEnumerator& operator=(const PVLimitedDirectoryEnumerator&) = delete;

    // Restarts on another folder; the depth limit stays.
    void resetWithURL(const KavroFileURLRef& directory);
    // Returns: the next file, or null when all are given out (and on every
    // later call).
    KavroFileURLRef nextObject();

private:
    struct Entry {
        KavroFileURLRef url;
        bool isDirectory;
    };
    void list(const KavroFileURLRef& directory);

    std::vector<Entry> currentDirectory_;
    size_t dirEnumerator_ = 0;
    std::unique_ptr<PVLimitedDirectoryEnumerator> subDirectory_;
    KavroFileURLRef directoryURL_;
    KavroFileURLRef subDirectoryURL_;
    long depthLimit_;
};

}  // namespace kavro::camwatch
