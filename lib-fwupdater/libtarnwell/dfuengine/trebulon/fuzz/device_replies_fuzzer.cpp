// Plays a trebulon device whose answers are the fuzzer's bytes to an operation
// handler that reads the details or downloads an image. The road must end
// with a status (or the link's end), whatever the device says. The link is a
// packet socket pair: each write of the host arrives as one packet, so the
// device counts them exactly, and the device sends a byte a packet, which
// reads of any size take whole.
//
// Input: byte 0 picks the road (bits 0-1: details, or the download of an
// application, bootloader or gimbal image) and what the device does once its
// answers are spent (bit 2 set: it falls silent, so the waits run out; clear:
// it leaves, closing its side, and the USB watcher reports it gone). The rest are the device's answers, each a
// length byte and that many bytes; the next answer goes out each time the
// host has written again, an empty one leaving that request unanswered.
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../tests/TrebulonImages.h"
#include "kavro/tarnwell/trebulon/OperationHandler.h"
#include "kavro/tarnwell/utils/TimeScale.h"

namespace {

using namespace kavro::tarnwell;
using namespace kavro::tarnwell::trebulon;

// The three image files, written once.
struct Images {
    Images() {
        const char* tmp = std::getenv("TMPDIR");
        const std::string base =
            std::string(tmp != nullptr ? tmp : "/tmp") + "/trebulon-replies-" + std::to_string(::getpid());
        const uint32_t types[3] = {0x8C, 0x97, 0x8A};
        for (int i = 0; i < 3; ++i) {
            paths[i] = base + "-" + std::to_string(i) + ".bin";
            const std::string file = test::ImageFile(types[i], test::Payload(300));
            std::FILE* f = std::fopen(paths[i].c_str(), "wb");
            if (f != nullptr) {
                std::fwrite(file.data(), 1, file.size(), f);
                std::fclose(f);
            }
        }
    }
    ~Images() {
        for (const auto& p : paths) {
            std::remove(p.c_str());
        }
    }
    std::string paths[3];
};

// Set once the road has ended.
struct Ending {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;  // guarded by mutex
    void end() {
        std::lock_guard<std::mutex> hold(mutex);
        ended = true;
        changed.notify_all();
    }
    void wait() {
        std::unique_lock<std::mutex> hold(mutex);
        changed.wait(hold, [this] { return ended; });
    }
};

// The device side: sends the next answer whenever the host has written; once
// they are spent it may leave, and then calls `left`.
class Device {
public:
    Device(int fd, std::vector<std::string> answers, bool leaves, std::function<void()> left)
        : fd_(fd), answers_(std::move(answers)), leaves_(leaves), left_(std::move(left)), thread_([this] { run(); }) {}
    ~Device() {
        stop_ = true;
        thread_.join();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

private:
    void run() {
        size_t next = 0;
        while (!stop_ && fd_ >= 0) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 2) <= 0) {
                continue;
            }
            char buffer[4096];
            if (::read(fd_, buffer, sizeof buffer) <= 0) {
                return;
            }
            if (next < answers_.size()) {
                // A host that does not read loses what its port cannot hold.
                for (char byte : answers_[next++]) {
                    if (::send(fd_, &byte, 1, MSG_DONTWAIT | MSG_NOSIGNAL) != 1) {
                        break;
                    }
                }
            }
            if (next == answers_.size() && leaves_) {
                ::close(fd_);
                fd_ = -1;
                left_();
            }
        }
    }

    int fd_;
    std::vector<std::string> answers_;
    bool leaves_;
    std::function<void()> left_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    ::signal(SIGPIPE, SIG_IGN);  // a device that left answers writes with EPIPE
    // Every wait of the library (20 s for an answer, 30 s around a reset) in
    // milliseconds.
    setSecondLength(std::chrono::milliseconds(1));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Images images;
    if (size == 0) {
        return 0;
    }
    const int road = data[0] & 3;
    const bool leaves = (data[0] & 4) == 0;
    std::vector<std::string> answers;
    for (size_t at = 1; at < size;) {
        const size_t length = data[at++];
        const size_t take = std::min(length, size - at);
        answers.emplace_back(reinterpret_cast<const char*>(data + at), take);
        at += take;
    }

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        return 0;
    }
    Ending ending;
    {
        OperationHandler handler([] {}, [&ending] { ending.end(); });
        handler.deviceHandler().requestReset(std::make_shared<Socket>(fds[0]), [] {});
        // Goes before the handler, so that it never reports to a handler gone.
        Device device(fds[1], std::move(answers), leaves,
                      [&handler] { DisconnectIndicationEvent::launchEvent(handler); });
        if (road == 0) {
            GetDetailsEvent::launchEvent([&ending](const Status&, const DeviceDetails&) { ending.end(); }, handler);
        } else {
            DownloadProgressCallback callbacks;
            callbacks.completed = [&ending](const Status&) { ending.end(); };
            DownloadRequestEvent::launchEvent(images.paths[road - 1], callbacks, handler);
        }
        ending.wait();
    }
    return 0;
}
