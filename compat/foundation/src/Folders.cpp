#include "kavro/compat/Folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace kavro::compat {

namespace {

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    // The XDG base-directory rules ignore relative values.
    if (v != nullptr && v[0] == '/') {
        return v;
    }
    return fallback;
}

std::string dropTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    return p;
}

}  // namespace

std::string HomeFolder() {
    const char* h = std::getenv("HOME");
    if (h != nullptr && h[0] != '\0') {
        return dropTrailingSlashes(h);
    }
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return dropTrailingSlashes(found->pw_dir);
    }
    return "/";
}

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    if (t != nullptr && t[0] == '/') {
        return dropTrailingSlashes(t);
    }
    return "/tmp";
}

std::string ConfigFolder() {
    return dropTrailingSlashes(envOr("XDG_CONFIG_HOME", HomeFolder() + "/.config"));
}
std::string DataFolder() {
    return dropTrailingSlashes(envOr("XDG_DATA_HOME", HomeFolder() + "/.local/share"));
}
std::string StateFolder() {
    return dropTrailingSlashes(envOr("XDG_STATE_HOME", HomeFolder() + "/.local/state"));
}
std::string SettingsFolder() {
    return ConfigFolder() + "/KavroApp";
}
std::string LogsFolder() {
    return StateFolder() + "/KavroApp";
}
std::string AppDataFolder(const std::string& bundleId) {
    return DataFolder() + "/" + bundleId;
}
std::string AppGroupFolder(const std::string& groupId) {
    return DataFolder() + "/" + groupId;
}

std::string UserDirFromText(const std::string& text, const std::string& name, const std::string& home) {
    std::istringstream in(text);
    std::string line;
    std::string result;
    while (std::getline(in, line)) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos || line[i] == '#' || line.compare(i, name.size(), name) != 0) {
            continue;
        }
        i += name.size();
        if (i >= line.size() || line[i] != '=') {
            continue;
        }
        ++i;
        if (i >= line.size() || line[i] != '"') {
            continue;
        }
        std::string value;
        bool closed = false;
        for (++i; i < line.size(); ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) {
                value += line[++i];
            } else if (line[i] == '"') {
                closed = true;
                break;
            } else {
                value += line[i];
            }
        }
        if (!closed) {
            continue;
        }
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            result = dropTrailingSlashes(home + value.substr(5));
        } else if (!value.empty() && value[0] == '/') {
            result = dropTrailingSlashes(value);
        } else {
            continue;
        }
    }
    return result;
}

std::string PicturesFolder() {
    const std::string home = HomeFolder();
    std::ifstream f(ConfigFolder() + "/user-dirs.dirs");
    if (f) {
        std::stringstream ss;
        ss << f.rdbuf();
        std::string p = UserDirFromText(ss.str(), "XDG_PICTURES_DIR", home);
        if (!p.empty()) {
            return p;
        }
    }
    return home + "/Pictures";
}

bool MakePrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        return false;
    }
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
        return false;
    }
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) {
        return false;
    }
    return true;
}

std::string RuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && runtime[0] == '/') {
        return dropTrailingSlashes(runtime);
    }
    // /tmp is shared: the folder must be ours before anything goes in it.
    const std::string base = "/tmp/kavro-" + std::to_string(static_cast<unsigned long>(geteuid()));
    return MakePrivateFolder(base) ? base : std::string();
}

bool IsSandboxed() {
    return std::getenv("APP_SANDBOX_CONTAINER_ID") != nullptr;
}

bool MakeFolders(const std::string& path, mode_t mode) {
    if (path.empty()) {
        return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        const std::string part = path.substr(0, pos);
        if (part.empty()) {
            continue;
        }
        if (mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace kavro::compat
