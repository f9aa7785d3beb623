/*
 * Moves JSON messages over Unix stream sockets as frames: a four-byte big-endian length, then that
 * many bytes of text. SendMessage writes one frame, and ReadMessage feeds received bytes to a
 * FrameReader until a frame is whole. Bytes beyond that frame stay in the reader, so one
 * connection must keep using the same reader. ServiceFolder and SocketStem supply the parts of a
 * socket path, which ConnectTo and ListenOn turn into a descriptor the caller must close. There is
 * no locking here, so callers sharing a descriptor or reader must take turns.
 */
#include "XpcChannel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "kavro/compat/Folders.h"

namespace kavro::xpc {

namespace {

// Monotonic, so a change of the wall clock cannot stretch or cut short a deadline built on it.
int64_t monotonicMs() {
    struct timespec ts {};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool fillAddress(const std::string& path, sockaddr_un* addr) {
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    // The path needs room for its closing NUL: with Linux's 108-byte sun_path, 107 characters is
    // the longest accepted.
    if (path.empty() || path.size() >= sizeof addr->sun_path) {
        errno = ENAMETOOLONG;
        return false;
    }
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

// send may take only part of the data, so the loop advances by what was taken. MSG_NOSIGNAL turns
// a vanished peer into a false return instead of a SIGPIPE that could end the process.
bool sendAll(int fd, const char* data, size_t n) {
    while (n > 0) {
        ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
        if (w < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

std::string ServiceFolder() {
    const std::string base = kavro::compat::RuntimeFolder();
    if (base.empty()) {
        return std::string();
    }
    // A base of "/" is treated as empty, which gives "/xpc" rather than "//xpc".
    const std::string folder = (base == "/" ? std::string() : base) + "/xpc";
    return kavro::compat::MakePrivateFolder(folder) ? folder : std::string();
}

std::string SocketStem(const std::string& folder, const std::string& name) {
    bool plain = !name.empty() && name[0] != '.';
    // Unsigned, because isalnum is undefined for negative char values.
    for (unsigned char c : name) {
        if (!(std::isalnum(c) || c == '.' || c == '_' || c == '-')) {
            plain = false;
            break;
        }
    }
    // The 1 is the slash and the 5 is ".sock" or ".lock"; the strict comparison leaves the NUL its
    // byte. With a 90-character folder, names up to 11 characters pass (90 + 1 + 11 + 5 = 107).
    if (plain && folder.size() + 1 + name.size() + 5 < sizeof(sockaddr_un::sun_path)) {
        return name;
    }
    // Launcher and service each compute this stem on their own, so both must hash alike or they
    // would look for different sockets.
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : name) {
        h = (h ^ c) * 1099511628211ull;
    }
    char stem[32];
    std::snprintf(stem, sizeof stem, "svc-%016llx", static_cast<unsigned long long>(h));
    return stem;
}

bool PeerIsSameUser(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) {
        return false;
    }
    return cred.uid == geteuid();
}

bool SendMessage(int fd, const cJSON* message) {
    std::unique_ptr<char, void (*)(void*)> text(cJSON_PrintUnformatted(message), cJSON_free);
    if (!text) {
        return false;
    }
    const size_t n = std::strlen(text.get());
    if (n > kMaxFrame) {
        return false;
    }
    // For n = 300 the prefix is 0, 0, 1, 44.
    std::string frame(4, '\0');
    frame[0] = static_cast<char>((n >> 24) & 0xFF);
    frame[1] = static_cast<char>((n >> 16) & 0xFF);
    frame[2] = static_cast<char>((n >> 8) & 0xFF);
    frame[3] = static_cast<char>(n & 0xFF);
    frame.append(text.get(), n);
    return sendAll(fd, frame.data(), frame.size());
}

FrameReader::Result FrameReader::next(std::string* text) {
    if (buffer_.size() < 4) {
        return kNeedMore;
    }
    // Read as unsigned, since a byte of 0x80 or more would otherwise be sign-extended and spoil
    // the length.
    const auto* b = reinterpret_cast<const unsigned char*>(buffer_.data());
    const size_t n =
        (static_cast<size_t>(b[0]) << 24) | (static_cast<size_t>(b[1]) << 16) | (static_cast<size_t>(b[2]) << 8) | b[3];
    // Checked before waiting for the body, so an oversized length never makes the buffer grow
    // towards it. Nothing is consumed, so this reader keeps answering kBroken until it is
    // replaced.
    if (n > kMaxFrame) {
        return kBroken;
    }
    if (buffer_.size() < 4 + n) {
        return kNeedMore;
    }
    text->assign(buffer_, 4, n);
    buffer_.erase(0, 4 + n);
    return kMessage;
}

ReadResult ReadMessage(int fd, FrameReader& reader, int timeoutMs, std::string* text) {
    const int64_t deadline = monotonicMs() + timeoutMs;
    for (;;) {
        // The reader is asked before the socket: an earlier recv may have brought several frames,
        // and poll would not report bytes that were already taken.
        switch (reader.next(text)) {
            case FrameReader::kMessage:
                return ReadResult::kMessage;
            case FrameReader::kBroken:
                return ReadResult::kBroken;
            case FrameReader::kNeedMore:
                break;
        }
        // Recomputed on each pass, so signals and partial frames use up the same time budget
        // instead of restarting it.
        const int64_t left = deadline - monotonicMs();
        if (left <= 0) {
            return ReadResult::kTimedOut;
        }
        struct pollfd p {
            fd, POLLIN, 0
        };
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ReadResult::kClosed;
        }
        if (r == 0) {
            continue;
        }
        char buf[4096];
        ssize_t got = recv(fd, buf, sizeof buf, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (got <= 0) {
            return ReadResult::kClosed;
        }
        reader.feed(buf, static_cast<size_t>(got));
    }
}

const cJSON* Member(const cJSON* object, const char* key) {
    if (!IsDictionary(object)) {
        return nullptr;
    }
    // With duplicate keys the first one wins.
    for (const cJSON* c = object->child; c != nullptr; c = c->next) {
        if (c->string != nullptr && std::strcmp(c->string, key) == 0) {
            return c;
        }
    }
    return nullptr;
}

int64_t IntMember(const cJSON* object, const char* key) {
    const cJSON* m = Member(object, key);
    if (m == nullptr) {
        return 0;
    }
    // The low byte holds the kind; cJSON keeps flags in the bits above it.
    const int kind = m->type & 0xFF;
    return (kind == cJSON_Number || kind == cJSON_LargeNumber) ? m->valueint : 0;
}

bool IsDictionary(const cJSON* item) {
    return item != nullptr && (item->type & 0xFF) == cJSON_Object;
}

namespace {

// A fresh stream socket and the address for `path`; -1 on failure.
int unixSocket(const std::string& path, sockaddr_un* addr) {
    if (!fillAddress(path, addr)) {
        return -1;
    }
    return socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

// close may overwrite errno, and connectService decides from it whether to start the service.
int failClosing(int fd) {
    const int e = errno;
    close(fd);
    errno = e;
    return -1;
}

}  // namespace

int ConnectTo(const std::string& path) {
    sockaddr_un addr;
    const int fd = unixSocket(path, &addr);
    if (fd < 0) {
        return -1;
    }
    int r;
    do {
        r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (r != 0 && errno == EINTR);
    return r == 0 ? fd : failClosing(fd);
}

int ListenOn(const std::string& path) {
    sockaddr_un addr;
    const int fd = unixSocket(path, &addr);
    if (fd < 0) {
        return -1;
    }
    // bind fails when the path exists, even if its former listener is dead. The caller must
    // therefore hold the service's lock, or this would remove a running instance's socket.
    unlink(path.c_str());
    // The folder already keeps others out; the mode is a second fence.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0600) != 0 ||
        listen(fd, 16) != 0) {
        return failClosing(fd);
    }
    return fd;
}

}  // namespace kavro::xpc
