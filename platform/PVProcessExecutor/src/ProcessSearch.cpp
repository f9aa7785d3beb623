// Finding running processes by the path of their executable, from /proc.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "kavro/platform/PVProcessExecutor.h"

namespace {

constexpr size_t kMaxPath = 4096;

// The real user id from /proc/<pid>/status; -1 when unreadable.
long ownerOf(const std::string& pid) {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 4, "Uid:") == 0) {
            return std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    return -1;
}

// Calls `visit` with each process id and its executable path until it
// returns false. Processes whose path cannot be read (kernel threads,
// other users' processes without the right to look) are skipped.
void forEachProcess(const std::function<bool(unsigned long, const std::string&)>& visit) {
    DIR* proc = opendir("/proc");
    if (proc == nullptr) {
        return;
    }
    while (struct dirent* e = readdir(proc)) {
        char* end = nullptr;
        const unsigned long pid = std::strtoul(e->d_name, &end, 10);
        if (pid == 0 || end == e->d_name || *end != '\0') {
            continue;
        }
        char path[kMaxPath];
        const ssize_t n = readlink(("/proc/" + std::string(e->d_name) + "/exe").c_str(), path, sizeof path - 1);
        if (n <= 0) {
            continue;
        }
        if (!visit(pid, std::string(path, static_cast<size_t>(n)))) {
            break;
        }
    }
    closedir(proc);
}

}  // namespace

bool PVProcessExecutor::isRunning(const std::string& name, unsigned long* pid) {
    const long me = static_cast<long>(getuid());
    bool found = false;
    forEachProcess([&](unsigned long id, const std::string& path) {
        if (path.find(name) == std::string::npos || ownerOf(std::to_string(id)) != me) {
            return true;
        }
        found = true;
        if (pid != nullptr) {
            *pid = id;
        }
        return false;
    });
    return found;
}

int PVProcessExecutor::processCount(const std::string& name) {
    int count = 0;
    forEachProcess([&](unsigned long, const std::string& path) {
        if (path.find(name) != std::string::npos) {
            ++count;
        }
        return true;
    });
    return count;
}
