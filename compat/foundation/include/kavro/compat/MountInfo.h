// The mount table of /proc/self/mountinfo, and what the file manager asks of
// it: the volume that holds a path and its drive type.
#pragma once

#include <string>
#include <vector>

namespace KavroMountInfo {

struct MountEntry {
    int id = 0;
    int parent = 0;
    std::string root;        // the mounted part of the file system
    std::string mountPoint;  // unescaped
    std::string fsType;
    std::string source;  // unescaped
};

// Parses mountinfo text; malformed lines are skipped.
std::vector<MountEntry> Parse(const std::string& text);
// Undoes the kernel's octal escapes (\040 blank, \011 tab, \012 line feed,
// \134 backslash).
std::string Unescape(const std::string& field);
// The current process's table (empty when it cannot be read).
std::vector<MountEntry> Read();

// True for the kernel's own file systems (proc, sysfs, cgroup, tmpfs, ...),
// which are not volumes of the user.
bool IsPseudoFileSystem(const std::string& fsType);
// True for file systems reached over a network (nfs, cifs, sshfs, ...).
bool IsNetworkFileSystem(const std::string& fsType);

// The entry whose mount point is the longest prefix of the absolute path (the
// later entry wins between equal mount points); null when none matches.
const MountEntry* MountFor(const std::vector<MountEntry>& table, const std::string& path);

// "network" for a network file system, "external" for a path below /media/
// or /run/media/, otherwise "boot".
std::string DriveType(const std::vector<MountEntry>& table, const std::string& path);

}  // namespace KavroMountInfo
