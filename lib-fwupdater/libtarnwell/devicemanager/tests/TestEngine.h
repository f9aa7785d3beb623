// A family engine for the manager's tests: it works on a thread of its own, as
// the real engines do, and the test decides when it answers. Also the queued
// device source and the client callbacks the tests record with.
#pragma once

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "kavro/tarnwell/DeviceManager.h"
#include "kavro/tarnwell/devicecontroller/DeviceController.h"
#include "kavro/tarnwell/dfuengine/DFUEngine.h"
#include "kavro/testing/Support.h"

namespace kavro::tarnwell::test {

// Text of an identifier for the tests' records.
inline std::string Name(const std::shared_ptr<DeviceIdentifier>& id) {
    if (auto* text = dynamic_cast<DeviceIDImpl<std::string>*>(id.get())) {
        return text->value_;
    }
    if (auto* location = dynamic_cast<DeviceIDImpl<unsigned int>*>(id.get())) {
        return std::to_string(location->value_);
    }
    return "?";
}

class TestEngine;

// Every engine alive, by identifier text, and the order engines were made in.
struct EngineRegistry {
    std::mutex mutex;
    std::map<std::string, TestEngine*> alive;  // guarded by mutex
    std::vector<std::string> made;             // guarded by mutex
    static EngineRegistry& get() {
        static EngineRegistry registry;
        return registry;
    }
    std::vector<std::string> madeList() {
        std::lock_guard<std::mutex> hold(mutex);
        return made;
    }
};

class TestEngine : public DFUEngine {
public:
    TestEngine(std::shared_ptr<DeviceIdentifier> id, const IdentifierFunction& connected,
               const IdentifierFunction& terminated)
        : DFUEngine(std::move(id)), connectedFunction_(connected), terminatedFunction_(terminated) {
        {
            std::lock_guard<std::mutex> hold(EngineRegistry::get().mutex);
            EngineRegistry::get().alive[Name(identifier_)] = this;
            EngineRegistry::get().made.push_back(Name(identifier_));
        }
        thread_ = std::thread([queue = queue_] {
            while (auto task = queue->pop()) {
                if (!task()) {
                    return;  // the engine is gone
                }
            }
        });
        this->connected();
    }
    ~TestEngine() override {
        {
            std::lock_guard<std::mutex> hold(EngineRegistry::get().mutex);
            EngineRegistry::get().alive.erase(Name(identifier_));
        }
        if (thread_.get_id() == std::this_thread::get_id()) {
            thread_.detach();  // destroyed by its own terminated report
        } else {
            queue_->close();
            thread_.join();
        }
    }

    // Finds the live engine of a device.
    static TestEngine* find(const std::string& name) {
        std::lock_guard<std::mutex> hold(EngineRegistry::get().mutex);
        auto found = EngineRegistry::get().alive.find(name);
        return found == EngineRegistry::get().alive.end() ? nullptr : found->second;
    }

    void connected() override {
        post([this] {
            ++arrivals_;
            connectedFunction_(identifier_);
            return true;
        });
    }
    // A departure ends the device unless it is expected back (a restart).
    void disconnected() override {
        post([this] {
            if (expectRestart_) {
                return true;
            }
            if (details_) {
                details_(DISCONNECTED, DeviceDetails());
                details_ = nullptr;
            }
            if (download_ != nullptr) {
                download_->completed(identifier_, DISCONNECTED);
                download_ = nullptr;
            }
            auto terminated = terminatedFunction_;
            terminated(identifier_);  // deletes this engine
            return false;
        });
    }
    void getDeviceDetails(const EngineDetailsFunction& function) override {
        post([this, function] {
            details_ = function;
            return true;
        });
    }
    void download(const std::string& path, OperationProgressCallback& callback) override {
        post([this, path, &callback] {
            download_ = &callback;
            downloadPath_ = path;
            callback.started(identifier_);
            return true;
        });
    }
    // Accepts files named "*.good" and adds their version.
    Status verifyFirmware(const std::string& path, DeviceDetails& details) override {
        if (path.size() < 5 || path.compare(path.size() - 5, 5, ".good") != 0) {
            return INVALID_FIRMWARE;
        }
        details["Version"] = "1.0";
        return SUCCESS;
    }

