/*
 * Offers Linux system services: wall-clock time and sleeping, core count and memory use, the OS
 * version, and work on files and folders. The methods keep no state between calls; they use system
 * calls or the helpers in the unnamed namespace and answer with an error code or a bool. A version
 * check runs from two system files through OsReleaseVersionId and ParseVersionText to a
 * part-by-part comparison. Folder work rests on ListFolder, which SumFolder and CollectFiles call
 * at each level of their recursion. The choice between stat and lstat decides how links are
 * treated, so the two are not interchangeable.
 */
#include "kavro/player/SXMediaPlayerOSUtilities.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <system_error>

#include "kavro/kcore/kcore_msgq.h"

namespace E = SXMediaPlayerError;
namespace fs = std::filesystem;
using Utils = SXMediaPlayerOSUtilities;

namespace {

void SleepFor(uint64_t microseconds) {
    // Holds the request and, after an interruption, the time still to go, so a retry does not
    // start over. 1500000 microseconds become 1 second and 500000000 nanoseconds.
    struct timespec left;
    left.tv_sec = static_cast<time_t>(microseconds / 1000000);
    left.tv_nsec = static_cast<long>(microseconds % 1000000) * 1000;
    // Sleep the whole time even when a signal interrupts.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The leading decimal digits of a text as a number (0 when there are none),
// as a version part is read.
unsigned LeadingNumber(const std::string& text) {
    unsigned long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + static_cast<unsigned>(c - '0');
        // Checked after each digit, so value is at most 0xFFFFFFFF before the next multiplication
        // and cannot overflow 64 bits. Larger numbers saturate instead of wrapping.
        if (value > 0xFFFFFFFFull)
            return 0xFFFFFFFFu;
    }
    return static_cast<unsigned>(value);
}

// Keeps empty parts and always returns at least one: "12.11" gives "12" and "11", "12" gives one
// part, and "" gives one empty part. Callers rely on this to index the first part and to detect a
// missing separator by the count.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

// The value of VERSION_ID in an os-release file, without quotes; empty
// when missing.
std::string OsReleaseVersionId(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 11, "VERSION_ID=") != 0)
            continue;
        std::string value = line.substr(11);
        // The size test keeps a lone quote character from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

