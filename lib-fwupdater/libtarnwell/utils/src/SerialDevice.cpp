#include "kavro/tarnwell/utils/SerialDevice.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include "kavro/tarnwell/utils/TimeScale.h"

namespace kavro::tarnwell {

namespace {

int OpenPort(const std::string& path, const SerialDevice::OpenFunction& open, unsigned int window, unsigned int pause) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        int error = errno;
        std::this_thread::sleep_for(scaledSeconds(pause));
        if (fd >= 0) {
            return fd;
        }
        if (error != EBUSY || std::chrono::steady_clock::now() - start >= scaledSeconds(window)) {
            throw std::system_error(error, std::generic_category(), "cannot open " + path);
        }
    }
}

}  // namespace

SerialDevice::SerialDevice(const std::string& path)
    : SerialDevice(path, [](const char* p, int flags) { return ::open(p, flags); }) {}

SerialDevice::SerialDevice(const std::string& path, const OpenFunction& open) : Socket(-1) {
    identifier_ = OpenPort(path, open, retryWindowSeconds_, retryPauseSeconds_);
    if (!configure()) {
        int error = errno;
        ::close(identifier_);
        identifier_ = -1;
        throw std::system_error(error, std::generic_category(), "cannot set up " + path);
    }
}

bool SerialDevice::configure() {
    termios settings{};
    if (::tcgetattr(identifier_, &settings) != 0) {
        return false;
    }
    if (::cfsetispeed(&settings, B115200) != 0 || ::cfsetospeed(&settings, B115200) != 0) {
        return false;
    }
    // The protocol is binary: every byte passes unchanged both ways. Input
    // keeps no carriage-return or newline translation, no stripping to seven
    // bits, no break or parity marking and no flow control; output is not
    // processed; no line editing, echo, signals or extended input characters.
    settings.c_iflag &=
        ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CREAD | CLOCAL);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHOE | ECHONL | ISIG | IEXTEN);
    if (::tcsetattr(identifier_, TCSANOW, &settings) != 0) {
        return false;
    }
    int flags = ::fcntl(identifier_, F_GETFL);
    return flags >= 0 && ::fcntl(identifier_, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

}  // namespace kavro::tarnwell
