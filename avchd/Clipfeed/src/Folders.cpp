// Folder recognition and the frame count.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cstring>

#include "kavro/Clipfeed/Clipfeed.h"
#include "kavro/Decobridge/fifo.h"

namespace kavro::clipfeed {

namespace {

bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFileEntry(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Trailing slashes are dropped first, so "/card/BDMV//" gives "BDMV" and not an empty name. The
// size test keeps a lone "/" from being emptied; its last component is then the empty string.
std::string LastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    const size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

bool NameIs(const std::string& path, const char* name) {
    return strcasecmp(LastComponent(path).c_str(), name) == 0;
}

// Tests the folder itself before looking below it, from the outermost layout inwards.
// "/card/PRIVATE" with a valid tree gives "/card/PRIVATE/AVCHD/BDMV/INDEX.BDM"; if the tree is not
// valid, the search carries on.
std::optional<std::string> Search(const std::string& path, int depth) {
    if (!IsFolder(path)) {
        return std::nullopt;
    }
    if (NameIs(path, "PRIVATE") && Clipfeed::validBDMVFolder(path + "/AVCHD/BDMV")) {
        return path + "/AVCHD/BDMV/INDEX.BDM";
    }
    if (NameIs(path, "AVCHD") && Clipfeed::validBDMVFolder(path + "/BDMV")) {
        return path + "/BDMV/INDEX.BDM";
    }
    if (NameIs(path, "BDMV") && Clipfeed::validBDMVFolder(path)) {
        return path + "/INDEX.BDM";
    }
    // Placed after the name tests, so a folder at the depth limit can still match but is not
    // listed.
    if (depth >= kMaxSearchDepth) {
        return std::nullopt;
    }
    DIR* dir = opendir(path.c_str());
    if (!dir) {
        return std::nullopt;  // unreadable: empty
    }
    std::optional<std::string> next;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') {
            continue;
        }
        const std::string child = path + "/" + e->d_name;
        struct stat st {};
        // Symbolic links are never followed down: a link to a parent folder
        // would otherwise be searched for ever.
        if (lstat(child.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || strcasecmp(e->d_name, "DCIM") == 0) {
            continue;
        }
        next = child;
        break;
    }
    // Closed before the recursion, so only one directory handle is open at a time.
    closedir(dir);
    return next ? Search(*next, depth + 1) : std::nullopt;
}

}  // namespace

bool Clipfeed::validBDMVFolder(const std::string& path) {
    return NameIs(path, "BDMV") && IsFolder(path) && IsFolder(path + "/CLIPINF") && IsFolder(path + "/PLAYLIST") &&
           IsFolder(path + "/STREAM") && IsFileEntry(path + "/INDEX.BDM") && IsFileEntry(path + "/MOVIEOBJ.BDM");
}

std::optional<std::string> Clipfeed::checkDirectory(const std::string& path) {
    return Search(path, 0);
}

// Gives 0 when the reader cannot be created or opened. The count is copied from byte 40 of the
// reader object, so that offset must agree with the library's layout of mpegin_tt. Close and free
// run even after a failed open.
uint32_t Clipfeed::frameCount(const std::string& path) {
    mpegin_tt* reader = mpegInNew(reinterpret_cast<mc_get_rc_t>(get_rc), nullptr);
    if (!reader) {
        return 0;
    }
    uint32_t count = 0;
    if (mpegInOpen(reader, path.c_str()) == 1) {
        uint32_t field;
        std::memcpy(&field, reinterpret_cast<const uint8_t*>(reader) + 40, sizeof field);
        count = field;
    }
    mpegInClose(reader);
    mpegInFree(reader);
    return count;
}

}  // namespace kavro::clipfeed
