// A trebulon device written from the wire protocol alone. It runs on one end
// of a pseudo-terminal pair or of a packet socket pair, answers mode,
// information, update start, device header, chunks and the final wait, and
// records every byte it receives (and, on a packet socket, the size of every
// write). It can also stay silent, answer wrongly, stop half-way through a
// text or close its side.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kavro::tarnwell::trebulon::test {

class Simulator {
public:
    // Answers; -1 means silence.
    struct Script {
        std::vector<int> modeAnswers = {0x1F};  // per mode request; the last repeats
        std::map<int, std::string> info;        // request byte -> text sent after ack and length
        std::map<int, int> infoAck;             // request byte -> acknowledgement to send instead
        std::map<int, int> infoLength;          // request byte -> length byte to send instead
        std::map<int, size_t> infoCut;          // request byte -> text bytes sent before stopping
        int startAnswer = 0;                    // 0: the right one
        int headerAnswer = 0;                   // 0: the right one
        int badChunk = -1;                      // index of the chunk answered 0x15
        int holdChunk = -1;                     // index of the chunk never answered (held until unplugged)
        int finalAnswer = 0;                    // 0: the right one; -1 silence
        std::chrono::milliseconds finalDelay{0};
        bool closeAfterFirstByte = false;  // close the device side after one byte
        bool resetAfterStart = false;      // leave the bus after the update-start answer
        bool resetAfterFinal = false;      // leave the bus after the final answer
        std::function<void()> onReset;     // told (on the simulator's thread) after leaving
    };

    Simulator(int fd, Script script) : fd_(fd), script_(std::move(script)), thread_([this] { run(); }) {}
    ~Simulator() {
        stop_ = true;
        thread_.join();
        closeSide();
    }

    // Everything received, and the size of every read of it.
    std::string received() {
        std::lock_guard<std::mutex> hold(mutex_);
        return received_;
    }
    std::vector<size_t> reads() {
        std::lock_guard<std::mutex> hold(mutex_);
        return reads_;
    }
    // Sends bytes on its own.
    void send(const std::string& bytes) { (void)::write(fd_.load(), bytes.data(), bytes.size()); }
    void closeSide() {
        int fd = fd_.exchange(-1);
        if (fd >= 0) {
            ::close(fd);
        }
    }

private:
    void reply(int byte) {
        if (byte >= 0) {
            send(std::string(1, static_cast<char>(byte)));
        }
    }
    static uint32_t le32(const std::string& s, size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i) {
            v = (v << 8) | static_cast<unsigned char>(s[at + i]);
        }
        return v;
    }

    void run() {
        std::string pending;
        while (!stop_) {
            int fd = fd_.load();
            if (fd < 0) {
                return;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0 || (p.revents & POLLIN) == 0) {
                continue;
            }
            char buffer[4096];
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                continue;
            }
            {
                std::lock_guard<std::mutex> hold(mutex_);
                received_.append(buffer, static_cast<size_t>(n));
                reads_.push_back(static_cast<size_t>(n));
            }
            if (script_.closeAfterFirstByte) {
                closeSide();
                return;
            }
            pending.append(buffer, static_cast<size_t>(n));
            process(pending);
        }
    }

    void process(std::string& pending) {
        for (;;) {
            if (held_) {
                pending.clear();
                return;
            }
            if (remaining_ > 0) {
                size_t take = std::min<size_t>(pending.size(), chunkLeft_);
                if (take == 0) {
                    return;
                }
                pending.erase(0, take);
                chunkLeft_ -= take;
                remaining_ -= take;
                if (chunkLeft_ == 0) {
                    if (chunkIndex_ == script_.holdChunk) {
                        held_ = true;
                        continue;
                    }
                    reply(chunkIndex_++ == script_.badChunk ? 0x15 : 0x06);
                    if (chunkIndex_ - 1 == script_.badChunk) {
                        remaining_ = 0;
                    } else if (remaining_ == 0) {
                        std::this_thread::sleep_for(script_.finalDelay);
                        reply(script_.finalAnswer != 0 ? script_.finalAnswer : (tesmar_ ? 0x12 : 0x07));
                        if (script_.resetAfterFinal) {
                            leave();
                            return;
                        }
                    } else {
                        chunkLeft_ = std::min<uint64_t>(128, remaining_);
                    }
                }
                continue;
            }
            if (pending.empty()) {
                return;
            }
            int byte = static_cast<unsigned char>(pending[0]);
            if (byte == 0x03 || byte == 0x0F) {
                size_t length = byte == 0x03 ? 13 : 9;
                if (pending.size() < length) {
                    return;
                }
                tesmar_ = byte == 0x0F;
                remaining_ = le32(pending, 1);
                chunkLeft_ = std::min<uint64_t>(128, remaining_);
                chunkIndex_ = 0;
                pending.erase(0, length);
                int answer = script_.headerAnswer != 0 ? script_.headerAnswer : (tesmar_ ? 0x10 : 0x04);
                reply(answer);
                if (answer != (tesmar_ ? 0x10 : 0x04)) {
                    remaining_ = 0;
                }
                continue;
            }
            pending.erase(0, 1);
            if (byte == 0x1E) {
                size_t i = std::min(modeIndex_++, script_.modeAnswers.size() - 1);
                reply(script_.modeAnswers[i]);
            } else if (byte == 0x01 || byte == 0x0C || byte == 0x0D) {
                reply(script_.startAnswer != 0 ? script_.startAnswer : (byte == 0x0D ? 0x0E : 0x02));
                if (script_.resetAfterStart) {
                    leave();
                    return;
                }
            } else if (byte >= 0x14 && byte <= 0x1C && byte % 2 == 0) {
                answerInfo(byte);
            }
        }
    }

    // Leaves the bus: closes the side and tells the test.
    void leave() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the answer is read first
        closeSide();
        if (script_.onReset) {
            script_.onReset();
        }
    }

    void answerInfo(int request) {
        auto ack = script_.infoAck.find(request);
        std::string text = script_.info.count(request) != 0 ? script_.info[request] : "";
        std::string answer(1, static_cast<char>(ack != script_.infoAck.end() ? ack->second : request + 1));
        if (ack != script_.infoAck.end() && ack->second < 0) {
            return;  // silent
        }
        auto length = script_.infoLength.find(request);
        if (length != script_.infoLength.end()) {
            if (length->second < 0) {
                send(answer);  // acknowledgement only
                return;
            }
            answer += static_cast<char>(length->second);
        } else {
            answer += static_cast<char>(text.size());
        }
        auto cut = script_.infoCut.find(request);
        answer += cut != script_.infoCut.end() ? text.substr(0, cut->second) : text;
        send(answer);
    }

    std::atomic<int> fd_;
    Script script_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string received_;       // guarded by mutex_
    std::vector<size_t> reads_;  // guarded by mutex_
    // Used on the simulator's thread only.
    uint64_t remaining_ = 0;
    uint64_t chunkLeft_ = 0;
    int chunkIndex_ = 0;
    bool tesmar_ = false;
    bool held_ = false;
    size_t modeIndex_ = 0;
    std::thread thread_;
};

}  // namespace kavro::tarnwell::trebulon::test
