// The media engine's way to the operating system: a microsecond clock and
// sleeps, the machine's physical cores, the process's memory use, the OS
// version, endianness, and file and folder helpers.
//
// All operations are static and keep no state; any thread may call them.
// Unless noted they return SXMediaPlayerError::Type, ERROR_INVALID_ARG (2)
// for a null output. Paths are UTF-8. The folder walks never follow
// symbolic links to folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kavro/playlist/SXMediaPlayerEnums.h"
#include "kavro/playlist/SXMediaPlayerError.h"

class SXMediaPlayerOSUtilities {
public:
    // Microseconds since the Unix epoch; also used for durations.
    using Time = uint64_t;

    struct OSVersionInformation {
        uint32_t major = 0;
        uint32_t minor = 0;
        uint32_t patch = 0;
    };

    // Time.
    // The wall clock as seconds × 1,000,000 + microseconds.
    static SXMediaPlayerError::Type GetTime(Time* t);
    // d = the larger of a and b minus the smaller; 2 for any null pointer.
    static SXMediaPlayerError::Type GetTimeDelta(const Time* a, const Time* b, Time* d);
    // d = the distance between now and *start.
    static SXMediaPlayerError::Type GetTimeDelta(const Time* start, Time* d);
    // Sleeps for the low 32 bits of *t in microseconds.
    static SXMediaPlayerError::Type Sleep(const Time* t);
    // Return 0 after the sleep.
    static SXMediaPlayerError::Type SleepMilliseconds(uint64_t ms);
    static SXMediaPlayerError::Type SleepMicroseconds(uint64_t us);
    // h = t ÷ 3,600,000,000; with x = (t ÷ 1,000,000) mod 3600, m = x ÷ 60,
    // s = x mod 60. Each output may be null; 2 for a null t.
    static SXMediaPlayerError::Type GetWallClockDecomposition(const Time* t, unsigned* h, unsigned* m, unsigned* s);

    // Host.
    // The physical cores (distinct package and core pairs); 0 when they
    // cannot be read.
    static SXMediaPlayerError::Type GetNumberOfRealCoresOnHostMachine(unsigned* n);
    // The low 32 bits of the resident and virtual sizes in bytes; either
    // output may be null. Returns: 0; ERROR_OP_FAILED (5) when they cannot
    // be read.
    static SXMediaPlayerError::Type GetCurrentMemoryUsage(unsigned* resident, unsigned* virtualSize);
    // The OS version from /etc/os-release's VERSION_ID; a version of one
    // part takes the point release from /etc/debian_version when that holds
    // one for the same major version. Each output may be null. Returns: 0;
    // 5 when no version of at least two parts can be read.
    static SXMediaPlayerError::Type GetOSVersion(unsigned* major, unsigned* minor, unsigned* patch);
    // True when the running version is at least the given one (major, then
    // minor, then patch); false when the version cannot be read.
    static bool OSVersionMeetsMinimumVersionRequirement(unsigned major, unsigned minor, unsigned patch);
    static bool OSVersionMeetsMinimumVersionRequirement(const OSVersionInformation& version);
    static bool IsBigEndian() { return false; }

    // Files and folders.
    // Creates the folder, and its missing parents when asked (an existing
    // folder then counts as made). Returns: 0; 5 on failure.
    static SXMediaPlayerError::Type AddDirectory(const std::string& path, bool withIntermediates);
    // Removes the file, link or folder with everything in it (links are
    // removed, never followed). Returns: 0; 5 on failure.
    static SXMediaPlayerError::Type DeleteDiskItem(const std::string& path);
    // False and type 0 when the item cannot be read; otherwise true and the
    // type (2 folder, 1 regular file, 3 other). type may be null.
    static bool DiskItemExists(const std::string& path, SXMediaPlayerEnums::DiskItemType* type);
    // Whether the path, links followed, names a regular file. Nothing is
    // opened, so a FIFO or a device answers false at once instead of
    // blocking the caller; media readers ask this before they open a path.
    static bool IsRegularFile(const std::string& path);
    // A regular file's size (5 when 0), or the sum of the sizes of every
    // item below a folder at any depth, folders with their own entry size
    // and links with their own (never followed); unreadable items are
    // skipped. Returns: 0; 5 when the item cannot be read; 2 for another
    // kind of item or a folder that cannot be listed.
    static SXMediaPlayerError::Type GetDiskItemSize(const std::string& path, uint64_t* bytes);
    // The space available to this user on the file system holding path.
    // Returns: 0; 5 when it cannot be read or is 0.
    static SXMediaPlayerError::Type GetAvailableSpaceOnVolume(const std::string& path, uint64_t* bytes);
    // Sets the item's modification time to now. Returns: 0, always.
    static SXMediaPlayerError::Type SetFileModifiedTimeToPresent(const std::string& path);
    // The full path of the least recently modified direct subfolder (the
    // first found on a tie). Returns: 0; 5 when path cannot be read, a
    // status read fails or there is no subfolder; 2 when path is not a
    // folder or is empty.
    static SXMediaPlayerError::Type GetDirectoryWithOldestModifiedFileDate(const std::string& path,
                                                                           std::string* oldest);
    // Moves the folder into targetFolder under its own last name. Returns:
    // 0; 5 when path cannot be read; 2 when it is not a folder or the move
    // fails.
    static SXMediaPlayerError::Type MoveDirectory(const std::string& path, const std::string& targetFolder);
    // Appends the full path of every file below path (a leading "~" is the
    // home folder) whose lower-case extension is wanted: each given string's
    // own extension, or the whole string when it has none, in lower case; an
    // empty list wants every file. Folders (and links to folders) are not
    // listed and links to folders are not entered. Returns: 0; 2 for null;
    // 5 when an item's kind cannot be read.
    static SXMediaPlayerError::Type GetDirectoryContents(const std::string& path,
                                                         const std::vector<std::string>& extensions,
                                                         std::vector<std::string>* files);

    // Parses a dotted version text ("12.11", "10.9.5"): Returns: 0 with
    // the outputs (each may be null) set; 5 for fewer than two parts.
    static SXMediaPlayerError::Type ParseVersionText(const std::string& text, unsigned* major, unsigned* minor,
                                                     unsigned* patch);
    // GetOSVersion on other files than the system's: the os-release file and
    // the Debian version file (either may be missing).
    static SXMediaPlayerError::Type GetOSVersionFromFiles(const std::string& osRelease,
                                                          const std::string& debianVersion, unsigned* major,
                                                          unsigned* minor, unsigned* patch);
};
