/*
 * Wraps Boost.Filesystem calls behind small path, file and folder classes. Most operations run
 * inside LogAndRethrow, which receives the method name and line. FileInfo and DirectoryInfo fix an
 * absolute path when they are built, so a later change of the current folder does not move them.
 * Folder listings share List, and their results are joined by Path::Combine, so they keep the form
 * of the folder path that was passed in.
 */
#include "kavro/telemetry_data/FileSystem.h"

#include <unistd.h>

#include <boost/filesystem.hpp>

#include "kavro/telemetry_data/KTException.h"
#include "kavro/telemetry_data/Trace.h"

namespace Kinetra {

namespace fs = boost::filesystem;

namespace {

// The absolute form: the current folder joined with a relative path, with
// no normalisation.
std::string AbsolutePath(const std::string& path) {
    return fs::absolute(fs::path(path)).string();
}

// The entries directly inside a folder whose followed type passes `take`,
// joined to the folder path. An entry whose followed type cannot be read (a
// dangling link, a link loop, a link into a folder without access) is left
// out, so that one bad link does not hide the rest of the folder.
template <typename Take>
std::vector<std::string> List(const std::string& folder, Take take) {
    std::vector<std::string> found;
    // A missing folder, or a path that is a file, gives an empty list and not an error.
    if (!fs::is_directory(folder)) {
        return found;
    }
    // The iterator promises no order, so a caller that needs sorted names must sort them.
    for (fs::directory_iterator it(folder), end; it != end; ++it) {
        boost::system::error_code error;
        const fs::file_status status = it->status(error);
        if (!error && take(status, it->path())) {
            // A relative folder gives relative results: "data" and "data/" both yield
            // "data/a.txt".
            found.push_back(Path::Combine(folder, it->path().filename().string()));
        }
    }
    return found;
}

}  // namespace

// ---- DirectoryInfo

DirectoryInfo::DirectoryInfo(const std::string& path) : path_(AbsolutePath(path)) {}

std::string DirectoryInfo::getName() const {
    return fs::path(path_).filename().string();
}

// ---- File

bool File::Exists(const std::string& path) {
    // True for folders as well as files.
    return LogAndRethrow("Exists", __LINE__, [&] { return fs::exists(path); });
}

void File::Delete(const std::string& path) {
    LogAndRethrow("Delete", __LINE__, [&] {
        // Deleting a path that does not exist is not an error.
        if (fs::exists(path)) {
            fs::remove(path);
        }
    });
}

void File::Copy(const std::string& source, const std::string& target, bool overwrite) {
    LogAndRethrow("Copy", __LINE__, [&] {
        // Without overwrite, an existing target makes the copy throw.
        fs::copy_file(source, target, overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none);
    });
}

std::shared_ptr<DateTime> File::GetCreationTime(const std::string& path) {
    // The value is the time of the last write, in whole seconds since the epoch.
    return std::make_shared<DateTimeImpl>(static_cast<std::int64_t>(fs::last_write_time(path)));
}

// ---- Path

std::string Path::Combine(const std::string& first, const std::string& second) {
    return LogAndRethrow("Combine", __LINE__, [&] {
        // An empty second part returns the first unchanged, with no slash added.
        if (second.empty()) {
            return first;
        }
        std::string joined = first;
        // A leading slash in the second part does not replace the first: "a" and "/b" give "a/b",
        // and "a/" and "/b" give "a//b".
        if (second[0] != '/' && !first.empty() && first.back() != '/') {
            joined += '/';
        }
        return joined + second;
    });
}

std::string Path::GetFileNameWithoutExtension(const std::string& path) {
    // Only the last extension is removed, so "run.tar.gz" gives "run.tar".
    return LogAndRethrow("GetFileNameWithoutExtension", __LINE__, [&] { return fs::path(path).stem().string(); });
}

std::string Path::GetExecutableDir() {
    char buffer[1024] = {};
    // readlink writes no terminating zero, so the returned length delimits the text.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // A result that fills the buffer may have been cut short, so it is treated like a failure and
    // gives an empty string.
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return std::string();
    }
    return fs::path(std::string(buffer, static_cast<std::size_t>(length))).parent_path().string();
}

// ---- FileInfo

FileInfo::FileInfo(const std::string& path) : path_(AbsolutePath(path)) {}

std::shared_ptr<FileInfo> FileInfo::CreateFileInfo(const std::string& path) {
    return std::make_shared<FileInfo>(path);
}

std::string FileInfo::getName() {
    return LogAndRethrow("getName", __LINE__, [&] { return fs::path(path_).filename().string(); });
}

std::string FileInfo::getNameWithoutExtension() {
    return LogAndRethrow("getNameWithoutExtension", __LINE__, [&] {
        const std::string name = fs::path(path_).filename().string();
        // The extension includes its dot: "lap.gpx" has 7 characters and ".gpx" has 4, which
        // leaves "lap".
        return name.substr(0, name.size() - getExtension().size());
    });
}

std::string FileInfo::getFullName() {
    return LogAndRethrow("getFullName", __LINE__, [&] { return path_; });
}

std::string FileInfo::getExtension() {
    return LogAndRethrow("getExtension", __LINE__, [&] { return fs::path(path_).extension().string(); });
}

std::string FileInfo::getDirectory() {
    return LogAndRethrow("getDirectory", __LINE__, [&] { return fs::path(path_).parent_path().string(); });
}

bool FileInfo::getExists() {
    return File::Exists(path_);
}

// ---- Directory

std::vector<std::string> Directory::GetFiles(const std::string& folder, const std::string& extension) {
    return LogAndRethrow("GetFiles", __LINE__, [&] {
        return List(folder, [&](const fs::file_status& status, const fs::path& entry) {
            // The extension is compared with its dot and with case, so ".gpx" does not match
            // "A.GPX". An empty extension takes every regular file.
            return fs::is_regular_file(status) && (extension.empty() || entry.extension().string() == extension);
        });
    });
}

std::vector<std::string> Directory::GetDirectories(const std::string& folder) {
    return LogAndRethrow("GetDirectories", __LINE__, [&] {
        return List(folder, [](const fs::file_status& status, const fs::path&) { return fs::is_directory(status); });
    });
}

DirectoryInfo Directory::CreateDirectory(const std::string& path) {
    return LogAndRethrow("CreateDirectory", __LINE__, [&] {
        DirectoryInfo info(path);
        if (!fs::exists(path)) {
            // Creates the last level only; a missing parent makes it throw. A folder that already
            // exists is accepted.
            fs::create_directory(path);
        } else if (!fs::is_directory(path)) {
            throw KTException("Failed to create directory '" + path + "': File exists at that path.");
        }
        return info;
    });
}

bool Directory::Exists(const std::string& path) {
    return LogAndRethrow("Exists", __LINE__, [&] { return fs::is_directory(path); });
}

std::string Directory::GetCurrentDirectory() {
    return LogAndRethrow("GetCurrentDirectory", __LINE__, [&] { return fs::current_path().string(); });
}

// ---- StreamWriter

StreamWriter::StreamWriter(const std::string& path) : std::ofstream(path, std::ios::out | std::ios::trunc) {
    // A failed open does not throw, so the caller must test the stream; writes to a failed stream
    // do nothing.
    if (fail()) {
        Debug::WriteLine("Error opening file " + path);
    }
}

void StreamWriter::WriteLine(const std::string& text) {
    write(text.data(), static_cast<std::streamsize>(text.size()));
    put('\n');
    // Flushing after each line hands it to the system at once, so a later crash of the process
    // does not lose it.
    flush();
}

}  // namespace Kinetra
