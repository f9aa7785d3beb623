// A simulated gimbal on the USB bus of a queued device source: each
// appearance is a new pseudo-terminal with a device simulator under the same
// USB location; a restart closes it, reports the departure, and appears again.
// Each pseudo-terminal starts with the cooked settings of `stty sane`, as a
// USB serial port does (carriage returns read as newlines until the port is
// set up).
#pragma once

#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>

#include "TrebulonSimulator.h"
#include "kavro/tarnwell/devicecontroller/DeviceController.h"
#include "kavro/testing/Support.h"

namespace kavro::tarnwell::trebulon::test {

using namespace std::chrono_literals;

// The source the gimbals appear on (set by the test).
inline QueuedDeviceEventSource* source = nullptr;

// One simulated gimbal at USB bus 1, port `port` (behind hub port `sub`
// when not 0). `scripts` gives the
// simulator's answers for each appearance on the bus, in turn.
class Gimbal {
public:
    Gimbal(unsigned port, std::vector<Simulator::Script> scripts, unsigned sub = 0)
        : port_(port), sub_(sub), scripts_(std::move(scripts)) {
        worker_ = std::thread([this] { work(); });
        appear();
    }
    ~Gimbal() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            stop_ = true;
            wake_.notify_all();
        }
        worker_.join();
        unplug();
    }
    unsigned location() const { return 0x01000000u | (port_ << 20) | (sub_ << 16); }
    std::string name() const { return std::to_string(location()); }
    std::shared_ptr<DeviceIdentifier> id() const { return std::make_shared<DeviceIDImpl<unsigned int>>(location()); }
    // Everything the device received over all its appearances.
    std::string received() {
        std::lock_guard<std::mutex> hold(mutex_);
        return past_ + (simulator_ ? simulator_->received() : "");
    }
    int appearances() {
        std::lock_guard<std::mutex> hold(mutex_);
        return appearances_;
    }
    // The USB departure first, then the device side closes, as when a cable
    // is pulled; or (`closeFirst`) the port fails before the departure is
    // reported.
    void unplug(bool closeFirst = false) {
        std::unique_ptr<Simulator> old;
        std::string syspath;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (!simulator_) {
                return;
            }
            old = std::move(simulator_);
            syspath = syspath_;
            if (!closeFirst) {
                source->depart(syspath);
            }
        }
        if (closeFirst) {
            std::string received = old->received();
            old.reset();
            source->depart(syspath);
            std::lock_guard<std::mutex> hold(mutex_);
            past_ += received;
            return;
        }
        std::this_thread::sleep_for(200ms);
        std::lock_guard<std::mutex> hold(mutex_);
        past_ += old->received();
    }
    // Plugs an unplugged gimbal in again: a new appearance.
    void replug() {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (simulator_) {
                return;
            }
        }
        appear();
    }
    // After this many appearances the gimbal stays away when it leaves.
    void stayAwayAfter(int appearances) {
        std::lock_guard<std::mutex> hold(mutex_);
        maxAppearances_ = appearances;
    }

private:
    void appear() {
        int master = -1;
        int slave = -1;
        char name[256] = {};
        ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
        auto sane = kavro::testing::run({"stty", "-F", name, "sane"});
        ::close(slave);
        ASSERT_EQ(sane.exitCode, 0) << sane.err;
        std::lock_guard<std::mutex> hold(mutex_);
        Simulator::Script script = scripts_[std::min<size_t>(appearances_, scripts_.size() - 1)];
        script.onReset = [this] {
            std::lock_guard<std::mutex> inner(mutex_);
            restart_ = true;
            wake_.notify_all();
        };
        simulator_ = std::make_unique<Simulator>(master, script);
        syspath_ = "/sys/g/" + std::to_string(port_) + "-" + std::to_string(appearances_++);
        source->arrive(DeviceEntry{syspath_,
                                   "tty",
                                   name,
                                   {{"idVendor", "2a1e"},
                                    {"idProduct", "0024"},
                                    {"busnum", "1"},
                                    {"devpath", std::to_string(port_) + (sub_ != 0 ? "." + std::to_string(sub_) : "")},
                                    {"serial", "GRIP"}}});
    }
    // Restarts happen here, not on the simulator's own thread.
    void work() {
        std::unique_lock<std::mutex> hold(mutex_);
        for (;;) {
            wake_.wait(hold, [this] { return stop_ || restart_; });
            if (stop_) {
                return;
            }
            restart_ = false;
            past_ += simulator_->received();
            auto old = std::move(simulator_);
            source->depart(syspath_);
            bool back = appearances_ < maxAppearances_;
            hold.unlock();
            old.reset();
            std::this_thread::sleep_for(20ms);
            if (back) {
                appear();
            }
            hold.lock();
        }
    }

    unsigned port_;
    unsigned sub_;
    std::vector<Simulator::Script> scripts_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::unique_ptr<Simulator> simulator_;  // guarded by mutex_
    std::string syspath_;                   // guarded by mutex_
    std::string past_;                      // guarded by mutex_
    int appearances_ = 0;                   // guarded by mutex_
    bool restart_ = false;                  // guarded by mutex_
    bool stop_ = false;                     // guarded by mutex_
    int maxAppearances_ = 1000;             // guarded by mutex_
    std::thread worker_;
};

inline Simulator::Script Application(std::map<int, std::string> info = {}) {
    Simulator::Script s;
    s.modeAnswers = {0x1F};
    s.info = std::move(info);
    return s;
}

inline Simulator::Script Bootloader() {
    Simulator::Script s;
    s.modeAnswers = {0x20};
    return s;
}

}  // namespace kavro::tarnwell::trebulon::test
