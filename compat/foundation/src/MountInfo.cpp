#include "kavro/compat/MountInfo.h"

#include <fstream>
#include <set>
#include <sstream>

namespace KavroMountInfo {

namespace {

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    std::string f;
    while (in >> f) {
        fields.push_back(f);
    }
    return fields;
}

bool toInt(const std::string& s, int& out) {
    if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) {
        return false;
    }
    out = std::stoi(s);
    return true;
}

bool startsWith(const std::string& s, const std::string& prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string Unescape(const std::string& field) {
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string oct = field.substr(i + 1, 3);
            if (oct.size() == 3 && oct.find_first_not_of("01234567") == std::string::npos) {
                out += static_cast<char>(std::stoi(oct, nullptr, 8) & 0xFF);
                i += 3;
                continue;
            }
        }
        out += field[i];
    }
    return out;
}

std::vector<MountEntry> Parse(const std::string& text) {
    std::vector<MountEntry> table;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        const std::vector<std::string> f = split(line);
        MountEntry e;
        if (f.size() < 10 || !toInt(f[0], e.id) || !toInt(f[1], e.parent)) {
            continue;
        }
        size_t dash = 6;
        while (dash < f.size() && f[dash] != "-") {
            ++dash;
        }
        if (dash + 2 >= f.size() || f[4].empty() || f[4][0] != '/') {
            continue;
        }
        e.root = Unescape(f[3]);
        e.mountPoint = Unescape(f[4]);
        e.fsType = f[dash + 1];
        e.source = Unescape(f[dash + 2]);
        table.push_back(e);
    }
    return table;
}

std::vector<MountEntry> Read() {
    std::ifstream f("/proc/self/mountinfo");
    std::stringstream ss;
    ss << f.rdbuf();
    return Parse(ss.str());
}

bool IsPseudoFileSystem(const std::string& fsType) {
    static const std::set<std::string> pseudo = {
        "proc",       "sysfs",     "devtmpfs", "devpts",          "tmpfs",      "cgroup",     "cgroup2",
        "securityfs", "debugfs",   "tracefs",  "configfs",        "fusectl",    "mqueue",     "hugetlbfs",
        "pstore",     "bpf",       "autofs",   "binfmt_misc",     "efivarfs",   "rpc_pipefs", "nsfs",
        "ramfs",      "selinuxfs", "nfsd",     "fuse.gvfsd-fuse", "fuse.portal"};
    return pseudo.count(fsType) != 0;
}

bool IsNetworkFileSystem(const std::string& fsType) {
    static const std::set<std::string> network = {
        "nfs",         "nfs4",      "cifs",      "smb3",           "smbfs", "fuse.sshfs",  "sshfs", "9p",
        "afs",         "ceph",      "glusterfs", "fuse.glusterfs", "davfs", "fuse.davfs2", "ncpfs", "coda",
        "fuse.rclone", "fuse.s3fs", "lustre",    "gfs2",           "ocfs2", "fuse.cephfs"};
    return network.count(fsType) != 0;
}

const MountEntry* MountFor(const std::vector<MountEntry>& table, const std::string& path) {
    const MountEntry* best = nullptr;
    for (const MountEntry& e : table) {
        const std::string& mp = e.mountPoint;
        const bool covers =
            mp == "/" || path == mp || (startsWith(path, mp) && path.size() > mp.size() && path[mp.size()] == '/');
        if (covers && (best == nullptr || mp.size() >= best->mountPoint.size())) {
            best = &e;
        }
    }
    return best;
}

std::string DriveType(const std::vector<MountEntry>& table, const std::string& path) {
    const MountEntry* m = MountFor(table, path);
    if (m != nullptr && IsNetworkFileSystem(m->fsType)) {
        return "network";
    }
    if (startsWith(path, "/media/") || startsWith(path, "/run/media/")) {
        return "external";
    }
    return "boot";
}

}  // namespace KavroMountInfo
