// Extraction of a zip archive into a folder, through minizip.
#pragma once

#include <string>

namespace KavroZip {

// Writes every file entry of the archive into `destination` (an existing
// folder). No folders are made: an entry whose folders do not exist is
// retried once with its first folder name dropped, so "dir/a.txt" lands as
// "a.txt"; entries that still cannot be placed are left out.
//
// Entries that could leave the destination (absolute names, ".." components,
// backslashes, NUL bytes, names longer than 255 bytes) are skipped. Files are
// opened relative to the destination without following symbolic links, and
// the process's current folder is never changed.
//
// False when the archive cannot be opened or read, the destination cannot be
// opened, memory runs out, or an entry cannot be read or written whole (its
// partial file is deleted).
bool Extract(const std::string& zipPath, const std::string& destination);

// True for an entry name that stays inside the destination folder.
bool IsSafeEntryName(const std::string& name);

}  // namespace KavroZip