    // What the test makes the engine do, on its thread.
    void answerDetails(Status status, DeviceDetails details) {
        post([this, status, details] {
            if (details_) {
                auto function = details_;
                details_ = nullptr;
                function(status, details);
            }
            return true;
        });
    }
    void reportProgress(uint32_t percent) {
        post([this, percent] {
            if (download_ != nullptr) {
                download_->progress(identifier_, OperationStatus{IN_PROGRESS, percent});
            }
            return true;
        });
    }
    // Completes the download, even when none runs (a stray completion).
    void completeDownload(Status status, OperationProgressCallback* stray = nullptr) {
        post([this, status, stray] {
            OperationProgressCallback* callback = download_ != nullptr ? download_ : stray;
            download_ = nullptr;
            if (callback != nullptr) {
                callback->completed(identifier_, status);
            }
            return true;
        });
    }
    // Ends the engine without answering what it holds, as an engine whose
    // last requests were still queued when it ended.
    void endWithoutAnswers() {
        post([this] {
            auto terminated = terminatedFunction_;
            terminated(identifier_);  // deletes this engine
            return false;
        });
    }
    void expectRestart(bool on) {
        post([this, on] {
            expectRestart_ = on;
            return true;
        });
    }
    // Waits until the engine's thread has done everything posted so far.
    void drain() {
        std::mutex mutex;
        std::condition_variable done;
        bool flag = false;
        post([&] {
            std::lock_guard<std::mutex> hold(mutex);
            flag = true;
            done.notify_all();
            return true;
        });
        std::unique_lock<std::mutex> hold(mutex);
        done.wait(hold, [&] { return flag; });
    }
    int arrivals() const { return arrivals_.load(); }
    OperationProgressCallback* runningDownload() const { return download_; }

private:
    struct Queue {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<bool()>> tasks;  // guarded by mutex
        bool closed = false;                      // guarded by mutex
        std::function<bool()> pop() {
            std::unique_lock<std::mutex> hold(mutex);
            wake.wait(hold, [this] { return closed || !tasks.empty(); });
            if (tasks.empty()) {
                return nullptr;
            }
            auto task = std::move(tasks.front());
            tasks.pop_front();
            return task;
        }
        void push(std::function<bool()> task) {
            std::lock_guard<std::mutex> hold(mutex);
            tasks.push_back(std::move(task));
            wake.notify_all();
        }
        void close() {
            std::lock_guard<std::mutex> hold(mutex);
            closed = true;
            wake.notify_all();
        }
    };
    void post(std::function<bool()> task) { queue_->push(std::move(task)); }

    IdentifierFunction connectedFunction_;
    IdentifierFunction terminatedFunction_;
    std::shared_ptr<Queue> queue_ = std::make_shared<Queue>();
    std::thread thread_;
    std::atomic<int> arrivals_{0};
    // Used on the engine's thread only.
    EngineDetailsFunction details_;
    OperationProgressCallback* download_ = nullptr;
    std::string downloadPath_;
    bool expectRestart_ = false;
};

// Records the client's connection callbacks.
struct Connections : DeviceConnectionCallback {
    void connected(DeviceInfo info) override {
        std::lock_guard<std::mutex> hold(mutex);
        events.push_back("+" + Name(info.identifier));
        identifiers[Name(info.identifier)] = info.identifier;
    }
    void terminated(std::shared_ptr<DeviceIdentifier> id) override {
        std::lock_guard<std::mutex> hold(mutex);
        events.push_back("-" + Name(id));
    }
    // Waits until `event` ("+A" or "-A") has been seen `times` times.
    bool saw(const std::string& event, long times = 1) {
        return kavro::testing::eventually([&] { return count(event) >= times; });
    }
    long count(const std::string& event) {
        std::lock_guard<std::mutex> hold(mutex);
        return std::count(events.begin(), events.end(), event);
    }
    std::vector<std::string> list() {
        std::lock_guard<std::mutex> hold(mutex);
        return events;
    }
    std::shared_ptr<DeviceIdentifier> identifier(const std::string& name) {
        std::lock_guard<std::mutex> hold(mutex);
        return identifiers[name];
    }
    std::mutex mutex;
    std::vector<std::string> events;                                       // guarded by mutex
    std::map<std::string, std::shared_ptr<DeviceIdentifier>> identifiers;  // guarded by mutex
};

// Records one download's reports.
struct Operation : DeviceOperationCallback {
    void started(std::shared_ptr<DeviceIdentifier> id) override { add("started " + Name(id)); }
    void progress(std::shared_ptr<DeviceIdentifier>, const OperationStatus& status) override {
        add("progress " + std::to_string(status.percent));
    }
    void completed(std::shared_ptr<DeviceIdentifier> id, const Status& status) override {
        // Nothing of this object is touched after the line is added: a test
        // that has seen it may end the object's life.
        auto then = onCompleted;
        if (then) {
            then();
        }
        add("completed " + Name(id) + " " + ResultText(status));
    }
    void add(const std::string& line) {
        std::lock_guard<std::mutex> hold(mutex);
        lines.push_back(line);
    }
    std::vector<std::string> list() {
        std::lock_guard<std::mutex> hold(mutex);
        return lines;
    }
    bool saw(const std::string& line) {
        return kavro::testing::eventually([&] {
            std::lock_guard<std::mutex> hold(mutex);
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        });
    }
    std::function<void()> onCompleted;
    std::mutex mutex;
    std::vector<std::string> lines;  // guarded by mutex
};

inline DeviceEntry VortenEntry(const std::string& serial, const std::string& syspath,
                               const std::string& product = "1012") {
    return DeviceEntry{
        syspath, "hidraw", "/dev/hidraw9", {{"idVendor", "0a12"}, {"idProduct", product}, {"serial", serial}}};
}

// A trebulon port on bus 1 with the default vendor id; location 0x01<port>00000.
inline DeviceEntry TrebulonEntry(unsigned port, const std::string& syspath) {
    return DeviceEntry{
        syspath,
        "tty",
        "/dev/ttyACM9",
        {{"idVendor", "2a1e"}, {"idProduct", "0024"}, {"busnum", "1"}, {"devpath", std::to_string(port)}}};
}

inline std::shared_ptr<DeviceIdentifier> Serial(const std::string& text) {
    return std::make_shared<DeviceIDImpl<std::string>>(text);
}

inline std::shared_ptr<DeviceIdentifier> Location(unsigned port) {
    return std::make_shared<DeviceIDImpl<unsigned int>>(0x01000000u | (port << 20));
}

}  // namespace kavro::tarnwell::test
