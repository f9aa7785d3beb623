// What the worker-job tests share: a recording job callback, the retained
// messages of a topic filter as `mosquitto_sub --retained-only -W 1` lists
// them, and texts of the worker's messages written by hand.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kavro/player/jobs/PVMsgBusClientWorkerManager.h"
#include "kavro/testing/Support.h"

namespace workertest {

// One callback call, in arrival order.
struct JobEvent {
    std::string jobId;
    bool progress = false;
    double numerator = 0, denominator = 0;
    int status = -1;
};

class RecordingCallback : public WorkerCallbackInterface {
public:
    void onJobProgress(std::string jobId, double numerator, double denominator) override {
        add({std::move(jobId), true, numerator, denominator, -1});
    }
    void onJobStatus(std::string jobId, int status) override { add({std::move(jobId), false, 0, 0, status}); }

    std::vector<JobEvent> events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    // Waits until n events have come.
    bool waitFor(size_t n, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cond_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return events_.size() >= n; });
    }

private:
    void add(JobEvent e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(std::move(e));
        cond_.notify_all();
    }
    std::mutex mutex_;
    std::condition_variable cond_;
    std::vector<JobEvent> events_;
};

// The topics under `filter` that hold a retained message, with their texts
// (the final NUL dropped), as mosquitto_sub sees them: -v prints the topic,
// a space and the payload on one line (the texts here are printed without
// line breaks by the caller's choice of -F).
inline std::map<std::string, std::string> retainedMessages(int port, const std::string& filter) {
    const auto r = kavro::testing::run({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(port), "-t", filter,
                                        "--retained-only", "-W", "1", "-F", "%t %x"});
    std::map<std::string, std::string> found;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.rfind(' ');
        if (space == std::string::npos) {
            continue;
        }
        std::string payload;
        const std::string hex = line.substr(space + 1);
        for (size_t i = 0; i + 1 < hex.size(); i += 2) {
            payload.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        }
        if (!payload.empty() && payload.back() == '\0') {
            payload.pop_back();
        }
        found[line.substr(0, space)] = payload;
    }
    return found;
}

inline std::string jobTopic(const std::string& jobId, const std::string& rest) {
    return "kavro/exporter_worker/" + jobId + "/" + rest;
}

// A status text as a worker writes it.
inline std::string statusText(int status) {
    return R"({"msgGUID":"Worker::PVMsgJobStatus","sender":"exporter_worker","jobStatus":)" + std::to_string(status) +
           "}";
}

}  // namespace workertest
