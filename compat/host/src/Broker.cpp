#include "Broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace kavro::host {

namespace fs = std::filesystem;

const char* BrokerResultText(int code) {
    switch (code) {
    case kBrokerSuccess: return "success";
    case kBrokerNoProgram: return "mosquitto is not installed (not found on PATH)";
    case kBrokerNotUp: return "the broker did not come up";
    case kBrokerNoFolder: return "the broker configuration could not be written";
    default: return "unknown broker result";
    }
}

bool PortAnswers(int port, int timeoutMs) {
    if (port <= 0 || port > 65535) {
        return false;
    }
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (!ok && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        if (poll(&p, 1, timeoutMs) == 1) {
            int err = 0;
            socklen_t len = sizeof err;
            ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
        }
    }
    close(fd);
    return ok;
}

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "";
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = rest.find(':', start);
        if (end == std::string::npos) {
            end = rest.size();
        }
        const std::string dir = rest.substr(start, end - start);
        if (!dir.empty()) {
            const std::string candidate = dir + "/" + program;
            if (access(candidate.c_str(), X_OK) == 0 && !fs::is_directory(candidate)) {
                return candidate;
            }
        }
        start = end + 1;
    }
    return {};
}

namespace {

int freePort() {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
}

// True when nothing listens on the port and it can be bound on loopback.
bool portBindable(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    return ok;
}

std::string makePrivateFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/kavro-broker-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    return pattern;
}

}  // namespace

int Broker::start(int preferredPort, bool alwaysStart) {
    stop();
    if (preferredPort > 0 && !alwaysStart && PortAnswers(preferredPort)) {
        mPort = preferredPort;
        return kBrokerSuccess;
    }
    const std::string program = FindOnPath("mosquitto");
    if (program.empty()) {
        return kBrokerNoProgram;
    }
    int port = preferredPort > 0 && portBindable(preferredPort) ? preferredPort : freePort();
    mFolder = makePrivateFolder();
    if (mFolder.empty() || port == 0) {
        return kBrokerNoFolder;
    }
    const std::string config = mFolder + "/mosquitto.conf";
    {
        std::ofstream f(config);
        f << "# Written by kavro-host for this run only.\n"
          << "listener " << port << " 127.0.0.1\n"
          << "allow_anonymous true\n"
          << "persistence false\n"
          << "log_dest stderr\n"
          << "log_type error\n";
        if (!f) {
            return kBrokerNoFolder;
        }
    }
    const std::string log = mFolder + "/mosquitto.log";
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // a terminal's Ctrl-C goes to the host, which stops it
        const int in = open("/dev/null", O_RDONLY);
        const int err = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (in >= 0) {
            dup2(in, 0);
            dup2(in, 1);
        }
        if (err >= 0) {
            dup2(err, 2);
        }
        execl(program.c_str(), program.c_str(), "-c", config.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid < 0) {
        return kBrokerNotUp;
    }
    mPid = pid;
    mPort = port;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        if (PortAnswers(port)) {
            return kBrokerSuccess;
        }
        int status = 0;
        if (waitpid(mPid, &status, WNOHANG) == mPid) {
            mPid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    return kBrokerNotUp;
}

void Broker::stop() {
    if (mPid > 0) {
        kill(mPid, SIGTERM);
        int status = 0;
        bool gone = false;
        for (int i = 0; i < 300 && !gone; ++i) {
            gone = waitpid(mPid, &status, WNOHANG) == mPid;
            if (!gone) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (!gone) {
            kill(mPid, SIGKILL);
            waitpid(mPid, &status, 0);
        }
        mPid = -1;
    }
    if (!mFolder.empty()) {
        std::error_code ec;
        fs::remove_all(mFolder, ec);
        mFolder.clear();
    }
}

}  // namespace kavro::host