// A file that cannot be opened gives an empty string, the same as an empty first line.
std::string FirstLine(const std::string& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string LowerCase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The extension of a path's last component (after its last "."), empty when
// it has none; a leading dot of a hidden name is no extension.
std::string ExtensionOf(const std::string& path) {
    // The folder part is cut off first, so a dot in a folder name does not count: "a.d/file" has
    // no extension, "a/b.tar.gz" has "gz", and "name." has none.
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return {};
    return name.substr(dot + 1);
}

// Lists the names in a folder, without "." and "..". Returns false when the
// folder cannot be opened.
bool ListFolder(const std::string& path, std::vector<std::string>* names) {
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    while (struct dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..")
            names->push_back(std::move(name));
    }
    closedir(dir);
    return true;
}

// Adds a slash only when the folder does not end in one: "/" and "a" give "/a", "x" and "a" give
// "x/a".
std::string Join(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Sums the entry sizes of everything below a folder. Links are counted with
// their own size and never followed, so a link to a parent cannot loop.
// Returns false when a folder cannot be listed.
bool SumFolder(const std::string& folder, uint64_t* total) {
    std::vector<std::string> names;
    if (!ListFolder(folder, &names))
        return false;
    for (const std::string& name : names) {
        std::string path = Join(folder, name);
        struct stat st;
        // An entry that cannot be examined, for instance because it vanished after the listing, is
        // left out of the sum and does not fail it.
        if (lstat(path.c_str(), &st) != 0)
            continue;
        *total += static_cast<uint64_t>(st.st_size);
        // A sub-folder adds its own entry size as well as its contents; the top folder's own entry
        // is not counted. After a failure the total holds a partial sum.
        if (S_ISDIR(st.st_mode) && !SumFolder(path, total))
            return false;
    }
    return true;
}

// Appends the wanted files below a folder in enumeration order (each
// folder's items, a sub-folder's contents right after it). A link to a
// folder is neither listed nor entered; a folder that cannot be listed is
// skipped. Returns false when an item's kind cannot be read.
bool CollectFiles(const std::string& folder, const std::vector<std::string>& wanted, std::vector<std::string>* files) {
    std::vector<std::string> names;
    if (!ListFolder(folder, &names))
        return true;
    for (const std::string& name : names) {
        std::string path = Join(folder, name);
        struct stat st;
        if (lstat(path.c_str(), &st) != 0)
            return false;
        if (S_ISDIR(st.st_mode)) {
            if (!CollectFiles(path, wanted, files))
                return false;
            continue;
        }
        struct stat target;
        // lstat reports the link itself, so a second look with stat is needed to see whether it
        // leads to a folder. A broken link fails that stat and is treated like a file.
        if (S_ISLNK(st.st_mode) && stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
            continue;
        // An empty list means no filter, so files without an extension are taken too.
        if (wanted.empty()) {
            files->push_back(path);
            continue;
        }
        std::string extension = LowerCase(ExtensionOf(path));
        for (const std::string& w : wanted) {
            if (w == extension) {
                files->push_back(path);
                break;
            }
        }
    }
    return true;
}

}  // namespace

// Microseconds since the Unix epoch, from the wall clock, so setting the system clock moves this
// value.
E::Type Utils::GetTime(Time* t) {
    if (!t)
        return E::ERROR_INVALID_ARG;
    struct timeval now;
    gettimeofday(&now, nullptr);
    *t = static_cast<Time>(now.tv_sec) * 1000000u + static_cast<Time>(now.tv_usec);
    return E::ERROR_OKAY;
}

// The smaller time is taken from the larger, so the result is a distance and the order of a and b
// does not matter.
E::Type Utils::GetTimeDelta(const Time* a, const Time* b, Time* d) {
    if (!a || !b || !d)
        return E::ERROR_INVALID_ARG;
    *d = *a > *b ? *a - *b : *b - *a;
    return E::ERROR_OKAY;
}

E::Type Utils::GetTimeDelta(const Time* start, Time* d) {
    if (!start || !d)
        return E::ERROR_INVALID_ARG;
    Time now = 0;
    GetTime(&now);
    return GetTimeDelta(&now, start, d);
}

E::Type Utils::Sleep(const Time* t) {
    if (!t)
        return E::ERROR_INVALID_ARG;
    // Keeps the low 32 bits, so one call sleeps at most 4294967295 microseconds, about 71.6
    // minutes. The two methods below pass their 64-bit value on without this mask.
    SleepFor(*t & 0xFFFFFFFFu);
    return E::ERROR_OKAY;
}

E::Type Utils::SleepMilliseconds(uint64_t ms) {
    SleepFor(ms * 1000);
    return E::ERROR_OKAY;
}

E::Type Utils::SleepMicroseconds(uint64_t us) {
    SleepFor(us);
    return E::ERROR_OKAY;
}

// Splits a time in microseconds into hours, minutes and seconds, and null outputs are skipped.
// 7384000000 is 7384 seconds: 2 hours, then x is 184, which gives 3 minutes and 4 seconds. Hours
// do not wrap at 24.
E::Type Utils::GetWallClockDecomposition(const Time* t, unsigned* h, unsigned* m, unsigned* s) {
    if (!t)
        return E::ERROR_INVALID_ARG;
    const Time x = (*t / 1000000u) % 3600u;
    if (h)
        *h = static_cast<unsigned>(*t / 3600000000ull);
    if (m)
        *m = static_cast<unsigned>(x / 60);
    if (s)
        *s = static_cast<unsigned>(x % 60);
    return E::ERROR_OKAY;
}

E::Type Utils::GetNumberOfRealCoresOnHostMachine(unsigned* n) {
    if (!n)
        return E::ERROR_INVALID_ARG;
    // A count of zero or less is answered as 0 with ERROR_OKAY, so a caller that divides by the
    // count must check for 0.
    int cores = kcore_cpuid_physical_cores();
    *n = cores > 0 ? static_cast<unsigned>(cores) : 0;
    return E::ERROR_OKAY;
}

E::Type Utils::GetCurrentMemoryUsage(unsigned* resident, unsigned* virtualSize) {
    unsigned long long sizePages = 0, residentPages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return E::ERROR_OP_FAILED;
    // The first two fields of statm are the total and the resident size, both in pages, in the
    // opposite order to this method's parameters. They are multiplied by the page size below to
    // get bytes.
    int read = std::fscanf(f, "%llu %llu", &sizePages, &residentPages);
    std::fclose(f);
    long page = sysconf(_SC_PAGESIZE);
    if (read != 2 || page <= 0)
        return E::ERROR_OP_FAILED;
    if (resident)
        *resident = static_cast<unsigned>(residentPages * static_cast<unsigned long long>(page));
    if (virtualSize)
        *virtualSize = static_cast<unsigned>(sizePages * static_cast<unsigned long long>(page));
    return E::ERROR_OKAY;
}

// Needs at least two parts: "12.11" gives 12, 11 and 0, while "12" fails and leaves the outputs
// untouched. A part without leading digits reads as 0, and parts after the third are ignored.
E::Type Utils::ParseVersionText(const std::string& text, unsigned* major, unsigned* minor, unsigned* patch) {
    std::vector<std::string> parts = Split(text, '.');
    if (parts.size() < 2)
        return E::ERROR_OP_FAILED;
    if (major)
        *major = LeadingNumber(parts[0]);
    if (minor)
        *minor = LeadingNumber(parts[1]);
    if (patch)
        *patch = parts.size() > 2 ? LeadingNumber(parts[2]) : 0;
    return E::ERROR_OKAY;
}

E::Type Utils::GetOSVersionFromFiles(const std::string& osRelease, const std::string& debianVersion, unsigned* major,
                                     unsigned* minor, unsigned* patch) {
    std::string version = OsReleaseVersionId(osRelease);
    if (!version.empty() && version.find('.') == std::string::npos) {
        // Debian names only the major version there; its point release is
        // in the Debian version file ("12.11").
        std::string point = FirstLine(debianVersion);
        // With "12" from os-release, "12.11" is taken. The number test rejects "120.1", which the
        // prefix test alone would accept, and a text without a dot is not used.
        if (Split(point, '.').size() >= 2 && LeadingNumber(point) == LeadingNumber(version) &&
            point.compare(0, version.size(), version) == 0)
            version = point;
    }
    return ParseVersionText(version, major, minor, patch);
}

E::Type Utils::GetOSVersion(unsigned* major, unsigned* minor, unsigned* patch) {
    return GetOSVersionFromFiles("/etc/os-release", "/etc/debian_version", major, minor, patch);
}

bool Utils::OSVersionMeetsMinimumVersionRequirement(unsigned major, unsigned minor, unsigned patch) {
    unsigned have[3];
    // An unreadable version counts as not meeting any requirement. The array is read only after
    // success, when all three parts have been written.
    if (GetOSVersion(&have[0], &have[1], &have[2]) != E::ERROR_OKAY)
        return false;
    const unsigned want[3] = {major, minor, patch};
    for (int i = 0; i < 3; ++i) {
        // The first differing part decides: 12.11.0 against a wanted 12.9.5 passes on 11 over 9,
        // and the patch is not compared. Equal versions pass.
        if (have[i] != want[i])
            return have[i] > want[i];
    }
    return true;
}

bool Utils::OSVersionMeetsMinimumVersionRequirement(const OSVersionInformation& version) {
    return OSVersionMeetsMinimumVersionRequirement(version.major, version.minor, version.patch);
}

E::Type Utils::AddDirectory(const std::string& path, bool withIntermediates) {
    std::error_code ec;
    if (withIntermediates) {
        fs::create_directories(path, ec);
        // create_directories accepts a folder that already exists, so this branch succeeds for
        // one, whereas the plain mkdir below fails.
        if (!ec && fs::is_directory(path, ec))
            return E::ERROR_OKAY;
        return E::ERROR_OP_FAILED;
    }
    return mkdir(path.c_str(), 0777) == 0 ? E::ERROR_OKAY : E::ERROR_OP_FAILED;
}

E::Type Utils::DeleteDiskItem(const std::string& path) {
    std::error_code ec;
    // remove_all removes links themselves and never enters them.
    std::uintmax_t removed = fs::remove_all(path, ec);
    // remove_all reports a missing path as 0 removed items without an error, so the count is
    // tested to make that a failure.
    return !ec && removed > 0 && removed != static_cast<std::uintmax_t>(-1) ? E::ERROR_OKAY : E::ERROR_OP_FAILED;
}

bool Utils::DiskItemExists(const std::string& path, SXMediaPlayerEnums::DiskItemType* type) {
    struct stat st;
    // stat follows links, so a link takes the type of its target and a broken link counts as
    // missing.
    if (stat(path.c_str(), &st) != 0) {
        if (type)
            *type = SXMediaPlayerEnums::DISKITEM_NONE;
        return false;
    }
    if (type) {
        *type = S_ISDIR(st.st_mode)   ? SXMediaPlayerEnums::DISKITEM_DIRECTORY
                : S_ISREG(st.st_mode) ? SXMediaPlayerEnums::DISKITEM_FILE
                                      : SXMediaPlayerEnums::DISKITEM_OTHER;
    }
    return true;
}

bool Utils::IsRegularFile(const std::string& path) {
    SXMediaPlayerEnums::DiskItemType type = SXMediaPlayerEnums::DISKITEM_NONE;
    return DiskItemExists(path, &type) && type == SXMediaPlayerEnums::DISKITEM_FILE;
}

// Measures the item itself without following a link, so a link is answered with ERROR_INVALID_ARG.
// An empty file is a failure, but an empty folder gives 0 with ERROR_OKAY. The output is written
// only on success.
E::Type Utils::GetDiskItemSize(const std::string& path, uint64_t* bytes) {
    if (!bytes)
        return E::ERROR_INVALID_ARG;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return E::ERROR_OP_FAILED;
    if (S_ISREG(st.st_mode)) {
        if (st.st_size == 0)
            return E::ERROR_OP_FAILED;
        *bytes = static_cast<uint64_t>(st.st_size);
        return E::ERROR_OKAY;
    }
    if (!S_ISDIR(st.st_mode))
        return E::ERROR_INVALID_ARG;
    uint64_t total = 0;
    if (!SumFolder(path, &total))
        return E::ERROR_INVALID_ARG;
    *bytes = total;
    return E::ERROR_OKAY;
}

E::Type Utils::GetAvailableSpaceOnVolume(const std::string& path, uint64_t* bytes) {
    if (!bytes)
        return E::ERROR_INVALID_ARG;
    struct statvfs vfs;
    if (statvfs(path.c_str(), &vfs) != 0)
        return E::ERROR_OP_FAILED;
    // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Both are
    // widened first so that the product is formed in 64 bits. A full volume is reported as a
    // failure, not as 0 bytes.
    uint64_t available = static_cast<uint64_t>(vfs.f_bavail) * static_cast<uint64_t>(vfs.f_frsize);
    if (available == 0)
        return E::ERROR_OP_FAILED;
    *bytes = available;
    return E::ERROR_OKAY;
}

E::Type Utils::SetFileModifiedTimeToPresent(const std::string& path) {
    struct timespec times[2];
    // The access time stays as it is; only the modification time is set. With these special
    // nanosecond values the seconds are ignored.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_nsec = UTIME_NOW;
    times[0].tv_sec = times[1].tv_sec = 0;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
    return E::ERROR_OKAY;
}

E::Type Utils::GetDirectoryWithOldestModifiedFileDate(const std::string& path, std::string* oldest) {
    if (!oldest)
        return E::ERROR_INVALID_ARG;
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return E::ERROR_OP_FAILED;
    std::vector<std::string> names;
    if (!S_ISDIR(st.st_mode) || !ListFolder(path, &names) || names.empty())
        return E::ERROR_INVALID_ARG;
    bool found = false;
    struct timespec best = {};
    std::string winner;
    for (const std::string& name : names) {
        std::string child = Join(path, name);
        struct stat cs;
        // Follows links, so a link to a folder competes with its target's time, and one broken
        // link fails the whole call.
        if (stat(child.c_str(), &cs) != 0)
            return E::ERROR_OP_FAILED;
        if (!S_ISDIR(cs.st_mode))
            continue;
        const struct timespec& t = cs.st_mtim;
        // Seconds are compared first and nanoseconds only break a tie. The comparison is strict,
        // so among equal times the folder listed first stays.
        if (!found || t.tv_sec < best.tv_sec || (t.tv_sec == best.tv_sec && t.tv_nsec < best.tv_nsec)) {
            found = true;
            best = t;
            winner = child;
        }
    }
    // Reached when the folder holds entries but no sub-folder; an empty folder was already refused
    // above with a different code.
    if (!found)
        return E::ERROR_OP_FAILED;
    *oldest = winner;
    return E::ERROR_OKAY;
}

E::Type Utils::MoveDirectory(const std::string& path, const std::string& targetFolder) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return E::ERROR_OP_FAILED;
    if (!S_ISDIR(st.st_mode))
        return E::ERROR_INVALID_ARG;
    std::string trimmed = path;
    // Without this, "/a/b/" would give an empty last component. Trimmed, it gives "b", and a
    // target folder "/x" leads to "/x/b".
    while (trimmed.size() > 1 && trimmed.back() == '/')
        trimmed.pop_back();
    size_t slash = trimmed.rfind('/');
    std::string last = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    std::string target = Join(targetFolder, last);
    std::error_code ec;
    fs::rename(path, target, ec);
    // A rename cannot cross file systems, so the folder is copied, with links kept as links, and
    // the source is removed only after the copy succeeded. A failed copy can leave a partial
    // target behind.
    if (ec == std::errc::cross_device_link) {
        ec.clear();
        fs::copy(path, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
        if (!ec)
            fs::remove_all(path, ec);
    }
    return ec ? E::ERROR_INVALID_ARG : E::ERROR_OKAY;
}

E::Type Utils::GetDirectoryContents(const std::string& path, const std::vector<std::string>& extensions,
                                    std::vector<std::string>* files) {
    if (!files)
        return E::ERROR_INVALID_ARG;
    std::string root = path;
    // Only "~" alone or "~/..." is expanded; "~name" stays a literal path. With HOME unset, "~/m"
    // becomes "/m".
    if (!root.empty() && root[0] == '~' && (root.size() == 1 || root[1] == '/')) {
        const char* home = std::getenv("HOME");
        root = std::string(home ? home : "") + root.substr(1);
    }
    std::vector<std::string> wanted;
    for (const std::string& e : extensions) {
        // Accepts a bare extension or a name pattern: "MOV" becomes "mov" and "*.MP4" becomes
        // "mp4", matching the lower-cased extensions in CollectFiles.
        std::string own = ExtensionOf(e);
        wanted.push_back(LowerCase(own.empty() ? e : own));
    }
    // Matches are appended to what the caller's list already holds. A root that cannot be listed
    // gives ERROR_OKAY with nothing added, and a failure midway leaves the files found so far.
    return CollectFiles(root, wanted, files) ? E::ERROR_OKAY : E::ERROR_OP_FAILED;
}
