/*
 * Starts a bundle's executable as a detached process, and keeps one registration per identifier
 * through an exclusive flock on a file in the runtime folder. Register locks the file that
 * LockFilePath names and hands the descriptor to the object it returns, whose destructor closes it
 * and so ends the registration.
 */
#include "kavro/compat/Workspace.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "kavro/compat/Folders.h"
#include "kavro/compat/Process.h"

namespace kavro::compat {

namespace {

std::string lockFileName(const std::string& identifier) {
    std::string name;
    for (char c : identifier) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        name += plain ? c : '_';
    }
    // A leading dot gets a prefix: "../x/y" has become ".._x_y" by now and turns into "app.._x_y".
    // An empty identifier gives "app".
    if (name.empty() || name[0] == '.') {
        name = "app" + name;
    }
    return name + ".lock";
}

}  // namespace

bool LaunchApplication(const BundleInfo& bundle, unsigned options) {
    (void)options;  // every launch is asynchronous
    if (bundle.identifier.empty() || bundle.executable.empty()) {
        return false;
    }
    return StartDetached(bundle.executable, {}, nullptr, true);
}

std::string RunningApplication::LockFilePath(const std::string& identifier) {
    const std::string folder = RuntimeFolder();
    if (folder.empty()) {
        return std::string();
    }
    return (folder == "/" ? std::string() : folder) + "/" + lockFileName(identifier);
}

std::unique_ptr<RunningApplication> RunningApplication::Register(const std::string& identifier, Outcome& outcome) {
    outcome = Outcome::Unavailable;
    const std::string path = LockFilePath(identifier);
    if (path.empty()) {
        return nullptr;
    }
    // O_CLOEXEC keeps the descriptor, and the lock with it, out of programs this process executes.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return nullptr;
    }
    // LOCK_NB makes a lock held elsewhere fail at once with EWOULDBLOCK; only an interrupted call
    // is retried.
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        outcome = errno == EWOULDBLOCK ? Outcome::AlreadyRunning : Outcome::Unavailable;
        close(fd);
        return nullptr;
    }
    outcome = Outcome::Registered;
    return std::unique_ptr<RunningApplication>(new RunningApplication(fd));
}

RunningApplication::~RunningApplication() {
    // The lock file stays on disk, so its presence alone does not mean a running application.
    close(fd_);
}

}  // namespace kavro::compat
