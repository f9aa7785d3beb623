#include "kavro/msgbus/BusCredentials.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "kavro/msgbus/MsgBusResult.h"

namespace PVMessageBus {

const char* const kBusCredentialsVariable = "KAVRO_BUS_CREDENTIALS";

namespace {

constexpr size_t kMaxFileBytes = 4096;

// Returns: count random bytes as hex digits, "" when getrandom fails.
std::string randomHex(size_t count) {
    std::string bytes(count, '\0');
    size_t got = 0;
    while (got < count) {
        const ssize_t n = getrandom(&bytes[got], count - got, 0);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return {};
        }
        got += static_cast<size_t>(n);
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 0xf];
    }
    std::fill(bytes.begin(), bytes.end(), '\0');
    return hex;
}

}  // namespace

std::string BusCredentialsFile() {
    const char* path = std::getenv(kBusCredentialsVariable);
    return path ? path : "";
}

int ReadBusCredentials(const std::string& path, BusCredentials* out) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return kMsgBusFailure;
    }
    struct stat st {};
    std::string text;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) == 0 &&
              static_cast<size_t>(st.st_size) <= kMaxFileBytes;
    if (ok) {
        char buffer[kMaxFileBytes + 1];
        size_t got = 0;
        while (got < sizeof buffer) {
            const ssize_t n = read(fd, buffer + got, sizeof buffer - got);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            got += static_cast<size_t>(n);
        }
        ok = ok && got <= kMaxFileBytes;
        text.assign(buffer, ok ? got : 0);
        std::fill(buffer, buffer + sizeof buffer, '\0');
    }
    close(fd);
    BusCredentials read;
    size_t start = 0;
    while (ok && start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        const size_t equals = line.find('=');
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : line.substr(equals + 1);
        if (key == "username") {
            read.userName = value;
        } else if (key == "password") {
            read.password = value;
        }
        std::fill(line.begin(), line.end(), '\0');
    }
    std::fill(text.begin(), text.end(), '\0');
    if (!ok || read.userName.empty()) {
        return kMsgBusFailure;
    }
    *out = std::move(read);
    return kMsgBusSuccess;
}

int WriteBusCredentials(const std::string& path, const BusCredentials& credentials) {
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
    if (fd < 0) {
        return kMsgBusFailure;
    }
    std::string text = "username=" + credentials.userName + "\npassword=" + credentials.password + "\n";
    size_t sent = 0;
    bool ok = true;
    while (ok && sent < text.size()) {
        const ssize_t n = write(fd, text.data() + sent, text.size() - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        sent += ok ? static_cast<size_t>(n) : 0;
    }
    std::fill(text.begin(), text.end(), '\0');
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return kMsgBusFailure;
    }
    return kMsgBusSuccess;
}

BusCredentials MakeBusCredentials() {
    BusCredentials made;
    const std::string name = randomHex(8);
    const std::string password = randomHex(32);
    if (!name.empty() && !password.empty()) {
        made.userName = "kavro-" + name;
        made.password = password;
    }
    return made;
}

}  // namespace PVMessageBus
