// Files, paths and folders of the telemetry library and the overlay engine,
// over boost filesystem (version 3 path rules). Paths are texts with "/" as
// the separator.
//
// File, Path and Directory are stateless; FileInfo holds one absolute path;
// StreamWriter is an output file stream owned by its holder. Most operations
// write a trace line for an exception passing through them and rethrow it
// unchanged. No locks; FileInfo and StreamWriter are used by one thread at a
// time.
#pragma once

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kavro/telemetry_data/DateTime.h"
#include "kavro/telemetry_data/DirectoryInfo.h"

namespace Kinetra {

class File {
public:
    // Returns: whether anything exists at the path (links count by what they
    // point to); throws when the file system cannot be asked.
    static bool Exists(const std::string& path);
    // Deletes a file or an empty folder; nothing when nothing is there.
    static void Delete(const std::string& path);
    // Copies a file; an existing target fails unless overwrite is set.
    static void Copy(const std::string& source, const std::string& target, bool overwrite);
    // Returns: 1970-01-01 plus the file's last-modification time in whole
    // seconds (not its creation time).
    static std::shared_ptr<DateTime> GetCreationTime(const std::string& path);
};

class Path {
public:
    // Returns: the two joined with at most one added "/"; a second part
    // beginning with "/" is appended, it does not replace the first.
    static std::string Combine(const std::string& first, const std::string& second);
    // Returns: the last element without its last extension.
    static std::string GetFileNameWithoutExtension(const std::string& path);
    // Returns: the folder of the running executable; the empty text when its
    // path does not fit 1,024 bytes.
    static std::string GetExecutableDir();
};

class FileInfo {
public:
    // Stores the absolute form of the path (see DirectoryInfo).
    explicit FileInfo(const std::string& path);
    virtual ~FileInfo() = default;

    // Returns: a new FileInfo for the path.
    static std::shared_ptr<FileInfo> CreateFileInfo(const std::string& path);

    // Returns: the last element, extension included.
    virtual std::string getName();
    // Returns: the name without its extension.
    virtual std::string getNameWithoutExtension();
    // Returns: the stored absolute path.
    virtual std::string getFullName();
    // Returns: the extension with its ".", in its own case; "" when none.
    virtual std::string getExtension();
    // Returns: the parent of the stored path.
    virtual std::string getDirectory();
    // Returns: File::Exists of the stored path.
    virtual bool getExists();

private:
    std::string path_;
};

class Directory {
public:
    // Returns: the regular files (links followed) directly inside the
    // folder whose extension equals the given one exactly (every file for
    // ""), in the file system's order; empty when there is no such folder.
    static std::vector<std::string> GetFiles(const std::string& folder, const std::string& extension);
    // Returns: the folders directly inside the folder, likewise.
    static std::vector<std::string> GetDirectories(const std::string& folder);
    // Makes the last element of the path when nothing is there; a folder
    // already there is fine; anything else throws KTException.
    // Returns: the folder.
    static DirectoryInfo CreateDirectory(const std::string& path);
    // Returns: whether the path names a folder (links followed).
    static bool Exists(const std::string& path);
    // Returns: the process's current folder.
    static std::string GetCurrentDirectory();
};

// A text output file, truncated on opening. A file that cannot be opened
// writes a Debug line and leaves the stream failed; writes then do nothing.
class StreamWriter : public std::ofstream {
public:
    explicit StreamWriter(const std::string& path);
    // Writes the text and one line feed, then flushes.
    void WriteLine(const std::string& text);
};

}  // namespace Kinetra
