// A thread-safe list of the calls a test callback received, one line each,
// in order: callbacks add from the proxy's event thread, the test reads.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace proxytest {

class CallRecorder {
public:
    void add(std::string call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
    }
    std::vector<std::string> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> calls_;
};

}  // namespace proxytest
