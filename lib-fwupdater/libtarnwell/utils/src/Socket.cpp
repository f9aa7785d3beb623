#include "kavro/tarnwell/utils/Socket.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace kavro::tarnwell {

namespace {

// Writes all bytes, continuing partial writes; false on a failed write.
bool WriteFully(Socket& socket, const char* data, unsigned long length) {
    unsigned long total = 0;
    while (total < length) {
        unsigned long count = 0;
        if (!socket.write(data + total, length - total, count) || count == 0) {
            return false;
        }
        total += count;
    }
    return true;
}

}  // namespace

Socket::~Socket() {
    if (identifier_ >= 0) {
        ::close(identifier_);
    }
}

bool Socket::read(char* buffer, unsigned long size, unsigned long& count) {
    ssize_t n;
    do {
        n = ::read(identifier_, buffer, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;
    }
    count = static_cast<unsigned long>(n);
    return true;
}

bool Socket::write(const char* data, unsigned long length, unsigned long& count) {
    ssize_t n;
    do {
        n = ::write(identifier_, data, length);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;
    }
    count = static_cast<unsigned long>(n);
    return true;
}

void SelectSet::add(int descriptor) {
    if (!isSet(descriptor)) {
        descriptors_.push_back(descriptor);
    }
}

bool SelectSet::isSet(int descriptor) const {
    return std::find(descriptors_.begin(), descriptors_.end(), descriptor) != descriptors_.end();
}

bool SocketUtils::select(int /*highest*/, SelectSet& readSet, SelectSet& errorSet) {
    std::vector<pollfd> fds;
    auto entry = [&fds](int fd) -> pollfd& {
        for (pollfd& p : fds) {
            if (p.fd == fd) {
                return p;
            }
        }
        fds.push_back(pollfd{fd, 0, 0});
        return fds.back();
    };
    for (int fd : readSet.descriptors_) {
        entry(fd).events |= POLLIN;
    }
    for (int fd : errorSet.descriptors_) {
        entry(fd).events |= POLLPRI;
    }
    int n;
    do {
        n = ::poll(fds.data(), fds.size(), -1);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return false;
    }
    SelectSet readable;
    SelectSet failed;
    for (const pollfd& p : fds) {
        // A hang-up reads as end of file, as select() reports it readable.
        if (readSet.isSet(p.fd) && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            readable.add(p.fd);
        }
        if (errorSet.isSet(p.fd) && (p.revents & (POLLPRI | POLLERR | POLLNVAL)) != 0) {
            failed.add(p.fd);
        }
    }
    readSet = std::move(readable);
    errorSet = std::move(failed);
    return true;
}

void SocketReader::configure(char* buffer, unsigned long length, std::function<void()> done) {
    std::lock_guard<std::mutex> hold(mutex_);
    buffer_ = buffer;
    expected_ = length;
    done_ = std::move(done);
    filled_ = 0;
    readEnabled_ = true;
}

bool SocketReader::isReadEnabled() {
    std::lock_guard<std::mutex> hold(mutex_);
    return readEnabled_;
}

bool SocketReader::read(Socket& socket) {
    std::function<void()> done;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        unsigned long missing = expected_ - filled_;
        if (missing > 0) {
            unsigned long count = 0;
            if (!socket.read(buffer_ + filled_, missing, count)) {
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            if (count == 0) {
                return false;  // end of file: the device side is gone
            }
            filled_ += count;
        }
        if (!readEnabled_ || filled_ < expected_) {
            return true;
        }
        done = std::move(done_);
        reset();
    }
    if (done) {
        done();
    }
    return true;
}

void SocketReader::reset() {
    buffer_ = nullptr;
    expected_ = 0;
    done_ = nullptr;
    filled_ = 0;
    readEnabled_ = false;
}

void SocketReader::cancel() {
    std::lock_guard<std::mutex> hold(mutex_);
    reset();
}

void SocketWriter::configure(char* data, unsigned long length, std::function<void()> done) {
    std::lock_guard<std::mutex> hold(mutex_);
    data_ = data;
    length_ = length;
    done_ = std::move(done);
}

bool SocketWriter::write(Socket& socket) {
    std::function<void()> done;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        if (!WriteFully(socket, data_, length_)) {
            return false;
        }
        done = std::move(done_);
        reset();
    }
    if (done) {
        done();
    }
    return true;
}

void SocketWriter::reset() {
    data_ = nullptr;
    length_ = 0;
    done_ = nullptr;
}

Pipe::Pipe() {
    if (::pipe2(descriptors_, O_CLOEXEC) != 0) {
        throw std::system_error(errno, std::generic_category(), "pipe");
    }
    readSocket_ = std::make_shared<Socket>(descriptors_[0]);
    writeSocket_ = std::make_shared<Socket>(descriptors_[1]);
}

bool Pipe::write(const char* data, unsigned long length) {
    unsigned long total = 0;
    while (total < length) {
        unsigned long count = 0;
        if (!writeSocket_->write(data + total, length - total, count) || count == 0) {
            return false;
        }
        total += count;
    }
    return true;
}

long Pipe::writeData(const char* data, unsigned long length) {
    return ::write(descriptors_[1], data, length);
}

bool Pipe::read(char* buffer, unsigned long size, unsigned long& count) {
    return readSocket_->read(buffer, size, count);
}

long Pipe::readData(char* buffer, unsigned long size) {
    return ::read(descriptors_[0], buffer, size);
}

bool Pipe::readSync(char* buffer, unsigned long size) {
    unsigned long total = 0;
    while (total < size) {
        unsigned long count = 0;
        if (!readSocket_->read(buffer + total, size - total, count) || count == 0) {
            return false;
        }
        total += count;
    }
    return true;
}

bool Pipe::setNonBlocking() {
    for (int fd : descriptors_) {
        int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace kavro::tarnwell
