#include "kavro/kcore/PVProcessLinuxBundleUtil.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

extern "C" char* program_invocation_short_name;

namespace {

std::string homeFolder() {
    const char* home = getenv("HOME");
    if (home && home[0])
        return home;
    struct passwd* pw = getpwuid(getuid());
    return pw && pw->pw_dir ? pw->pw_dir : "/";
}

std::string logBase() {
    if (getenv("APP_SANDBOX_CONTAINER_ID"))
        return homeFolder();
    const char* state = getenv("XDG_STATE_HOME");
    std::string base = state && state[0] == '/' ? state : homeFolder() + "/.local/state";
    return base + "/KavroApp";
}

// mkdir -p with 0700 for every folder it creates.
void makeFolders(const std::string& path) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        partial = path.substr(0, pos);
        if (!partial.empty())
            mkdir(partial.c_str(), 0700);
    }
}

// Deletes a file, link or folder tree without following links.
void removeEntry(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        unlink(path.c_str());
        return;
    }
    if (DIR* d = opendir(path.c_str())) {
        while (struct dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                removeEntry(path + "/" + e->d_name);
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

void pruneFolder(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d)
        return;
    std::vector<std::string> entries;
    while (struct dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            entries.push_back(folder + "/" + e->d_name);
    }
    closedir(d);
    std::sort(entries.begin(), entries.end(),
              [](const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; });
    // Entries named "log" are deleted and do not count against the three
    // that are kept.
    auto isLog = [](const std::string& path) { return path.compare(path.size() - 4, 4, "/log") == 0; };
    const size_t count = entries.size() - std::count_if(entries.begin(), entries.end(), isLog);
    size_t position = 0;
    for (const std::string& path : entries) {
        if (isLog(path))
            removeEntry(path);
        else if (position++ + 3 < count)
            removeEntry(path);
    }
}

}  // namespace

std::string PVProcessLinuxBundleUtil::LogFolderForApplication(const std::string& name) {
    return logBase() + "/" + (name.empty() ? std::string(program_invocation_short_name) : name);
}

std::string PVProcessLinuxBundleUtil::LogFileNameForApplication(const std::string& name) {
    std::string folder = LogFolderForApplication(name);
    struct stat st;
    if (lstat(folder.c_str(), &st) != 0)
        makeFolders(folder);
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char file[32];
    snprintf(file, sizeof file, "%04d%02d%02d.log", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    pruneFolder(folder);
    return folder + "/" + file;
}

void PVProcessLinuxBundleUtil::MacNSLog(const std::string&) {}

extern "C" void pvpe_debug_log(const char* component, const char* format, ...) {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    time_t seconds = tv.tv_sec;
    struct tm local;
    bool haveTime = localtime_r(&seconds, &local) != nullptr;
    std::string path = PVProcessLinuxBundleUtil::LogFileNameForApplication("PVProcess");
    if (!component) {
        printf("pvpe_debug_log() WARNING component is NULL\n");
        component = "<null>";
    }

    std::string line;
    if (haveTime) {
        char stamp[64];
        snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03d ", local.tm_year + 1900, local.tm_mon + 1,
                 local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, (int)(tv.tv_usec / 1000));
        line += stamp;
    }
    line += component;
    line += ": ";
    if (format) {
        va_list args, copy;
        va_start(args, format);
        va_copy(copy, args);
        int n = vsnprintf(nullptr, 0, format, copy);
        va_end(copy);
        if (n > 0) {
            std::string text((size_t)n + 1, '\0');
            vsnprintf(&text[0], text.size(), format, args);
            text.resize((size_t)n);
            line += text;
        }
        va_end(args);
    }

    // One write per line on an append-only descriptor: lines of concurrent
    // callers do not interleave.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const char* p = line.data();
        size_t left = line.size();
        while (left > 0) {
            ssize_t w = write(fd, p, left);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                break;
            p += w;
            left -= (size_t)w;
        }
        close(fd);
    }
    // The log file only: a launch is no news for standard output.
}
